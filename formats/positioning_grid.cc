/*
 * Turns a label size into the edges of its box and one screen text that draws it from top to
 * bottom; position codes are reckoned from the same edges, so items land inside the dots.
 */
#include "formats/positioning_grid.h"

#include "frame/two_digits.h"

namespace rd {

namespace {

constexpr int kCentreColumn = 39;

std::string move_to(int row, int column) { return "[M" + two_digits(row) + two_digits(column) + "]"; }

}  // namespace

PositioningGrid PositioningGrid::for_label(int width, int lines) {
  PositioningGrid grid;
  grid.width = width;
  grid.lines = lines;
  grid.left = kCentreColumn - width / 2;
  grid.right = grid.left + width + 1;
  grid.bottom = kTopRow + 1 + lines;

  // Both corners are included: width 35 gives 37 dots, columns 22 to 58.
  const std::string dots(static_cast<size_t>(width + 2), '.');
  grid.text = "[M0425KM0033L]LINE    COL" + move_to(kTopRow, grid.left) + dots;
  for (int k = 1; k <= lines; ++k) {
    grid.text += move_to(kTopRow + k, grid.left) + "." + move_to(kTopRow + k, grid.right) + ".";
  }
  grid.text += "[M" + two_digits(grid.bottom) + two_digits(grid.left) + "KL]" + dots + "<>";
  return grid;
}

std::string PositioningGrid::position_code(int line, int column) const {
  return move_to(screen_row(line), screen_column(column));
}

}  // namespace rd
