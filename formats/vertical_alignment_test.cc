// Vertical Alignment: the starting columns under the ruler, asked for the labels across only, checked
// in label order, and what a Save and a test print make of them.

#include "formats/vertical_alignment.h"

#include <gtest/gtest.h>

#include "formats/print_formats_test_util.h"
#include "testing/test_names.h"

namespace rd {
namespace {

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// Row 19 with the command line's third command: "Starting col" at column 30, then the fields.
const std::string kColumnsRow = "    I - Item Positioning" + blanks(5) + "Starting col";

class AlignmentTest : public PrintFormatsTest {
 protected:
  void SetUp() override { make_list(); }
  // Stores LABELS: `across` labels 20 wide with 2 between, Last name on line 1 at column 1.
  void store_labels(int across) {
    PrintFormat format = layout(across, 20, 1, 2);
    format.line_items[1] = {{1, 1}};
    store("LABELS", format);
  }
  std::array<int16_t, 6> saved_columns() {
    std::optional<PrintFormat> format = stored("LABELS");
    EXPECT_TRUE(format);
    return format ? format->start_column : std::array<int16_t, 6>{};
  }
};

TEST_F(AlignmentTest, ShowsTheRulerAndTheColumnsOfTheLabelsAcross) {
  store_labels(3);  // columns 1, 23 and 45
  run("LABELS{RET}V{RET}");
  EXPECT_EQ(system.row(18), "    T - Test Print" + blanks(18) + "Record   1     2     3     4     5");
  EXPECT_EQ(system.row(19), kColumnsRow + blanks(3) + " 1" + blanks(3) + " 23" + blanks(3) + " 45");
  EXPECT_EQ(system.row(17), "    F - Format Description") << "the item list is cleared";
  EXPECT_EQ(system.screen().cursor_row, 19);
  EXPECT_EQ(system.screen().cursor_column, 45);
}

// Keys typed at Vertical Alignment of LABELS (`across` labels) and the columns a Save stores then.
struct ColumnsCase {
  const char* why;
  int across;
  std::string keys;
  std::array<int16_t, 6> columns;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class ColumnsTest : public AlignmentTest, public ::testing::WithParamInterface<ColumnsCase> {};

TEST_P(ColumnsTest, AreStoredBySave) {
  store_labels(GetParam().across);
  run("LABELS{RET}V{RET}" + GetParam().keys + "S{RET}");
  EXPECT_EQ(saved_columns(), GetParam().columns);
  EXPECT_EQ(system.row(16), blanks(28) + "Enter selection:");
}

// A field past the labels across would take the S of the Save and the script would run out.
INSTANTIATE_TEST_SUITE_P(
    Keys, ColumnsTest,
    ::testing::Values(
        ColumnsCase{"one across asks one field", 1, "7{RET}", {0, 7, 0, 0, 0, 0}},
        ColumnsCase{"two across ask two fields", 2, "3{RET}40{RET}", {0, 3, 40, 0, 0, 0}},
        ColumnsCase{
            "five across ask five fields", 5, "2{RET}30{RET}60{RET}90{RET}255{RET}", {0, 2, 30, 60, 90, 255}},
        ColumnsCase{"label 1 takes two digits", 1, "123{RET}", {0, 12, 0, 0, 0, 0}},
        ColumnsCase{"ESC keeps the columns", 2, "3{RET}40{ESC}", {0, 1, 23, 0, 0, 0}},
        ColumnsCase{"a bad column is asked again with the values as typed",
                    2,
                    "3{RET}0{RET}{RET}41{RET}",
                    {0, 3, 41, 0, 0, 0}},
        ColumnsCase{"the labels before a bad column take their values",
                    3,
                    "5{RET}256{RET}70{RET}{ESC}",
                    {0, 5, 23, 45, 0, 0}},
        ColumnsCase{"a bad column for label 1 takes nothing", 2, "0{RET}40{RET}{ESC}", {0, 1, 23, 0, 0, 0}}),
    NameBy<&ColumnsCase::why>());

TEST_F(AlignmentTest, AColumnOutsideOneTo255IsToldAndAskedAgain) {
  store_labels(2);
  run("LABELS{RET}V{RET}{RET}256{RET}");
  EXPECT_EQ(system.row(24), "    Selection: V" + blanks(23) + "Columns must be between 1 and 255.");
  EXPECT_TRUE(system.screen().at(24, 40).high);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(19), kColumnsRow + blanks(3) + " 1" + blanks(3) + "256");
  EXPECT_EQ(system.screen().cursor_column, 45) << "the first field again";
}

TEST_F(AlignmentTest, TheItemListIsShownAgainAtTheEnd) {
  store_labels(2);
  run("LABELS{RET}V{RET}{ESC}");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
  EXPECT_EQ(system.row(18), "    T - Test Print                 2 - First name");
  EXPECT_EQ(system.row(19), "    I - Item Positioning           3 - City");
  EXPECT_EQ(system.row(24), "    Selection:");
}

TEST_F(AlignmentTest, TheTestPrintFollowsTheColumnsSetByHand) {
  store_labels(2);
  run("LABELS{RET}V{RET}3{RET}30{RET}T{RET}");
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  EXPECT_EQ(system.printer().jobs()[0],
            std::vector<std::string>{"  Last name******" + blanks(12) + "Last name******"});
}

}  // namespace
}  // namespace rd
