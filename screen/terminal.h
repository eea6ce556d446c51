#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "screen/virtual_screen.h"

namespace rd {

/// One keystroke as the PC keyboard gives it: a character code, or character 0 and the scan code of an
/// extended key (F1 59, F2 60, F3 61, F4 62, F9 67, Home 71, Up 72, Left 75, Right 77, Down 80, Del 83).
struct KeyStroke {
  uint8_t character = 0;
  uint8_t scan = 0;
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
