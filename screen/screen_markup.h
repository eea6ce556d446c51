#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/virtual_screen.h"

namespace rd {

class TextRun;

/// The kinds of field a field specification names. Upper- and lower-case letters name the same kind.
enum class FieldType {
  kText,         // "A", "a": any character
  kCapitals,     // "C" ("c" too): letters are taken as capitals
  kInteger,      // "N", "n": 16-bit integer, length = number of digits
  kNumber,       // "O", "o": single-precision number, length = number of digits
  kYesNo,        // "Y", "y": yes/no, one character
  kAcknowledge,  // "I", "i": "Press RETURN", one character, takes no characters
};

/// One field specification with its place resolved: row and column on the screen, both from 1.
/// `length` 0 in a text field stands for the current length of the value variable; the driver resolves
/// it. A field never reaches past column 80: its length is cut there.
struct FieldSpec {
  FieldType type = FieldType::kText;
  int row = 1;
  int column = 1;
  int length = 0;
};

enum class ClosingMark {
  kNone,     // the run ended before a closing mark: treated as display only
  kInput,    // ">"
  kDisplay,  // "!", and "<>"
};

/// What the field list of a screen holds. A specification that cannot be read is an empty entry: it
/// still takes its value position, so the fields after it keep their values, and nothing is shown for it.
struct FieldList {
  std::vector<std::optional<FieldSpec>> fields;
  ClosingMark closing = ClosingMark::kNone;
  bool high = false;  // the intensity current when the list was reached; the fields are drawn in it
};

/// Interprets the screen markup onto a virtual screen: plain characters, code groups in "[" "]" and the
/// closing field list in "<" ... ">" or "!". Keeps the cursor and the intensity from one screen to the
/// next, as the driver is resident.
///
/// Decisions where the markup leaves room:
/// - Plain characters past column 80 are dropped (clipped); they never wrap. The cursor then stands
///   "past the end" of its row: only M, R and C bring it back. R on row 24 leaves the screen below row
///   24, where nothing is written until an M with a row or a C; nothing ever scrolls.
/// - A code group ends in its own text: an unclosed "[" takes the rest of the text as codes.
/// - A bad code (an unknown or lower-case letter, a missing or non-decimal digit, M to a row above 24 or
///   a column above 80, V with a digit that is not hexadecimal) is skipped together with the rest of its
///   group; the codes before it have taken effect. Nothing of a bad group is written.
/// - The field list, unlike a code group, reads on into the next texts of the run until it closes.
///   A specification that holds ">" or "!" within its seven characters is short: it is dropped (its value
///   position is kept) and that character closes the list. A specification with an unknown type letter,
///   a non-decimal digit, a row above 24, a column above 80, or length 00 in a numeric field is unreadable.
///   Yes/no and acknowledgement fields are one character whatever their length says.
/// - A run whose texts end without a field list, or with one not closed, is display only.
class MarkupWriter {
 public:
  explicit MarkupWriter(VirtualScreen& screen) : screen_(screen) {}

  /// Writes the texts of `run` in order until the field list closes, and gives the field list.
  /// `ring` is called for every B code, in order.
  FieldList write(const TextRun& run, const std::function<void()>& ring);

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool high() const { return high_; }
  void set_cursor(int row, int column) {
    row_ = row;
    column_ = column;
  }
  /// Copies the cursor to the virtual screen, kept on it when it stands past the edge.
  void publish_cursor() const;

 private:
  void put(uint8_t character);
  void erase(int from_row, int from_column, int to_row, int to_column);
  /// Interprets one code group starting after its "["; `pos` ends after its "]" (or at the text's end).
  void run_group(const std::string& text, size_t& pos, const std::function<void()>& ring);

  VirtualScreen& screen_;
  // Row 25 and column 81 stand for below the last row and past the end of a row.
  int row_ = 1;
  int column_ = 1;
  bool high_ = false;
};

}  // namespace rd
