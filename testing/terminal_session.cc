#include "testing/terminal_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace rd {
namespace {

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; what it wrote on standard output.
std::string output_of(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

// The tmux key names of the keys the scripts spell in braces.
const std::map<std::string, std::string>& key_names() {
  static const std::map<std::string, std::string> names = {
      {"RET", "Enter"},   {"ESC", "Escape"}, {"TAB", "Tab"}, {"UP", "Up"}, {"DOWN", "Down"}, {"LEFT", "Left"},
      {"RIGHT", "Right"}, {"F1", "F1"},      {"F2", "F2"},   {"F3", "F3"}, {"F4", "F4"},     {"F5", "F5"},
      {"F6", "F6"},       {"F7", "F7"},      {"F8", "F8"},   {"F9", "F9"}, {"F10", "F10"}};
  return names;
}

std::atomic<int> sessions_started{0};

}  // namespace

TerminalSession::TerminalSession(const std::string& binary, const std::filesystem::path& directory,
                                 const std::vector<std::string>& environment)
    : socket_("rd-bench-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_started)) {
  std::string command = "exec env TERM=xterm-256color";
  for (const std::string& variable : environment) command += " " + shell_quoted(variable);
  command += " " + shell_quoted(binary);
  int status = -1;
  output_of(tmux() + " new-session -d -s rd -x 80 -y 24 -c " + shell_quoted(directory.string()) + " " +
                shell_quoted(command),
            &status);
  started_ = status == 0;
}

TerminalSession::~TerminalSession() { output_of(tmux() + " kill-server 2>/dev/null"); }

std::string TerminalSession::tmux() const { return "tmux -f /dev/null -L " + shell_quoted(socket_); }

void TerminalSession::type(const std::string& keys) {
  std::string command = tmux();
  bool first = true;
  auto send = [&](const std::string& arguments) {
    command += (first ? " " : " \\; ") + std::string("send-keys -t rd ") + arguments;
    first = false;
  };
  std::string text;
  auto flush_text = [&] {
    if (!text.empty()) send("-l " + shell_quoted(text));
    text.clear();
  };
  for (size_t at = 0; at < keys.size(); ++at) {
    if (keys[at] == '{') {
      const size_t end = keys.find('}', at);
      if (end != std::string::npos) {
        const auto name = key_names().find(keys.substr(at + 1, end - at - 1));
        if (name != key_names().end()) {
          flush_text();
          send(name->second);
          at = end;
          continue;
        }
      }
    }
    text += keys[at];
  }
  flush_text();
  if (!first) output_of(command);
}

std::string TerminalSession::screen() const { return output_of(tmux() + " capture-pane -p -t rd"); }

bool TerminalSession::wait_for(const std::function<bool(const std::string&)>& shows,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (shows(screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool TerminalSession::wait_for_end(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = -1;
    output_of(tmux() + " has-session -t rd 2>/dev/null", &status);
    if (status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool TerminalSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

bool shows_main_menu(const std::string& screen) {
  return screen.find("ROSTER DESK") != std::string::npos &&
         screen.find("Enter selection:") != std::string::npos;
}

}  // namespace rd
