#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace rd {

/// Thrown when the system waits for a key and the script has none left: the test has lost its way.
/// The message holds the screen at that moment.
class ScriptExhausted : public TerminalClosed {
 public:
  explicit ScriptExhausted(const std::string& screen)
      : TerminalClosed("the key script ran out while the system waited for a key; screen:\n" + screen) {}
};

/// The test back end: a keyboard that types a script and a record of what was shown.
///
/// Script notation: plain characters (UTF-8, typed as code page 437), and in braces {RET} {ESC} {BS}
/// {TAB} {F1} {F2} {F3} {F4} {F9} {HOME} {UP} {DOWN} {LEFT} {RIGHT} {DEL}; "{{" is a "{".
class ScriptedTerminal : public Terminal {
 public:
  /// Appends keys to the script.
  void type(std::string_view keys);
  void press(KeyStroke key) { script_.push_back(key); }
  /// Appends a paste of `text` (UTF-8, given as code page 437; "\n" as a line end) as one input.
  void paste(std::string_view text);
  /// Parses the notation above.
  static std::vector<KeyStroke> parse(std::string_view keys);

  void show(const VirtualScreen& screen) override {
    screen_ = screen;
    ++shows_;
  }
  void bell() override { ++bells_; }
  KeyStroke wait_key() override;
  std::optional<KeyStroke> poll_key() override;
  void write_console_line(std::string_view line) override { console_lines_.emplace_back(line); }

  /// The screen last shown.
  const VirtualScreen& screen() const { return screen_; }
  /// How many times a screen was shown (drawn) so far.
  int shows() const { return shows_; }
  /// The screen as it stood at each wait for a key, in order.
  const std::vector<VirtualScreen>& screens_at_waits() const { return waits_; }
  int bells() const { return bells_; }
  const std::vector<std::string>& console_lines() const { return console_lines_; }
  size_t keys_left() const { return script_.size(); }
  /// When false (the default) poll_key reports no key even if the script has some, so that a report run
  /// that polls for ESC does not eat the keys meant for its prompts.
  void set_poll_sees_script(bool sees) { poll_sees_script_ = sees; }
  /// Keys pressed in the middle of output: poll_key delivers them, one per poll, the first after
  /// `polls_before` polls that found no key (counted from when the keys before them were delivered, or
  /// from now), the others at the polls right after it. They come before the script, which only
  /// wait_key (or a poll that sees the script) takes.
  void press_while_polling(std::string_view keys, int polls_before = 0);
  /// Keys pressed while the system waits on something outside it, a printer slow to take a job: each
  /// comes at the first poll that follows the poll before it by `gap` or more (a system busy printing
  /// polls without a pause); they queue with those of press_while_polling.
  void press_after_a_pause(std::string_view keys, std::chrono::milliseconds gap);
  /// Polls made so far, whether they found a key or not.
  int polls() const { return polls_; }
  /// The screen as it stood at each poll that delivered a key of press_while_polling, in order.
  const std::vector<VirtualScreen>& screens_at_polled_keys() const { return polled_screens_; }
  /// Calls `probe` once, when the system first waits for a key past the script: the test looks there at
  /// what the running system holds. Keys the probe types are then read as usual (and the probe may set
  /// another probe); without any the run is stopped as always.
  void at_script_end(std::function<void()> probe) { at_script_end_ = std::move(probe); }

 private:
  std::deque<KeyStroke> script_;
  VirtualScreen screen_;
  std::vector<VirtualScreen> waits_;
  std::vector<std::string> console_lines_;
  int bells_ = 0;
  int shows_ = 0;
  bool poll_sees_script_ = false;
  struct PolledKey {
    int polls_before = 0;
    KeyStroke key;
    std::chrono::milliseconds gap{0};  // above 0: comes only after a pause in the polls this long
  };
  std::deque<PolledKey> polled_;
  std::vector<VirtualScreen> polled_screens_;
  int polls_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_poll_;
  std::function<void()> at_script_end_;
};

}  // namespace rd
