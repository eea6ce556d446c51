#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "screen/virtual_screen.h"

namespace rd {

/// One keystroke as the PC keyboard gives it: a character code, or character 0 and the scan code of an
/// extended key (F1 59, F2 60, F3 61, F4 62, F9 67, Home 71, Up 72, Left 75, Right 77, Down 80, Del 83).
/// Or one paste: text the terminal delivered at once, which is typed into the field being edited as a
/// whole and never acts as a key.
struct KeyStroke {
  constexpr KeyStroke(uint8_t character_code = 0, uint8_t scan_code = 0)
      : character(character_code), scan(scan_code) {}
  /// A paste of `text`: code page 437 bytes, a line end as character 13, and character 0 for each
  /// character that cannot be typed.
  static KeyStroke paste(std::string text) {
    KeyStroke stroke;
    stroke.pasted = std::move(text);
    stroke.is_paste = true;
    return stroke;
  }

  uint8_t character = 0;
  uint8_t scan = 0;
  bool is_paste = false;
  std::string pasted;
  bool operator==(const KeyStroke&) const = default;
};

namespace scan_code {
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF9 = 67;
constexpr uint8_t kHome = 71, kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kDel = 83;
}  // namespace scan_code

/// Thrown by a terminal whose keyboard is gone (input closed, or a test script that ran out). No error
/// trap catches it: nothing can be shown or answered any more, so the run ends.
class TerminalClosed : public std::runtime_error {
 public:
  explicit TerminalClosed(const std::string& why) : std::runtime_error(why) {}
};

/// Thrown by a terminal when the user ends the run where no screen of the system is on view (ESC at the
/// message that asks for a larger terminal). It passes every error trap as TerminalClosed does; the
/// programs keep nothing unwritten between screens, so the run ends as after End.
class RunEndedByUser : public TerminalClosed {
 public:
  explicit RunEndedByUser(const std::string& why) : TerminalClosed(why) {}
};

/// Where the screen driver draws and reads keys. Abstract so that tests can script the keyboard and read
/// the screen; the real implementation is CursesTerminal.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Draws the whole virtual screen and puts the cursor where the screen says.
  virtual void show(const VirtualScreen& screen) = 0;
  virtual void bell() = 0;
  /// Waits for one keystroke; the screen last shown is on view.
  virtual KeyStroke wait_key() = 0;
  /// A keystroke that is already waiting, without waiting for one.
  virtual std::optional<KeyStroke> poll_key() = 0;
  /// A plain console line, written before the screen driver is in use (start-up failures).
  virtual void write_console_line(std::string_view line) = 0;
};

}  // namespace rd
