#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rd {

constexpr int kScreenRows = 24;
constexpr int kScreenColumns = 80;

/// One character position: a code page 437 byte and its intensity.
struct ScreenCell {
  uint8_t character = ' ';
  bool high = false;
  bool operator==(const ScreenCell&) const = default;
};

/// The 24 x 80 text screen the screen driver writes on. Rows and columns count from 1. The terminal
/// back end only draws it; tests read it.
class VirtualScreen {
 public:
  VirtualScreen() { clear(); }

  ScreenCell& at(int row, int column) { return cells_[(row - 1) * kScreenColumns + (column - 1)]; }
  const ScreenCell& at(int row, int column) const {
    return cells_[(row - 1) * kScreenColumns + (column - 1)];
  }

  /// All 80 characters of a row as code page 437 bytes.
  std::string row_text(int row) const {
    std::string text(kScreenColumns, ' ');
    for (int column = 1; column <= kScreenColumns; ++column) text[column - 1] = at(row, column).character;
    return text;
  }

  /// The whole screen as 24 lines, trailing blanks removed; for test failure messages.
  std::string dump() const {
    std::string out;
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string line = row_text(row);
      line.erase(line.find_last_not_of(' ') + 1);
      out += (row < 10 ? "0" : "") + std::to_string(row) + "|" + line + "\n";
    }
    return out;
  }

  void clear() {
    cells_.fill(ScreenCell{});
    cursor_row = 1;
    cursor_column = 1;
  }

  int cursor_row = 1;
  int cursor_column = 1;

 private:
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells_;
};

}  // namespace rd
