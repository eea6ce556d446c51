#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace rd::fuzz {

/// A terminal whose keyboard plays a list of keystrokes, then `then` at every further wait (or, without
/// it, closes: TerminalClosed). Every screen it is shown must have its cursor on the screen.
class FuzzTerminal : public Terminal {
 public:
  explicit FuzzTerminal(std::vector<KeyStroke> keys = {}, std::optional<KeyStroke> then = std::nullopt,
                        size_t most_waits = 100000)
      : keys_(std::move(keys)), then_(std::move(then)), most_waits_(most_waits) {}

  void show(const VirtualScreen& screen) override;
  void bell() override { ++bells_; }
  /// The next keystroke; after `most_waits` waits the terminal closes whatever is left, so that a screen
  /// that never lets the user out ends the run instead of hanging it.
  KeyStroke wait_key() override;
  std::optional<KeyStroke> poll_key() override { return std::nullopt; }
  void write_console_line(std::string_view) override {}

  size_t waits() const { return waits_; }
  size_t bells() const { return bells_; }
  /// Row 24 of the screen on view at each wait, in order.
  const std::vector<std::string>& last_rows_at_waits() const { return last_rows_; }
  const VirtualScreen& last_shown() const { return last_shown_; }

 private:
  std::vector<KeyStroke> keys_;
  size_t next_ = 0;
  std::optional<KeyStroke> then_;
  size_t most_waits_;
  size_t waits_ = 0;
  size_t bells_ = 0;
  std::vector<std::string> last_rows_;
  VirtualScreen last_shown_;
};

}  // namespace rd::fuzz
