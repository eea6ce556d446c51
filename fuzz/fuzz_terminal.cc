/*
 * Feeds scripted keys to a screen and records the bottom row at each wait, taken from the screen
 * last passed to show.
 */
#include "fuzz/fuzz_terminal.h"

#include "fuzz/fuzz_support.h"

namespace rd::fuzz {

void FuzzTerminal::show(const VirtualScreen& screen) {
  require(screen.cursor_row >= 1 && screen.cursor_row <= kScreenRows && screen.cursor_column >= 1 &&
              screen.cursor_column <= kScreenColumns,
          "the cursor shown lies on the screen");
  last_shown_ = screen;
}

KeyStroke FuzzTerminal::wait_key() {
  ++waits_;
  // Recorded before either throw, so the wait that closes the terminal counts too.
  last_rows_.push_back(last_shown_.row_text(kScreenRows));
  if (waits_ > most_waits_) throw TerminalClosed("the screen never let the user out");
  if (next_ < keys_.size()) return keys_[next_++];
  if (then_) return *then_;
  throw TerminalClosed("no keys left");
}

}  // namespace rd::fuzz
