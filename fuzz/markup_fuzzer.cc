// Fuzz target: the screen markup interpreter (screen/screen_markup.h) and the input screens of the screen
// driver (screen/screen_driver.h) over what it finds. Screen texts reach the driver from outside too:
// each line of the help file is one, and list titles and item names are put into others.
//
// Input, in order:
//   byte 0        bits 0-1: texts in the run less one (1 to 4); bits 2-3: values (0 to 3)
//   per value     a kind byte (0 text, 1 integer, 2 number; taken modulo 3), then a text's length byte
//                 and its characters, an integer's 2 bytes or a number's 4 bytes
//   keys          a count byte, then two bytes per keystroke (character, scan code); a scan code of 255
//                 makes it a paste of the next (character modulo 8) bytes
//   texts         all but the last: a length byte and the characters; the last takes the rest
//
// Checks: every run leaves the cursor between row 1 and just below row 24 and column 1 and just past
// column 80, and every field it reads lies on the screen with the length its type allows; the driver
// shows the cursor on the screen at every step, gives status 0, 1 or 2, leaves every value as it was
// unless the screen was finished with a change (status 1), keeps the length of text values and puts only
// yes (-1) or no (0) into a yes/no value, a minus into an integer value only where the value had one,
// and only a finite number into a number value.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_terminal.h"
#include "screen/screen_driver.h"
#include "screen/screen_markup.h"

namespace rd::fuzz {
namespace {

struct Values {
  std::vector<ScreenValue::Kind> kinds;
  std::vector<std::string> texts;
  std::vector<int16_t> integers;
  std::vector<float> numbers;
};

Values read_values(ByteReader& input, int count) {
  Values values;
  values.texts.reserve(count);
  values.integers.reserve(count);
  values.numbers.reserve(count);
  for (int i = 0; i < count; ++i) {
    const auto kind = static_cast<ScreenValue::Kind>(input.byte() % 3);
    values.kinds.push_back(kind);
    std::string text;
    int16_t integer = 0;
    float number = 0;
    if (kind == ScreenValue::Kind::kText) {
      const std::vector<uint8_t> bytes = input.bytes(input.byte());
      text.assign(bytes.begin(), bytes.end());
    } else if (kind == ScreenValue::Kind::kInteger) {
      integer = static_cast<int16_t>(input.u16());
    } else {
      const std::vector<uint8_t> bytes = input.padded(sizeof number);
      std::memcpy(&number, bytes.data(), sizeof number);
    }
    values.texts.push_back(text);
    values.integers.push_back(integer);
    values.numbers.push_back(number);
  }
  return values;
}

// References to the i-th variable of its kind, as a program passes them.
std::vector<ScreenValue> references(Values& values) {
  std::vector<ScreenValue> refs;
  for (size_t i = 0; i < values.kinds.size(); ++i) {
    switch (values.kinds[i]) {
      case ScreenValue::Kind::kText:
        refs.emplace_back(values.texts[i]);
        break;
      case ScreenValue::Kind::kInteger:
        refs.emplace_back(values.integers[i]);
        break;
      case ScreenValue::Kind::kNumber:
        refs.emplace_back(values.numbers[i]);
        break;
    }
  }
  return refs;
}

bool same_value(const Values& a, const Values& b, size_t i) {
  switch (a.kinds[i]) {
    case ScreenValue::Kind::kText:
      return a.texts[i] == b.texts[i];
    case ScreenValue::Kind::kInteger:
      return a.integers[i] == b.integers[i];
    case ScreenValue::Kind::kNumber:
      return std::memcmp(&a.numbers[i], &b.numbers[i], sizeof(float)) == 0;
  }
  return false;
}

std::vector<KeyStroke> read_keys(ByteReader& input) {
  std::vector<KeyStroke> keys;
  for (int n = input.byte(); n > 0 && !input.empty(); --n) {
    const uint8_t character = input.byte();
    const uint8_t scan = input.byte();
    if (scan == 255) {
      const std::vector<uint8_t> pasted = input.bytes(character % 8);
      keys.push_back(KeyStroke::paste(std::string(pasted.begin(), pasted.end())));
    } else {
      keys.emplace_back(character, scan);
    }
  }
  return keys;
}

void check_cursor(const MarkupWriter& writer) {
  require(writer.cursor_row() >= 1 && writer.cursor_row() <= kScreenRows + 1, "cursor row 1 to 25");
  require(writer.cursor_column() >= 1 && writer.cursor_column() <= kScreenColumns + 1,
          "cursor column 1 to 81");
}

void check_fields(const FieldList& list) {
  for (const std::optional<FieldSpec>& field : list.fields) {
    if (!field) continue;
    require(field->row >= 1 && field->row <= kScreenRows, "field row on the screen");
    require(field->column >= 1 && field->column <= kScreenColumns, "field column on the screen");
    require(field->length >= 0 && field->column + field->length - 1 <= kScreenColumns,
            "a field never reaches past column 80");
    switch (field->type) {
      case FieldType::kInteger:
      case FieldType::kNumber:
        require(field->length >= 1, "a numeric field has digits");
        break;
      case FieldType::kYesNo:
      case FieldType::kAcknowledge:
        require(field->length == 1, "yes/no and acknowledgement fields are one character");
        break;
      default:
        break;
    }
  }
}

void check_run(const TextRun& run, Values values, std::vector<KeyStroke> keys) {
  // The markup on its own, twice in a row: the second run starts where the first left the cursor.
  VirtualScreen screen;
  MarkupWriter writer(screen);
  const FieldList list = writer.write(run, [] {});
  check_cursor(writer);
  check_fields(list);
  writer.publish_cursor();
  require(screen.cursor_row >= 1 && screen.cursor_row <= kScreenRows && screen.cursor_column >= 1 &&
              screen.cursor_column <= kScreenColumns,
          "the published cursor lies on the screen");
  check_fields(writer.write(run, [] {}));
  check_cursor(writer);

  // The same run through the driver, with values and keys: the driver starts as the writer above did.
  const Values before = values;
  std::vector<ScreenValue> refs = references(values);
  FuzzTerminal terminal(std::move(keys));
  ScreenDriver driver(terminal);
  int16_t status = -1;
  const int16_t count = static_cast<int16_t>(refs.size());
  bool closed = false;
  try {
    driver.show_screen(run, status, refs, count);
  } catch (const TerminalClosed&) {
    closed = true;
  }
  if (!closed) require(status >= 0 && status <= 2, "status 0, 1 or 2");
  if (closed || status != 1 || list.closing != ClosingMark::kInput) {
    for (size_t i = 0; i < values.kinds.size(); ++i)
      require(same_value(before, values, i), "value untouched");
  }
  for (size_t i = 0; i < values.kinds.size(); ++i) {
    require(values.texts[i].size() == before.texts[i].size(), "a text value keeps its length");
    if (same_value(before, values, i) || i >= list.fields.size() || !list.fields[i]) continue;
    if (list.fields[i]->type == FieldType::kYesNo) {
      require(values.integers[i] == -1 || values.integers[i] == 0, "a yes/no value is yes or no");
    }
    if (list.fields[i]->type == FieldType::kInteger) {
      // The minus of a negative value shown may stay while its digits are typed over; none is typed.
      require(values.integers[i] >= 0 || before.integers[i] < 0, "an integer field takes no minus");
    }
    if (list.fields[i]->type == FieldType::kNumber) {
      require(std::isfinite(values.numbers[i]), "a number typed in is finite");
    }
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rd::fuzz;
  ByteReader input(std::span(data, size));
  const uint8_t shape = input.byte();
  const int text_count = 1 + (shape & 3);
  Values values = read_values(input, (shape >> 2) & 3);
  std::vector<rd::KeyStroke> keys = read_keys(input);
  std::vector<std::string> texts;
  for (int t = 0; t + 1 < text_count; ++t) {
    const std::vector<uint8_t> bytes = input.bytes(input.byte());
    texts.emplace_back(bytes.begin(), bytes.end());
  }
  const std::vector<uint8_t> last = input.rest();
  texts.emplace_back(last.begin(), last.end());
  check_run(rd::TextRun(std::span<const std::string>(texts)), std::move(values), std::move(keys));
  return 0;
}
