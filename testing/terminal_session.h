#pragma once

// The real rdstart on a real terminal, for the benchmarks that time work as the user sees it: the
// program in a detached tmux session of 80 x 24 (a server of its own), TERM=xterm-256color, so that its
// screen goes through curses and the pseudo-terminal; the screen is read back as tmux shows it. Keys are
// typed as the scripted terminal spells them ("CF{RET}", "{ESC}"). Keys and screen reads go through one
// tmux control client, so that a read costs no process and a wait for a screen sees it at most 2 ms
// late.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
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
  std::string screen();

  /// Reads the screen over and over until `shows` holds for it; false when `timeout` passes first.
  bool wait_for(const std::function<bool(const std::string&)>& shows,
                std::chrono::milliseconds timeout = std::chrono::minutes(5));
  /// Waits until the program has ended (and its terminal with it); false when `timeout` passes first.
  bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits until the screen shows `text` somewhere.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::minutes(5));

 private:
  std::string tmux() const;
  /// Sends one command line to the control client; the lines of its reply, or none on an error.
  std::optional<std::string> command(const std::string& line);
  /// Reads the next reply of the control client.
  std::optional<std::string> read_reply();

  std::string socket_;
  bool started_ = false;
  pid_t client_ = -1;
  int commands_ = -1;
  FILE* replies_ = nullptr;
};

/// Whether a screen shows the main menu, waiting for a selection.
bool shows_main_menu(const std::string& screen);

}  // namespace rd
