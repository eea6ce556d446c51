// The format description: its fields, its checks in their order, the acceptance, the default starting
// columns, and ESC, which leaves the format with the values last accepted.

#include "formats/format_description.h"

#include <gtest/gtest.h>

#include "formats/print_formats_test_util.h"
#include "testing/test_names.h"

namespace rd {
namespace {

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// LABELS, stored before the run: one label 30 wide and 5 lines long; City (12 long) on line 4 from
// column 19, so the items need 30 characters and 4 lines.
class DescriptionTest : public PrintFormatsTest {
 protected:
  void SetUp() override {
    make_list();
    PrintFormat format = layout(1, 30, 5);
    format.line_items[4] = {{19, 3}};
    store("LABELS", format);
  }
  static std::string to_description() { return "LABELS{RET}F{RET}"; }
  PrintFormat saved() {
    std::optional<PrintFormat> format = stored("LABELS");
    EXPECT_TRUE(format);
    return format.value_or(PrintFormat());
  }
};

TEST_F(DescriptionTest, ShowsTheSevenValuesInTheirFields) {
  PrintFormat format = layout(2, 35, 3, 4);
  format.skip_lines = 1;
  format.extra_lines = 2;
  format.extra_every = 10;
  store("WIDE", format);
  run("WIDE{RET}F{RET}");
  EXPECT_EQ(system.row(6), "      Print 2 record(s) across");
  EXPECT_EQ(system.row(7), "      With each record 35 characters wide by 3 lines long");
  EXPECT_EQ(system.row(8), "      Skip 1 line(s) between records");
  EXPECT_EQ(system.row(9), "      If more than 1 across, put 4 characters between records");
  EXPECT_EQ(system.row(10), "(Optional)");
  EXPECT_EQ(system.row(11), "      Skip 2 extra line(s) every 10 record(s)");
  EXPECT_TRUE(system.screen().at(7, 24).high);
  EXPECT_FALSE(system.screen().at(7, 27).high);
  EXPECT_EQ(system.row(5), "") << "the grid is erased";
  EXPECT_EQ(system.screen().cursor_row, 6);
  EXPECT_EQ(system.screen().cursor_column, 13);
}

// Values typed at the F command of LABELS and the message on the prompt row that follows: the first
// failing check, in the order width, item width, item lines, count across; or the acceptance prompt.
struct CheckCase {
  const char* why;
  Described typed;
  const char* prompt_row;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.why; }

class CheckTest : public DescriptionTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, ToldOnThePromptRow) {
  run(to_description() + description_fields(GetParam().typed));
  EXPECT_EQ(system.row(24), GetParam().prompt_row);
  const bool told = std::string(GetParam().prompt_row) != "Accept (Y/N)?";
  EXPECT_EQ(system.terminal().bells(), told ? 1 : 0);
  if (told) {
    EXPECT_TRUE(system.screen().at(24, 1).high);
    // The fields are asked again where they stand: the cursor is back in the first one.
    EXPECT_EQ(system.screen().cursor_row, 6);
    EXPECT_EQ(system.screen().cursor_column, 13);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CheckTest,
    ::testing::Values(CheckCase{"a width above 75 before any other check",
                                {6, 76, 2},
                                "Width may not exceed 75 characters!"},
                      CheckCase{"a width of 75", {1, 75, 5}, "Accept (Y/N)?"},
                      CheckCase{"a width the placed items need more than",
                                {6, 25, 2},
                                "The current item positions require at least 30 characters!"},
                      CheckCase{"a width just holding the items", {1, 30, 4}, "Accept (Y/N)?"},
                      CheckCase{"fewer lines than the placed items need",
                                {6, 30, 3},
                                "The current item positions require at least 4 lines!"},
                      CheckCase{"six across", {6, 30, 4}, "No more than 5 records across!"},
                      CheckCase{"five across", {5, 30, 4}, "Accept (Y/N)?"}),
    NameBy<&CheckCase::why>());

TEST_F(DescriptionTest, AfterAFailedCheckTheFieldsTakeTheNextValues) {
  Described wide;
  wide.width = 76;
  wide.lines = 5;
  Described fixed = wide;
  fixed.width = 40;
  run(to_description() + description_fields(wide) + description(fixed) + "S{RET}");
  EXPECT_EQ(saved().label_width, 40);
}

TEST_F(DescriptionTest, NoneAcrossIsTakenAsOne) {
  Described none;
  none.across = 0;
  none.lines = 5;
  run(to_description() + description(none) + "S{RET}");
  EXPECT_EQ(saved().records_across, 1);
}

// "Accept (Y/N)?" answered N, or left with RETURN: the description again, with the values as typed.
class AnswerNotYesTest : public DescriptionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AnswerNotYesTest, ShowsTheDescriptionAgainWithTheTypedValues) {
  Described typed;
  typed.width = 40;
  typed.lines = 6;
  run(to_description() + description_fields(typed) + GetParam());
  EXPECT_EQ(system.row(7), "      With each record 40 characters wide by 6 lines long");
  EXPECT_EQ(system.row(24), "") << "the prompt row is erased with the text written again";
  system.type(to_name_prompt() + to_description() + description_fields(typed) + GetParam() +
              "{RET}{RET}{RET}{RET}{RET}{RET}{RET}Y{RET}S{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(saved().label_width, 40);
  EXPECT_EQ(saved().label_lines, 6);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerNotYesTest, ::testing::Values("N{RET}", "{RET}"), NameBy<>());

// ESC from the description of a stored format, at the fields asked again after a failed check or at
// the acceptance prompt: the format keeps the description last accepted, and a Save stores that.
struct EscapeCase {
  const char* why;
  std::string keys;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class EscapeTest : public DescriptionTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, LeavesTheAcceptedDescription) {
  const PrintFormat before = saved();
  run(to_description() + GetParam().keys + "{ESC}S{RET}");
  const PrintFormat after = saved();
  EXPECT_EQ(LabelDescription::of(after), LabelDescription::of(before));
  EXPECT_EQ(after.start_column, before.start_column);
  EXPECT_EQ(after.line_items, before.line_items);
}

INSTANTIATE_TEST_SUITE_P(
    Places, EscapeTest,
    ::testing::Values(
        EscapeCase{"after a width of 99 was refused", description_fields({1, 99, 5})},
        EscapeCase{"after a label shorter than its items was refused", description_fields({1, 30, 1})},
        EscapeCase{"after six across were refused", description_fields({6, 30, 5})},
        EscapeCase{"at the acceptance of values that passed", description_fields({3, 40, 9, 2, 5, 1, 4})},
        EscapeCase{"while typing", "4{RET}50"}),
    NameBy<&EscapeCase::why>());

TEST_F(DescriptionTest, AfterEscapeTheNextDescriptionShowsTheAcceptedValues) {
  run(to_description() + description_fields({1, 99, 5}) + "{ESC}F{RET}");
  EXPECT_EQ(system.row(7), "      With each record 30 characters wide by 5 lines long");
}

TEST_F(DescriptionTest, AfterEscapeTheGridKeepsItsSize) {
  run(to_description() + description_fields({1, 60, 5}) + "{ESC}I{RET}");
  // 30 wide: columns 24 to 55; 5 lines: the bottom border on row 11.
  EXPECT_EQ(system.row(5), blanks(23) + std::string(32, '.'));
  EXPECT_EQ(system.row(11), blanks(23) + std::string(32, '.'));
  EXPECT_EQ(system.row(9), blanks(23) + "." + blanks(18) + "City********.");
}

TEST_F(DescriptionTest, AnAcceptedSizeGivesTheGridOfThatSize) {
  run(to_description() + description({1, 40, 6}) + "I{RET}");
  // 40 wide: columns 19 to 60; 6 lines: the bottom border on row 12.
  EXPECT_EQ(system.row(5), blanks(18) + std::string(42, '.'));
  EXPECT_EQ(system.row(12), blanks(18) + std::string(42, '.'));
  EXPECT_EQ(system.row(9), blanks(18) + "." + blanks(18) + "City********" + blanks(10) + ".");
}

// A stored format 2 across, 30 wide, 2 between, with starting columns set by hand to 1 and 50: the
// values accepted at F and the starting columns that follow. Only a change of the width, the spacing
// or the count across gives the default columns.
struct ColumnsCase {
  const char* why;
  Described accepted;
  std::array<int16_t, 3> columns;  // labels 1 and 2
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.why; }

class StartColumnsTest : public DescriptionTest, public ::testing::WithParamInterface<ColumnsCase> {};

TEST_P(StartColumnsTest, AreTheDefaultsOnlyWhenTheSpacingChanged) {
  PrintFormat format = layout(2, 30, 5, 2);
  format.start_column[2] = 50;
  store("TWO", format);
  run("TWO{RET}F{RET}" + description(GetParam().accepted) + "S{RET}");
  const std::optional<PrintFormat> saved = stored("TWO");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->start_column[1], GetParam().columns[1]);
  EXPECT_EQ(saved->start_column[2], GetParam().columns[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StartColumnsTest,
    ::testing::Values(ColumnsCase{"nothing changed", {2, 30, 5, 0, 2}, {0, 1, 50}},
                      ColumnsCase{"the lines and the spacing of rows", {2, 30, 9, 3, 2, 1, 5}, {0, 1, 50}},
                      ColumnsCase{"the width", {2, 31, 5, 0, 2}, {0, 1, 34}},
                      ColumnsCase{"the characters between", {2, 30, 5, 0, 3}, {0, 1, 34}},
                      ColumnsCase{"the count across", {3, 30, 5, 0, 2}, {0, 1, 33}}),
    NameBy<&ColumnsCase::why>());

TEST_F(DescriptionTest, ANewFormatAlwaysGetsTheDefaultColumns) {
  run(new_format("FIVE", {5, 75, 9, 0, 9}) + "{ESC}S{RET}");
  const std::optional<PrintFormat> saved = stored("FIVE");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->start_column, (std::array<int16_t, 6>{0, 1, 85, 169, 253, 255}));
}

TEST_F(DescriptionTest, ANewFormatStartsWithNothing) {
  run("NEW{RET}Y{RET}");
  EXPECT_EQ(system.row(6), "      Print 0 record(s) across");
  EXPECT_EQ(system.row(7), "      With each record  0 characters wide by 0 lines long");
  EXPECT_EQ(system.row(11), "      Skip 0 extra line(s) every  0 record(s)");
}

TEST_F(DescriptionTest, ANewFormatNeedsNoWidthForItems) {
  // The required size of a new format is 0: a label 1 wide and 1 line long is accepted.
  run("NEW{RET}Y{RET}" + description_fields({1, 1, 1}));
  EXPECT_EQ(system.row(24), "Accept (Y/N)?");
}

}  // namespace
}  // namespace rd
