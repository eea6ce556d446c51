/*
 * Holds one screen field's text in a fixed-width buffer while it is edited, and writes it back to
 * the bound value when asked. The constructor formats the value into buffer_ and keeps a copy in
 * original_, the mark of an untouched field. Typing, pasting and the cursor keys alter just the
 * buffer, sharing cursor_ and the fresh_ flag that enter() sets. can_leave() tells whether a
 * number parses, leave() then rewrites it in its display form, and store() converts the buffer
 * into the value if changed() finds a real difference.
 */
#include "screen/field_editor.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "screen/screen_driver.h"

namespace rd {

namespace {

uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// A yes/no answer is held as an integer, -1 for yes and 0 for no, so it shares the integer kind.
bool kind_suits(FieldType type, ScreenValue::Kind kind) {
  switch (type) {
    case FieldType::kText:
    case FieldType::kCapitals:
    case FieldType::kAcknowledge:
      return kind == ScreenValue::Kind::kText;
    case FieldType::kInteger:
    case FieldType::kYesNo:
      return kind == ScreenValue::Kind::kInteger;
    case FieldType::kNumber:
      return kind == ScreenValue::Kind::kNumber;
  }
  return false;
}

// A number too wide for its field becomes all asterisks instead of losing digits: in width 4, "42"
// gives "  42" and "12345" gives "****".
std::string right_aligned(std::string digits, int width) {
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

/// A decimal number in at most `width` characters, with '.' and '-' as the point and the minus.
std::string format_number(double value, int width) {
  if (!std::isfinite(value)) return std::string(width, '*');
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Starts from about seven significant digits, which hides the noise of a float widened to
  // double, then drops decimals until the text fits. 3.14159274 starts as "3.141593"; in width 5
  // it goes through "3.14159" and "3.1416" to "3.142".
  int whole_digits = std::fabs(value) < 1 ? 1 : static_cast<int>(std::log10(std::fabs(value))) + 1;
  for (int decimals = std::max(1, 7 - whole_digits); decimals >= 1; --decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    if (static_cast<int>(shown.size()) <= width) return shown;
  }
  // Even one decimal did not fit. This text may still exceed the width, in which case
  // right_aligned() turns it into asterisks.
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

FieldEditor::FieldEditor(const FieldSpec& spec, const ScreenValue* value, const TerminalConfiguration& config)
    : spec_(spec), value_(value), config_(config) {
  // A value of the wrong kind is treated as no value: the field shows blanks, can always be left
  // and never stores.
  if (value_ != nullptr && !kind_suits(spec_.type, value_->kind())) value_ = nullptr;
  bool text_field = spec_.type == FieldType::kText || spec_.type == FieldType::kCapitals;
  display_width_ = spec_.length;
  // A text field of length 0 takes its width from the value, cut at the right screen edge: at
  // column 71 at most 10 characters show.
  if (text_field && display_width_ == 0 && value_ != nullptr) {
    display_width_ = std::min<int>(value_->text().size(), kScreenColumns - spec_.column + 1);
  }
  // width_ counts the positions that can be edited. For text it stops at the value's own length,
  // because store() replaces characters in place: an 8-character value in a field of 20 shows 20
  // positions but takes 8.
  if (value_ != nullptr && spec_.type != FieldType::kAcknowledge) {
    width_ = text_field ? std::min<int>(display_width_, value_->text().size()) : display_width_;
  }
  buffer_ = display_value();
  original_ = buffer_;
}

std::string FieldEditor::display_value() const {
  std::string shown(display_width_, ' ');
  if (value_ == nullptr) return shown;
  switch (spec_.type) {
    case FieldType::kText:
    case FieldType::kCapitals:
    case FieldType::kAcknowledge:
      return value_->text().substr(0, display_width_) +
             std::string(display_width_ - std::min<int>(display_width_, value_->text().size()), ' ');
    case FieldType::kInteger:
      shown = right_aligned(std::to_string(value_->integer()), display_width_);
      break;
    case FieldType::kNumber:
      shown = right_aligned(format_number(value_->number(), display_width_), display_width_);
      std::replace(shown.begin(), shown.end(), '.', static_cast<char>(config_.decimal_point()));
      break;
    case FieldType::kYesNo:
      // An integer other than -1 or 0 leaves the answer blank.
      if (value_->integer() == -1) shown[0] = static_cast<char>(config_.yes_letter());
      if (value_->integer() == 0) shown[0] = static_cast<char>(config_.no_letter());
      return shown;
  }
  std::replace(shown.begin(), shown.end(), '-', static_cast<char>(config_.minus()));
  return shown;
}

std::string FieldEditor::shown() const { return buffer_; }

void FieldEditor::enter() {
  cursor_ = 0;
  fresh_ = true;
}

bool FieldEditor::type(uint8_t character) {
  if (!editable() || full()) return false;
  switch (spec_.type) {
    case FieldType::kCapitals:
      character = ascii_upper(character);
      [[fallthrough]];
    case FieldType::kText:
      if (character < ' ' || character == 127) return false;
      break;
    case FieldType::kInteger:
      if (character < '0' || character > '9') return false;
      break;
    case FieldType::kNumber:
      if (character == config_.decimal_point()) {
        // On a fresh field the old content is about to be cleared, so its point does not count;
        // nor does one under the cursor, which this character overwrites.
        if (!fresh_) {
          for (int i = 0; i < width_; ++i) {
            if (i != cursor_ && static_cast<uint8_t>(buffer_[i]) == character) return false;
          }
        }
      } else if (character < '0' || character > '9') {
        return false;
      }
      break;
    case FieldType::kYesNo:
      // Either letter case is accepted but the configured form is kept, since changed() and
      // store() compare the exact byte.
      if (ascii_upper(character) == ascii_upper(config_.yes_letter())) {
        character = config_.yes_letter();
      } else if (ascii_upper(character) == ascii_upper(config_.no_letter())) {
        character = config_.no_letter();
      } else {
        return false;
      }
      break;
    case FieldType::kAcknowledge:
      return false;
  }
  // The first accepted character replaces the old content. Clearing waits until here so that a
  // refused key leaves the field as it was.
  if (fresh_) {
    std::fill(buffer_.begin(), buffer_.begin() + width_, ' ');
    cursor_ = 0;
    fresh_ = false;
  }
  buffer_[cursor_] = static_cast<char>(character);
  if (!one_character()) ++cursor_;
  return true;
}

// Refused characters are skipped and the rest still typed: "12a3" in a wide enough integer field
// enters 123 and returns false. Text after an inner line end is dropped, which also returns false.
bool FieldEditor::paste(std::string_view text) {
  constexpr char kLineEnd = 13;
  while (!text.empty() && text.back() == kLineEnd) text.remove_suffix(1);  // copied with its line end
  size_t line_end = text.find(kLineEnd);
  bool all_taken = line_end == std::string_view::npos;
  for (char c : text.substr(0, line_end)) {
    if (!type(static_cast<uint8_t>(c))) all_taken = false;
  }
  return all_taken;
}

bool FieldEditor::home() {
  if (!editable()) return false;
  cursor_ = 0;
  fresh_ = false;
  return true;
}

bool FieldEditor::left() {
  if (!editable()) return false;
  if (cursor_ > 0) --cursor_;
  fresh_ = false;
  return true;
}

bool FieldEditor::right() {
  if (!editable()) return false;
  if (cursor_ < width_ - 1) ++cursor_;
  fresh_ = false;
  return true;
}

bool FieldEditor::delete_at_cursor() {
  if (!editable()) return false;
  fresh_ = false;
  if (full()) return true;  // nothing stands after the last position
  buffer_.erase(cursor_, 1);
  // The blank goes in at the last editable position, keeping the buffer's length and anything
  // beyond width_ in place: "abcd" with the cursor on "b" becomes "acd ".
  buffer_.insert(buffer_.begin() + (width_ - 1), ' ');
  return true;
}

bool FieldEditor::backspace() {
  if (!editable()) return false;
  if (one_character()) return delete_at_cursor();  // the answer typed is taken back
  if (cursor_ == 0) {
    fresh_ = false;
    return true;
  }
  --cursor_;
  return delete_at_cursor();
}

std::optional<double> FieldEditor::parsed_number() const {
  std::string text;
  for (int i = 0; i < width_; ++i) {
    uint8_t c = buffer_[i];
    // Blanks are skipped wherever they stand, so alignment and gaps do not matter: "1 2" reads as
    // 12.
    if (c == ' ') continue;
    if (c == config_.decimal_point())
      c = '.';
    else if (c == config_.minus())
      c = '-';
    text += static_cast<char>(c);
  }
  if (text.empty() || text == ".") return 0.0;
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // These limits keep the later casts to int16_t and float in range; 40000 in an integer field is
  // refused here.
  if (spec_.type == FieldType::kInteger) {
    if (number != std::floor(number) || number < INT16_MIN || number > INT16_MAX) return std::nullopt;
  } else if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) {
    return std::nullopt;
  }
  return number;
}

bool FieldEditor::can_leave() const {
  // An untouched field can be left even when its display, such as asterisks, would not parse.
  if (value_ == nullptr || buffer_ == original_) return true;
  if (spec_.type == FieldType::kInteger || spec_.type == FieldType::kNumber)
    return parsed_number().has_value();
  return true;
}

void FieldEditor::leave() {
  if (value_ == nullptr || buffer_ == original_) return;
  if (spec_.type != FieldType::kInteger && spec_.type != FieldType::kNumber) return;
  std::optional<double> number = parsed_number();
  if (!number) return;
  // Goes through the stored type first, so the display matches its precision. "007" becomes a
  // right-aligned "7", which equals original_ again if the value was 7.
  std::string digits = spec_.type == FieldType::kInteger
                           ? std::to_string(static_cast<int>(*number))
                           : format_number(static_cast<float>(*number), display_width_);
  buffer_ = right_aligned(digits, display_width_);
  std::replace(buffer_.begin(), buffer_.end(), '.', static_cast<char>(config_.decimal_point()));
  std::replace(buffer_.begin(), buffer_.end(), '-', static_cast<char>(config_.minus()));
}

bool FieldEditor::changed() const {
  if (value_ == nullptr || !editable() || buffer_ == original_) return false;
  switch (spec_.type) {
    case FieldType::kText:
    case FieldType::kCapitals:
      return buffer_.compare(0, width_, value_->text(), 0, width_) != 0;
    case FieldType::kInteger: {
      // Compares converted values, not text, and text that does not parse counts as unchanged;
      // store() relies on that when it dereferences parsed_number().
      std::optional<double> number = parsed_number();
      return number && static_cast<int16_t>(*number) != value_->integer();
    }
    case FieldType::kNumber: {
      std::optional<double> number = parsed_number();
      return number && static_cast<float>(*number) != value_->number();
    }
    case FieldType::kYesNo: {
      uint8_t answer = buffer_[0];
      if (answer == config_.yes_letter()) return value_->integer() != -1;
      if (answer == config_.no_letter()) return value_->integer() != 0;
      return false;  // no answer given: the variable keeps its value
    }
    case FieldType::kAcknowledge:
      return false;
  }
  return false;
}

void FieldEditor::store() const {
  if (!changed()) return;
  switch (spec_.type) {
    case FieldType::kText:
    case FieldType::kCapitals:
      // Overwrites the first width_ characters, so the value keeps its length and any tail the
      // field did not show.
      value_->text().replace(0, width_, buffer_, 0, width_);
      break;
    case FieldType::kInteger:
      value_->integer() = static_cast<int16_t>(*parsed_number());
      break;
    case FieldType::kNumber:
      value_->number() = static_cast<float>(*parsed_number());
      break;
    case FieldType::kYesNo:
      // changed() has let through just the two configured letters, so whatever is not yes is no.
      value_->integer() = static_cast<uint8_t>(buffer_[0]) == config_.yes_letter() ? -1 : 0;
      break;
    case FieldType::kAcknowledge:
      break;
  }
}

}  // namespace rd
