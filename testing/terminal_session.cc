#include "testing/terminal_session.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs a shell command; its exit status.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  if (run(tmux() + " new-session -d -s rd -x 80 -y 24 -c " + shell_quoted(directory.string()) + " " +
          shell_quoted(command)) != 0) {
    return;
  }
  // The control client: one connection for every key typed and every screen read, so that neither
  // costs a process of its own. It takes no part in the window's size and is sent no output. It talks
  // over a socket, which (unlike a pipe) can be written without SIGPIPE once the client has gone.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  const std::string client = tmux() + " -C attach-session -t rd -f ignore-size,no-output";
  client_ = fork();
  if (client_ == 0) {
    dup2(ends[1], 0);
    dup2(ends[1], 1);
    close(ends[0]);
    close(ends[1]);
    execl("/bin/sh", "sh", "-c", client.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  commands_ = ends[0];
  replies_ = fdopen(dup(ends[0]), "r");
  started_ = client_ > 0 && replies_ != nullptr;
  if (started_) read_reply();  // the client's own attach-session
}

TerminalSession::~TerminalSession() {
  // The control client leaves when its commands end; the server, with the program, after it.
  if (commands_ >= 0) shutdown(commands_, SHUT_WR);
  if (client_ > 0) waitpid(client_, nullptr, 0);
  if (commands_ >= 0) close(commands_);
  if (replies_ != nullptr) fclose(replies_);
  run(tmux() + " kill-server 2>/dev/null");
}

std::string TerminalSession::tmux() const { return "tmux -f /dev/null -L " + shell_quoted(socket_); }

std::optional<std::string> TerminalSession::command(const std::string& line) {
  if (!started_) return std::nullopt;
  const std::string text = line + "\n";
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(commands_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      started_ = false;  // the client has gone: the session ended
      return std::nullopt;
    }
    sent += static_cast<size_t>(n);
  }
  return read_reply();
}

std::optional<std::string> TerminalSession::read_reply() {
  // The reply is the lines between %begin and %end (or %error); notifications around it are passed by.
  std::string reply;
  bool inside = false;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, replies_) != nullptr) {
    const std::string text = buffer;
    if (!inside) {
      inside = text.rfind("%begin ", 0) == 0;
      continue;
    }
    if (text.rfind("%end ", 0) == 0) return reply;
    if (text.rfind("%error ", 0) == 0) return std::nullopt;
    reply += text;
  }
  started_ = false;  // the client has gone: the session ended
  return std::nullopt;
}

void TerminalSession::type(const std::string& keys) {
  // Text goes as the hexadecimal codes of its bytes, which need no quoting; keys by their tmux names.
  // Each command of the line has a reply of its own.
  std::string line;
  int commands = 0;
  std::string hex;
  auto flush_text = [&] {
    if (hex.empty()) return;
    line += (line.empty() ? "" : " ; ") + std::string("send-keys -t rd -H") + hex;
    ++commands;
    hex.clear();
  };
  for (size_t at = 0; at < keys.size(); ++at) {
    if (keys[at] == '{') {
      const size_t end = keys.find('}', at);
      if (end != std::string::npos) {
        const auto name = key_names().find(keys.substr(at + 1, end - at - 1));
        if (name != key_names().end()) {
          flush_text();
          line += (line.empty() ? "" : " ; ") + std::string("send-keys -t rd ") + name->second;
          ++commands;
          at = end;
          continue;
        }
      }
    }
    char code[8];
    std::snprintf(code, sizeof code, " %02x", static_cast<unsigned char>(keys[at]));
    hex += code;
  }
  flush_text();
  if (commands == 0) return;
  command(line);
  for (int n = 1; n < commands; ++n) read_reply();
}

std::string TerminalSession::screen() { return command("capture-pane -p -t rd").value_or(""); }

bool TerminalSession::wait_for(const std::function<bool(const std::string&)>& shows,
                               std::chrono::milliseconds timeout) {
  // Read often at first, then less often, so that a short wait is timed closely and a long one does
  // not keep the terminal busy: at most 2 ms late.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::chrono::microseconds pause(100);
  while (std::chrono::steady_clock::now() < deadline && started_) {
    if (shows(screen())) return true;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 3 / 2, std::chrono::microseconds(2000));
  }
  return false;
}

bool TerminalSession::wait_for_end(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (run(tmux() + " has-session -t rd 2>/dev/null") != 0) return true;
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
