#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/terminal.h"

namespace rd {

/// The terminal configuration the screen driver works with: 68 characters, the 16 general characters
/// followed by 13 key definitions of 4 characters.
///
///   OFFSET  SIZE  DESCRIPTION
///   0       1     decimal point, shown in and typed into decimal fields
///   1-8     8     passed on, not used by the driver ("[", "]", 255, 0, "/", 4, "/")
///   9       1     minus sign of negative numbers on display
///   10      1     passed on, not used (comma)
///   11      1     the yes letter of yes/no fields
///   12      1     the no letter of yes/no fields
///   13-15   3     passed on, not used
///   16+4k   4     key definition k (0 to 12): two alternatives (c, x); an alternative is the character c,
///                 or the extended key with scan code x when c is 0 and x is not; (0, 0) is no key
///
/// Key numbers: 0 RETURN, 1 Home, 2 Down, 3 Up, 4 F9, 5 delete, 6 spare, 7 ESC, 8 backspace, 9 Left,
/// 10 Right, 11 F3, 12 F4.
class TerminalConfiguration {
 public:
  static constexpr size_t kLength = 68;
  static constexpr int kKeyCount = 13;
  static constexpr int kNoKey = -1;

  enum Key : int {
    kReturn = 0,
    kHome = 1,
    kDown = 2,
    kUp = 3,
    kF9 = 4,
    kDelete = 5,
    kSpare = 6,
    kEscape = 7,
    kBackspace = 8,
    kLeft = 9,
    kRight = 10,
    kF3 = 11,
    kF4 = 12,
  };

  /// The configuration the system ships with: point, minus, "Y", "N" and the PC keys.
  static TerminalConfiguration built_in();
  /// The 68 characters of the built-in configuration.
  static std::string built_in_text();

  /// Reads a configuration text. `errors` receives the number of faults; a configuration with faults
  /// must not be used. Faults: a length other than 68 (counted once; nothing else is checked then);
  /// a yes or no letter that is not an ASCII letter, or both the same letter in either case; a decimal
  /// point or minus that is a control character, a blank or a digit, or both the same; RETURN or ESC
  /// without any key (an input screen could then never be finished or left); one keystroke given to
  /// two different key numbers.
  static TerminalConfiguration parse(std::string_view text, int& errors);

  /// The number of the key definition `key` matches, or kNoKey (always for a paste).
  int match(const KeyStroke& key) const;

  uint8_t decimal_point() const { return decimal_point_; }
  uint8_t minus() const { return minus_; }
  uint8_t yes_letter() const { return yes_letter_; }
  uint8_t no_letter() const { return no_letter_; }

 private:
  struct Alternative {
    uint8_t character = 0;
    uint8_t scan = 0;
    bool defined() const { return character != 0 || scan != 0; }
    bool matches(const KeyStroke& key) const;
  };

  uint8_t decimal_point_ = '.';
  uint8_t minus_ = '-';
  uint8_t yes_letter_ = 'Y';
  uint8_t no_letter_ = 'N';
  std::array<std::array<Alternative, 2>, kKeyCount> keys_{};
};

}  // namespace rd
