#pragma once

// The real rdstart on a real terminal, for the benchmarks that time work as the user sees it: the
// program in a detached tmux session of 80 x 24 (a server of its own), TERM=xterm-256color, so that its
// screen goes through curses and the pseudo-terminal; the screen is read back as tmux shows it. Keys are
// typed as the scripted terminal spells them ("CF{RET}", "{ESC}").

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rd {

class TerminalSession {
 public:
  /// Starts `binary` in `directory` with the variables `environment` ("NAME=value") set besides TERM.
  TerminalSession(const std::string& binary, const std::filesystem::path& directory,
                  const std::vector<std::string>& environment = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return started_; }

  /// Types `keys`: text, with {RET}, {ESC}, {TAB}, {UP}, {DOWN}, {LEFT}, {RIGHT} and {F1} to {F10} for
  /// those keys, all in one go.
  void type(const std::string& keys);

  /// The 24 lines of the screen as the terminal shows them, each ended by a newline.
  std::string screen() const;

  /// Reads the screen over and over until `shows` holds for it; false when `timeout` passes first.
  bool wait_for(const std::function<bool(const std::string&)>& shows,
                std::chrono::milliseconds timeout = std::chrono::minutes(5));
  /// Waits until the program has ended (and its terminal with it); false when `timeout` passes first.
  bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits until the screen shows `text` somewhere.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::minutes(5));

 private:
  std::string tmux() const;

  std::string socket_;
  bool started_ = false;
};

/// Whether a screen shows the main menu, waiting for a selection.
bool shows_main_menu(const std::string& screen);

}  // namespace rd
