#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/screen_markup.h"
#include "screen/terminal_configuration.h"

namespace rd {

class ScreenValue;

/// Shows the value of one field and edits it as the user types.
///
/// Display: text as it is (values are never read as markup), cut or padded with blanks to the field;
/// integers and decimal numbers right-aligned in the field, negative ones with the configured minus;
/// decimal numbers that are whole without decimals, others with as many decimals as fit (at most seven
/// significant digits) and the configured decimal point; a number too wide for its field as asterisks.
/// Yes/no shows the configured yes letter for -1, the no letter for 0, and a blank for any other value
/// (no answer offered). Acknowledgement fields show the blank answer. A field without a value variable,
/// or with one of the wrong kind, shows blanks and takes no characters.
///
/// Editing: entering puts the cursor on the first character. A character typed before any editing key
/// replaces the whole value; after Home, Left, Right, delete or backspace a character overwrites the one
/// at the cursor. In a field of two characters or more the cursor moves on after each character typed,
/// so once the last position has been typed it rests just after the field: the field is full, and a
/// character typed then is refused (the value keeps what was typed); backspace takes the last character
/// back, and Right never goes past the last position. A field of one character (a yes/no answer, a
/// command letter, a numbered choice) is never full: the cursor stays on it, and each character typed
/// replaces the one there, so the last one typed is the answer; backspace, like delete, takes it back.
/// Text fields take characters 32 to 255 but 127; capitals fields take the same and make a to z
/// capitals; integer fields take digits only (no minus: the system never asks for a negative number);
/// decimal fields take digits and one decimal point; yes/no fields take the yes and no letters in either
/// case and show them as configured.
/// A text variable keeps its length: only as many characters as both the field and the variable hold
/// are edited.
class FieldEditor {
 public:
  /// `value` may be null (no value belongs to the field).
  FieldEditor(const FieldSpec& spec, const ScreenValue* value, const TerminalConfiguration& config);

  const FieldSpec& spec() const { return spec_; }
  /// The characters the field shows now, as wide as the field.
  std::string shown() const;
  /// The position of the cursor within the field, from 0; the field's width when the field is full.
  int cursor() const { return cursor_; }
  /// The last position has been typed and the cursor rests after it: no character is taken.
  bool full() const { return !fresh_ && cursor_ >= width_; }

  /// Puts the cursor on the first character; the next character typed replaces the value.
  void enter();
  /// Takes a typed character; false when the field does not take it or is full (nothing changes).
  bool type(uint8_t character);
  /// Types the characters of a paste in order, going on past those the field does not take, up to its
  /// first line end (character 13; line ends at its end are no text). False when anything was refused:
  /// characters the field does not take, all that comes once it is full, the lines after the first.
  /// A field of one character is never full, so it ends with the last character of that line it takes:
  /// keys typed quickly arrive as one paste, and the last key typed is the answer there too.
  bool paste(std::string_view text);
  /// Editing keys; false when the field has nothing to edit.
  bool home();
  bool left();
  bool right();
  bool delete_at_cursor();
  bool backspace();

  /// False when the edited number does not fit its variable (16-bit integer or single precision); the
  /// user must stay in the field.
  bool can_leave() const;
  /// Shows a number that was edited in its display form again.
  void leave();
  /// True when the edited value differs from the variable's value.
  bool changed() const;
  /// Writes the edited value into the variable when it changed.
  void store() const;

 private:
  bool editable() const { return width_ > 0 && spec_.type != FieldType::kAcknowledge; }
  /// One editable character: what is typed replaces it, and the cursor stays on it.
  bool one_character() const { return width_ == 1; }
  std::optional<double> parsed_number() const;
  std::string display_value() const;

  FieldSpec spec_;
  const ScreenValue* value_;  // null when missing or of the wrong kind
  const TerminalConfiguration& config_;
  int display_width_ = 0;
  int width_ = 0;  // the editable characters
  std::string buffer_;
  std::string original_;
  int cursor_ = 0;
  bool fresh_ = true;
};

}  // namespace rd
