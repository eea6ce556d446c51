// The correspondence table of Combine Files: its layout, its fields, the check of the typed numbers,
// the marks and their legends, and Accept.

#include "combine/item_correspondence.h"

#include <gtest/gtest.h>

#include "combine/combine_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

ListSpec members_spec() {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  return spec;
}

// A long surname, a town and a continuation of the town.
ListSpec add_spec() {
  ListSpec spec;
  spec.name = "ADD";
  spec.items = {{"Surname", 30}, {"Town", 12}, {"", 5}};
  return spec;
}

class ItemCorrespondenceTest : public CombineTest {
 protected:
  ItemCorrespondenceTest() {
    make_list(members_spec(), {{"Smith", "Ann", "Leeds"}});
    make_list(add_spec(), {{"Brown", "York", "12345"}});
  }
  static constexpr const char* kToTable = "CF{RET}ADD{RET}MEMBERS{RET}";
};

TEST_F(ItemCorrespondenceTest, ShowsBothListsSideBySideWithAToFieldPerAddFileItem) {
  run(kToTable);
  EXPECT_EQ(system.row(5), "File: ADD              Corresponds   File: MEMBERS");
  EXPECT_TRUE(system.screen().at(5, 7).high);
  EXPECT_FALSE(system.screen().at(5, 24).high);
  EXPECT_TRUE(system.screen().at(5, 44).high);
  EXPECT_EQ(system.row(6), "..Item.....................To.............Item..........");
  EXPECT_EQ(system.row(7).substr(0, 9), "  Surname");
  EXPECT_EQ(system.row(7).substr(37), " 1 - Last name");
  EXPECT_EQ(system.row(8).substr(0, 6), "  Town");
  EXPECT_EQ(system.row(8).substr(37), " 2 - First name");
  EXPECT_EQ(system.row(9).substr(0, 9), "   Town/2") << "the unnamed item continues Town";
  EXPECT_EQ(system.row(9).substr(37), " 3 - City");
  EXPECT_EQ(system.row(10), "");
  // The first field, at column 28 of row 7, waits for its number.
  EXPECT_EQ(system.screen().cursor_row, 7);
  EXPECT_EQ(system.screen().cursor_column, 28);
}

// The Add File's item count decides the fields: the table is left after as many RETURNs.
struct FieldCountCase {
  const char* what;
  int add_items;
};

void PrintTo(const FieldCountCase& c, std::ostream* os) { *os << c.what; }

class FieldCountTest : public CombineTest, public ::testing::WithParamInterface<FieldCountCase> {};

TEST_P(FieldCountTest, OneFieldPerItemOnRows7On) {
  const int n = GetParam().add_items;
  ListSpec spec;
  spec.name = "WIDE";
  spec.items.clear();
  for (int k = 1; k <= n; ++k) spec.items.push_back({"Item " + std::to_string(k), 5});
  make_list(spec);
  make_list(members_spec());
  std::string returns;
  for (int k = 1; k < n; ++k) returns += "{RET}";
  run("CF{RET}WIDE{RET}MEMBERS{RET}" + returns);
  EXPECT_EQ(system.screen().cursor_row, 6 + n) << "still in the field of item " << n;
  EXPECT_EQ(system.screen().cursor_column, 28);
  EXPECT_EQ(system.row(6 + n).substr(0, 2 + std::to_string(n).size() + 5), "  Item " + std::to_string(n));

  run("CF{RET}WIDE{RET}MEMBERS{RET}" + returns + "{RET}");
  EXPECT_EQ(system.row(24), "Accept(Y/N)?") << "the last field left, Accept is asked";
  EXPECT_EQ(system.screen().cursor_column, 14);
}

const FieldCountCase kFieldCounts[] = {
    {"one item", 1},
    {"three items", 3},
    {"fourteen items", 14},
};

INSTANTIATE_TEST_SUITE_P(Fields, FieldCountTest, ::testing::ValuesIn(kFieldCounts),
                         [](const auto& info) { return test_name(info.param.what); });

TEST_F(ItemCorrespondenceTest, ANumberBeyondTheToFileItemsIsReportedAndTheTableAskedAgain) {
  // MEMBERS has three items: 4 in the third row and 5 after it; only the first is reported.
  run(std::string(kToTable) + "1{RET}2{RET}4{RET}");
  EXPECT_EQ(system.row(24), "No item  4 defined in file MEMBERS");
  EXPECT_TRUE(system.screen().at(24, 28).high);
  EXPECT_EQ(system.terminal().bells(), 1);
  // The table again with the values as typed.
  EXPECT_EQ(system.screen().cursor_row, 7);
  EXPECT_EQ(system.row(7).substr(27, 2), " 1");
  EXPECT_EQ(system.row(8).substr(27, 2), " 2");
  EXPECT_EQ(system.row(9).substr(27, 2), " 4");
  EXPECT_EQ(system.row(21), "");

  // Put right, the table goes on to Accept.
  run(std::string(kToTable) + "1{RET}2{RET}4{RET}{RET}{RET}3{RET}");
  EXPECT_EQ(system.row(24), "Accept(Y/N)?");
}

// What typed numbers mark: "!" for an item not copied, "*" for one longer than its To File item (ADD's
// items are 30, 12 and 5 long; MEMBERS' 15, 10 and 12), and the legends on rows 21 and 22.
struct MarksCase {
  const char* what;
  const char* typed;
  const char* marks;  // column 1 of rows 7 to 9
  const char* row21;
  const char* row22;
};

void PrintTo(const MarksCase& c, std::ostream* os) { *os << c.what; }

class MarksTest : public ItemCorrespondenceTest, public ::testing::WithParamInterface<MarksCase> {};

TEST_P(MarksTest, MarkEachRowAndExplainTheMarks) {
  const MarksCase& c = GetParam();
  run(std::string(kToTable) + c.typed);
  std::string marks;
  for (int row = 7; row <= 9; ++row) marks += system.screen().at(row, 1).character;
  EXPECT_EQ(marks, c.marks);
  EXPECT_EQ(system.row(21), c.row21);
  EXPECT_EQ(system.row(22), c.row22);
  EXPECT_EQ(system.row(24), "Accept(Y/N)?");
}

const MarksCase kMarksCases[] = {
    {"the table accepted untouched", "{RET}{RET}{RET}", "!!!", "         ! indicates item will be deleted",
     ""},
    {"thirty characters into fifteen", "1{RET}0{RET}0{RET}", "*!!",
     "         ! indicates item will be deleted", "         * indicates item may be truncated"},
    {"only truncation", "1{RET}3{RET}3{RET}", "*  ", "         * indicates item may be truncated", ""},
    {"twelve into ten truncates, five into twelve does not", "0{RET}2{RET}3{RET}", "!* ",
     "         ! indicates item will be deleted", "         * indicates item may be truncated"},
    {"every item fits", "0{RET}3{RET}2{RET}", "!  ", "         ! indicates item will be deleted", ""},
};

INSTANTIATE_TEST_SUITE_P(Marks, MarksTest, ::testing::ValuesIn(kMarksCases),
                         [](const auto& info) { return test_name(info.param.what); });

TEST_F(ItemCorrespondenceTest, NoAtAcceptAsksTheTableAgainWithTheTypedValuesAndFreshMarks) {
  // Untouched first: every row marked; then N, and every item put where it fits.
  run(std::string(kToTable) + "{RET}{RET}{RET}N{RET}");
  EXPECT_EQ(system.screen().cursor_row, 7);
  EXPECT_EQ(system.row(21), "") << "the legends are cleared";
  EXPECT_EQ(system.screen().at(7, 1).character, ' ') << "the marks are cleared";
  EXPECT_EQ(system.row(7).substr(27, 2), " 0");

  run(std::string(kToTable) + "{RET}{RET}{RET}N{RET}1{RET}3{RET}3{RET}");
  EXPECT_EQ(system.screen().at(7, 1).character, '*');
  EXPECT_EQ(system.screen().at(8, 1).character, ' ') << "the old mark is gone";
  EXPECT_EQ(system.screen().at(9, 1).character, ' ');
  EXPECT_EQ(system.row(21), "         * indicates item may be truncated");
  EXPECT_EQ(system.row(22), "");
  EXPECT_EQ(system.row(24), "Accept(Y/N)?");

  // No answer at all asks the table again too.
  run(std::string(kToTable) + "3{RET}3{RET}3{RET}{RET}");
  EXPECT_EQ(system.screen().cursor_row, 7);
  EXPECT_EQ(system.row(7).substr(27, 2), " 3");
}

// Display names of items: an item without a name continues the named item above it.
TEST(ItemDisplayNamesTest, AnUnnamedItemIsShownAsPartOfTheNamedOneAbove) {
  FileDefinition definition;
  const char* const kNames[] = {"Name", "", "", "City", ""};
  for (int k = 1; k <= 5; ++k) {
    definition.item_names[k] = kNames[k - 1];
    definition.item_names[k].resize(kItemNameWidth, ' ');
    definition.item_lengths[k] = 5;
  }
  const auto names = item_display_names(definition);
  EXPECT_EQ(names[1], "Name");
  EXPECT_EQ(names[2], " Name/2");
  EXPECT_EQ(names[3], " Name/3");
  EXPECT_EQ(names[4], "City");
  EXPECT_EQ(names[5], " City/2");
  EXPECT_EQ(names[6], "") << "beyond the items";
}

}  // namespace
}  // namespace rd
