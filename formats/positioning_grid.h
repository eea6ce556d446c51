#pragma once

#include <string>

namespace rd {

/// The dotted box on which items are placed, for a label of `width` characters and `lines` lines (the
/// accepted layout). The box's top row is row 5; label line L, column C is shown at screen row 5 + L,
/// column left + C, so the dots stand one position outside the label on every side. The box is centred
/// on column 39: left = 39 - width / 2 (whole division), right = left + width + 1, bottom = 6 + lines.
struct PositioningGrid {
  /// The grid for a label of this size (0 to 75 wide, 0 to 9 lines).
  static PositioningGrid for_label(int width, int lines);

  int width = 0;
  int lines = 0;
  int left = 0;    // screen column of the left border
  int right = 0;   // screen column of the right border
  int bottom = 0;  // screen row of the bottom border

  /// The grid text: "LINE    COL" on row 4 (everything from row 4, column 25 erased), the top border,
  /// the two side borders of each line and the bottom border (everything after its start erased).
  std::string text;

  int screen_row(int line) const { return kTopRow + line; }
  int screen_column(int column) const { return left + column; }
  /// "[M" + the screen row and column of label line `line`, column `column` + "]".
  std::string position_code(int line, int column) const;

  static constexpr int kTopRow = 5;
};

}  // namespace rd
