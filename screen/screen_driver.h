#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "host/clock.h"
#include "screen/screen_markup.h"
#include "screen/terminal.h"
#include "screen/terminal_configuration.h"
#include "screen/virtual_screen.h"

namespace rd {

/// A reference to one of the caller's variables that a field of the screen shows or edits: a text
/// (code page 437 bytes, edited in place, keeping its length), a 16-bit integer (counts, numbers and
/// yes/no values, yes = -1), or a single-precision number.
class ScreenValue {
 public:
  enum class Kind { kText, kInteger, kNumber };
  ScreenValue(std::string& text) : kind_(Kind::kText), text_(&text) {}
  ScreenValue(int16_t& integer) : kind_(Kind::kInteger), integer_(&integer) {}
  ScreenValue(float& number) : kind_(Kind::kNumber), number_(&number) {}

  Kind kind() const { return kind_; }
  std::string& text() const { return *text_; }
  int16_t& integer() const { return *integer_; }
  float& number() const { return *number_; }

 private:
  Kind kind_;
  std::string* text_ = nullptr;
  int16_t* integer_ = nullptr;
  float* number_ = nullptr;
};

/// The texts of one screen, in the order the driver reads them: the first text and those that lie after
/// it in the caller's storage (the main menu is `menu_texts` from entry 0; a help line is followed by
/// `help_line_end`). The driver reads on until a field list closes.
class TextRun {
 public:
  TextRun(const std::string& text) : texts_{&text} {}
  TextRun(const char* text) = delete;  // the texts are the caller's variables
  /// `texts` from `first` on, as consecutive storage.
  TextRun(std::span<const std::string> texts, size_t first = 0) {
    for (size_t i = first; i < texts.size(); ++i) texts_.push_back(&texts[i]);
  }
  TextRun(std::initializer_list<const std::string*> texts) : texts_(texts) {}

  size_t size() const { return texts_.size(); }
  const std::string& operator[](size_t i) const { return *texts_[i]; }

 private:
  std::vector<const std::string*> texts_;
};

/// The resident screen driver: interprets the screen markup on a 24 x 80 virtual screen, lets the user
/// edit the fields of an input screen with the configured keys, and reads single keys. The markup
/// (MarkupWriter) and the display and editing of one field (FieldEditor) say how each is treated.
///
/// The dialogue of an input screen, key by key (the key numbers of TerminalConfiguration):
/// - RETURN and Down finish the field and go to the next one; on the last field they finish the screen.
///   Up goes to the previous field; on the first it does nothing. A number that its variable cannot hold
///   (above 32767, say) sounds the bell and keeps the user in the field.
/// - Home, Left, Right, delete (the character at the cursor goes, the rest moves left, a blank fills the
///   end) and backspace (left, then delete) edit; F9, F3, F4 and keys that match no definition sound the
///   bell, as does a character the field does not take.
/// - A paste is typed into the field being edited, character by character; what the field does not
///   take, and all that comes once it is full, is refused with one bell. It never reaches another field.
///   A field of one character is never full (FieldEditor): each character replaces the one there.
/// - ESC returns status 2 at once and leaves every variable as it was: values are written only when the
///   screen is finished, and only those that changed (status 1 then, else 0).
/// - An acknowledgement field, and a field without a usable variable, stop the cursor but take only
///   RETURN, ESC, Up and Down. An input screen without any readable field returns status 0 at once.
/// Values: the n-th field shows the n-th value; fields beyond `count` (or beyond `values`) show blanks,
/// values beyond the fields are not touched. The terminal is shown each screen when it is written, and
/// before every wait for a key, with the cursor where the user edits; after an input screen the cursor
/// stays where the editing left it, after any other screen where the text left it. A progress screen
/// (show_progress), written for every record of a long piece of work, is drawn at most every
/// kProgressInterval milliseconds by `clock`; the next screen drawn shows whatever it left unshown.
class ScreenDriver {
 public:
  /// The least time between the drawings of two progress screens, in milliseconds.
  static constexpr int64_t kProgressInterval = 50;

  explicit ScreenDriver(Terminal& terminal, Clock& clock = host_clock());
  ScreenDriver(const ScreenDriver&) = delete;
  ScreenDriver& operator=(const ScreenDriver&) = delete;

  /// Writes the screen text and its values. An input screen (field list closed by ">") returns when the
  /// user finishes the last field (status 0, or 1 when a value was changed) or presses ESC (status 2).
  /// `count` values of `values` belong to the fields in order.
  void show_screen(const TextRun& text, int16_t& status, const std::vector<ScreenValue>& values,
                   const int16_t& count);

  /// Writes a screen that only writes (its field list closed by "!" or "<>"), such as the item of the
  /// record being copied, as show_screen does; the terminal is drawn only when kProgressInterval has
  /// passed since it was last drawn. Until then the screen waits for the next drawing: of any other
  /// screen, of a later progress screen, before a key is read, or at a poll_key once the interval has
  /// passed. An input screen is shown as show_screen shows it.
  void show_progress(const TextRun& text, const std::vector<ScreenValue>& values, const int16_t& count);

  /// Takes the 68-character terminal configuration: 16 general characters, then 13 key definitions of
  /// two alternatives (character, extended scan code) each. `errors` receives the number of faults
  /// (TerminalConfiguration::parse says which); a configuration with faults is not installed and the one
  /// in force stays. Until one is installed the built-in configuration is in force.
  void install_configuration(const std::string& configuration, int16_t& errors);

  /// Waits for one key and gives the number of the key definition it matches (0 RETURN ... 12 F4), or -1
  /// for a key that matches none (a paste among them).
  void read_key(int16_t& key);

  /// Like read_key for a key that is already waiting; -2 when no key waits. The report run polls this.
  /// A progress screen left unshown is drawn first once kProgressInterval has passed.
  void poll_key(int16_t& key);

  const VirtualScreen& screen() const { return screen_; }

 private:
  /// Lets the user edit the fields of `list`; gives the status.
  int16_t edit_fields(const FieldList& list, const std::vector<ScreenValue>& values, size_t count);
  /// Writes a screen that only writes, without drawing it.
  void write_fields(const FieldList& list, const std::vector<ScreenValue>& values, size_t count);
  /// Draws the terminal.
  void show();
  /// Whether kProgressInterval has passed since the terminal was last drawn.
  bool progress_due();

  Terminal& terminal_;
  Clock& clock_;
  int64_t drawn_at_ = 0;
  bool progress_unshown_ = false;
  VirtualScreen screen_;
  MarkupWriter writer_{screen_};
  TerminalConfiguration configuration_ = TerminalConfiguration::built_in();
};

}  // namespace rd
