/*
 * Turns marked-up text into cells of a virtual screen and a list of fields. The write method walks
 * the texts of a run, gives plain characters to put and code groups to run_group, and at a "<"
 * changes to a RunReader whose seven-character pieces go through read_spec. Cursor and intensity
 * belong to the writer and outlast a call, so what a text produces depends on what was written
 * before it. The cursor may stand on row 25 or column 81, where put writes nothing.
 */
#include "screen/screen_markup.h"

#include "screen/screen_driver.h"

namespace rd {

namespace {

int decimal_digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// Reads `count` digits of `text` at `pos` in the given base; -1 when one is missing or bad. `pos`
/// moves past the digits read, and stops at the first bad one so that a "]" there still ends the group.
int read_number(const std::string& text, size_t& pos, int count, int (*digit)(char), int base) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (pos >= text.size()) return -1;
    int d = digit(text[pos]);
    if (d < 0) return -1;
    // In base 16, "3E" gives 3 first and then 3 * 16 + 14 = 62.
    value = value * base + d;
    ++pos;
  }
  return value;
}

std::optional<FieldType> field_type(char letter) {
  switch (letter) {
    case 'A':
    case 'a':
      return FieldType::kText;
    case 'C':
    case 'c':
      return FieldType::kCapitals;
    case 'N':
    case 'n':
      return FieldType::kInteger;
    case 'O':
    case 'o':
      return FieldType::kNumber;
    case 'Y':
    case 'y':
      return FieldType::kYesNo;
    case 'I':
    case 'i':
      return FieldType::kAcknowledge;
    default:
      return std::nullopt;
  }
}

/// The characters of a run from a given place on, read across the ends of its texts.
class RunReader {
 public:
  // Settling here lets a "<" that ends its text be followed by a list that starts in a later text.
  RunReader(const TextRun& run, size_t text, size_t pos) : run_(run), text_(text), pos_(pos) { settle(); }
  bool at_end() const { return text_ >= run_.size(); }
  char get() {
    char c = run_[text_][pos_++];
    settle();
    return c;
  }
  char peek() const { return run_[text_][pos_]; }

 private:
  // Keeps the rule that the position is either on a real character or at the end of the run. It
  // loops because several empty texts may follow each other. get and peek rely on it and must not
  // be called at the end.
  void settle() {
    while (text_ < run_.size() && pos_ >= run_[text_].size()) {
      ++text_;
      pos_ = 0;
    }
  }
  const TextRun& run_;
  size_t text_;
  size_t pos_;
};

// Needs at least one character in `spec`; write passes exactly seven. "N051003" is an integer
// field on row 5, column 10, three digits long.
std::optional<FieldSpec> read_spec(const std::string& spec, int list_row, int list_column) {
  std::optional<FieldType> type = field_type(spec[0]);
  size_t pos = 1;
  int row = read_number(spec, pos, 2, decimal_digit, 10);
  int column = read_number(spec, pos, 2, decimal_digit, 10);
  int length = read_number(spec, pos, 2, decimal_digit, 10);
  if (!type || row < 0 || column < 0 || length < 0) return std::nullopt;
  if (row == 0) row = list_row;
  if (column == 0) column = list_column;
  // Tested after 00 has been replaced, because the cursor itself may be past the edge: with the
  // cursor on column 81, a column of 00 makes the specification unreadable.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return std::nullopt;
  switch (*type) {
    case FieldType::kInteger:
    case FieldType::kNumber:
      if (length == 0) return std::nullopt;
      break;
    case FieldType::kYesNo:
    case FieldType::kAcknowledge:
      length = 1;
      break;
    default:
      break;
  }
  // Length 0 of a text field is resolved by the driver, which cuts it at column 80 too.
  if (length > kScreenColumns - column + 1) length = kScreenColumns - column + 1;
  return FieldSpec{*type, row, column, length};
}

}  // namespace

// Only the copy is limited to the screen. The writer keeps row 25 or column 81, so characters that
// follow are still dropped.
void MarkupWriter::publish_cursor() const {
  screen_.cursor_row = row_ > kScreenRows ? kScreenRows : row_;
  screen_.cursor_column = column_ > kScreenColumns ? kScreenColumns : column_;
}

void MarkupWriter::put(uint8_t character) {
  if (row_ > kScreenRows || column_ > kScreenColumns) return;
  screen_.at(row_, column_) = ScreenCell{character, high_};
  ++column_;
}

// Both ends are included, and cells are counted through the rows from 0. From row 2, column 79 to
// row 3, column 2 is 158 to 161, and 161 turns back into row 161 / 80 + 1 = 3, column 161 % 80 + 1
// = 2.
void MarkupWriter::erase(int from_row, int from_column, int to_row, int to_column) {
  if (from_row > kScreenRows) return;
  int first = (from_row - 1) * kScreenColumns + (from_column - 1);
  int last = (to_row - 1) * kScreenColumns + (to_column - 1);
  for (int i = first; i <= last; ++i)
    screen_.at(i / kScreenColumns + 1, i % kScreenColumns + 1) = ScreenCell{};
}

void MarkupWriter::run_group(const std::string& text, size_t& pos, const std::function<void()>& ring) {
  auto skip_rest = [&] {
    while (pos < text.size() && text[pos] != ']') ++pos;
    if (pos < text.size()) ++pos;
  };
  while (pos < text.size()) {
    char code = text[pos++];
    switch (code) {
      case ']':
        return;
      case 'M': {
        int row = read_number(text, pos, 2, decimal_digit, 10);
        // Not read after a bad row, so `pos` stays on the bad character and skip_rest still finds
        // a "]" there.
        int column = row < 0 ? -1 : read_number(text, pos, 2, decimal_digit, 10);
        // Both numbers are checked before either is stored, so a bad M leaves the cursor where it
        // was.
        if (row < 0 || column < 0 || row > kScreenRows || column > kScreenColumns) return skip_rest();
        if (row != 0) row_ = row;
        if (column != 0) column_ = column;
        break;
      }
      case 'R':
        // Stops at row 25, however many R codes follow.
        if (row_ <= kScreenRows) ++row_;
        column_ = 1;
        break;
      case 'S': {
        int blanks = read_number(text, pos, 2, decimal_digit, 10);
        if (blanks < 0) return skip_rest();
        // Going through put, the blanks take the current intensity and are clipped at column 80.
        for (int i = 0; i < blanks; ++i) put(' ');
        break;
      }
      case 'V': {
        int character = read_number(text, pos, 2, hex_digit, 16);
        if (character < 0) return skip_rest();
        put(static_cast<uint8_t>(character));
        break;
      }
      case 'C':
        erase(1, 1, kScreenRows, kScreenColumns);
        row_ = 1;
        column_ = 1;
        break;
      case 'K':
        if (column_ <= kScreenColumns)
          erase(row_, column_, kScreenRows, kScreenColumns);
        else if (row_ < kScreenRows)
          erase(row_ + 1, 1, kScreenRows, kScreenColumns);
        break;
      case 'Z':
        if (column_ <= kScreenColumns) erase(row_, column_, row_, kScreenColumns);
        break;
      case 'H':
        high_ = true;
        break;
      case 'L':
        high_ = false;
        break;
      case 'B':
        ring();
        break;
      default:
        return skip_rest();
    }
  }
}

FieldList MarkupWriter::write(const TextRun& run, const std::function<void()>& ring) {
  FieldList list;
  for (size_t t = 0; t < run.size(); ++t) {
    const std::string& text = run[t];
    size_t pos = 0;
    while (pos < text.size()) {
      char c = text[pos++];
      if (c == '[') {
        run_group(text, pos, ring);
        continue;
      }
      if (c != '<') {
        put(static_cast<uint8_t>(c));
        continue;
      }
      list.high = high_;
      RunReader reader(run, t, pos);
      while (!reader.at_end()) {
        char first = reader.peek();
        if (first == '>' || first == '!') {
          list.closing = first == '>' ? ClosingMark::kInput : ClosingMark::kDisplay;
          return list;
        }
        std::string spec;
        while (spec.size() < 7 && !reader.at_end()) {
          char next = reader.peek();
          // "N0510>" stops here after five characters. The short entry is stored, and the outer
          // loop then meets the ">" and closes the list.
          if (!spec.empty() && (next == '>' || next == '!')) break;
          spec += reader.get();
        }
        if (spec.size() < 7) {
          list.fields.push_back(std::nullopt);  // short: the mark after it, if any, closes the list
          continue;
        }
        // Fields do not move the cursor, so 00 means the same place in each specification of the
        // list.
        list.fields.push_back(read_spec(spec, row_, column_));
      }
      return list;  // not closed
    }
  }
  return list;
}

}  // namespace rd
