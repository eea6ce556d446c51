// The positioning grid of every label size, written on a screen full of other text: a dotted box
// centred on the screen, one position outside the label on every side, and nothing else left from row 4,
// column 25 on but the words LINE and COL.

#include "formats/positioning_grid.h"

#include <gtest/gtest.h>

#include "screen/screen_driver.h"
#include "testing/scripted_terminal.h"

namespace rd {
namespace {

class PositioningGridTest : public ::testing::Test {
 protected:
  void show(const std::string& text) {
    int16_t status = 0;
    const int16_t count = 0;
    screen_.show_screen(TextRun(text), status, {}, count);
  }
  // Fills the screen with "x", as the screens before the grid may have left it.
  void fill() {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) text += "[M" + two(row) + "01]" + std::string(80, 'x');
    show(text + "<>");
  }
  static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  const VirtualScreen& shown() const { return screen_.screen(); }

  ScriptedTerminal terminal_;
  ScreenDriver screen_{terminal_};
};

// What stands at one place of the grid of `width` x `lines`, worked out from the box alone.
char expected_at(int row, int column, int width, int lines, int left) {
  const int right = left + width + 1, bottom = 6 + lines;
  if (row == 4) {
    if (column < 25) return 'x';
    const std::string words = "LINE    COL";
    return column >= 33 && column < 33 + static_cast<int>(words.size()) ? words[column - 33] : ' ';
  }
  if (row < 4) return 'x';
  const bool on_border_row = row == 5 || row == bottom;
  if (on_border_row && column >= left && column <= right) return '.';
  if (row > 5 && row < bottom && (column == left || column == right)) return '.';
  return ' ';
}

TEST_F(PositioningGridTest, EveryLabelSizeGivesACentredBoxAroundTheLabel) {
  for (int width = 0; width <= 75; ++width) {
    for (int lines = 0; lines <= 9; ++lines) {
      SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(lines) + " lines");
      const PositioningGrid grid = PositioningGrid::for_label(width, lines);
      // Centred: the middle of the box is column 39.5 for an even width, 40 for an odd one.
      EXPECT_EQ(grid.left + grid.right, 79 + width % 2) << "left " << grid.left << ", right " << grid.right;
      EXPECT_EQ(grid.right - grid.left, width + 1);
      EXPECT_EQ(grid.bottom, 6 + lines);
      EXPECT_GE(grid.left, 1);
      EXPECT_LE(grid.right, kScreenColumns);

      fill();
      show(grid.text);
      int wrong = 0;
      for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
          const char want = expected_at(row, column, width, lines, grid.left);
          if (shown().at(row, column).character != static_cast<uint8_t>(want) && ++wrong <= 3)
            ADD_FAILURE() << "row " << row << ", column " << column << ": want '" << want << "'";
        }
      }
      if (wrong > 0) break;
    }
  }
}

TEST_F(PositioningGridTest, TheWidthsOfTheWorkedCases) {
  // 35 wide: the borders at columns 22 and 58; 30 wide: 24 and 55; no label: 39 and 40.
  EXPECT_EQ(PositioningGrid::for_label(35, 3).left, 22);
  EXPECT_EQ(PositioningGrid::for_label(35, 3).right, 58);
  EXPECT_EQ(PositioningGrid::for_label(30, 3).left, 24);
  EXPECT_EQ(PositioningGrid::for_label(30, 3).right, 55);
  EXPECT_EQ(PositioningGrid::for_label(0, 0).left, 39);
  EXPECT_EQ(PositioningGrid::for_label(0, 0).right, 40);
}

TEST_F(PositioningGridTest, APositionCodeLeadsToTheLabelPlaceInsideTheBox) {
  const PositioningGrid grid = PositioningGrid::for_label(75, 9);
  for (const auto& [line, column] : {std::pair{1, 1}, std::pair{9, 75}, std::pair{4, 30}}) {
    show("[C]" + grid.position_code(line, column) + "X<>");
    EXPECT_EQ(shown().at(5 + line, grid.left + column).character, 'X') << line << ", " << column;
  }
  EXPECT_EQ(grid.position_code(9, 75), "[M1477]");
}

}  // namespace
}  // namespace rd
