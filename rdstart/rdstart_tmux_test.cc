// Runs the real rdstart executable on a real terminal: a detached tmux session of a chosen size, whose
// screen the test reads back with capture-pane. Covers what the scripted terminal cannot: curses
// taking and giving back the terminal, key sequences from a terminal, and the size check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "host/drive_map.h"
#include "host/file_system.h"
#include "host/host_file_system.h"
#include "testing/temporary_directory.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// Longest wait for the screen to reach an expected state; the usual wait is well under a second.
constexpr auto kScreenTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns what it wrote on standard output.
std::string run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

bool tmux_available() {
  int status = -1;
  run("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

// The screen text with each line's trailing blanks removed and the lines joined by single blanks, so
// that a message wrapped over several lines can be searched for as one text.
std::string joined_lines(const std::string& screen) {
  std::string joined;
  size_t at = 0;
  while (at < screen.size()) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
    at = end + 1;
  }
  return joined;
}

bool has_line(const std::string& screen, const std::string& wanted) {
  size_t at = 0;
  while (at <= screen.size()) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line == wanted) return true;
    at = end + 1;
  }
  return false;
}

bool shows_menu(const std::string& screen) {
  return screen.find("ROSTER DESK") != std::string::npos &&
         screen.find("Enter selection:") != std::string::npos;
}

// rdstart in a detached tmux session of its own server (a socket of its own, so that tests never share
// a server), started in an empty directory. After rdstart ends the session prints its exit status and
// runs a plain shell, which shows whether the terminal was given back in a usable state. The session's
// shell traps SIGINT so that Ctrl-C ends only rdstart (the trap is not inherited by rdstart).
class RdstartSession {
 public:
  /// `prepare` puts files into the directory before rdstart starts there.
  RdstartSession(const std::string& binary, int columns, int rows,
                 const std::function<void(const std::filesystem::path&)>& prepare = {})
      : socket_("rdstart-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_started_)) {
    if (prepare) prepare(directory_.path());
    std::string command = "trap : INT; " + shell_quote(binary) + "; echo EXIT=$?; exec sh";
    int status = -1;
    run(tmux() + " new-session -d -s rd -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
            " -c " + shell_quote(directory_.path().string()) + " " + shell_quote(command),
        &status);
    started_ = status == 0;
  }
  ~RdstartSession() { run(tmux() + " kill-server 2>/dev/null"); }

  bool started() const { return started_; }
  std::string screen() const { return run(tmux() + " capture-pane -p -t rd"); }

  /// Keys by tmux's key names ("Enter", "Escape").
  void keys(std::initializer_list<std::string> names) {
    std::string command = tmux() + " send-keys -t rd";
    for (const std::string& name : names) command += " " + shell_quote(name);
    run(command);
  }
  /// Text typed as it is.
  void type(const std::string& text) { run(tmux() + " send-keys -t rd -l " + shell_quote(text)); }
  void resize(int columns, int rows) {
    run(tmux() + " resize-window -t rd -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  /// Polls the screen until `reached` holds or the time is up; the screen last read goes to `last`.
  bool wait_for(const std::function<bool(const std::string&)>& reached, std::string& last) const {
    auto give_up = std::chrono::steady_clock::now() + kScreenTimeout;
    for (;;) {
      last = screen();
      if (reached(last)) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

 private:
  std::string tmux() const { return "env -u TMUX tmux -f /dev/null -L " + socket_; }

  static inline int sessions_started_ = 0;
  TemporaryDirectory directory_;
  std::string socket_;
  bool started_ = false;
};

class RdstartTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const char* binary = std::getenv("RDSTART_BINARY");
    if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "RDSTART_BINARY is not set (CTest sets it)";
    binary_ = binary;
  }

  // Ends rdstart with EN at the menu and checks that it cleared its screen, ended with status 0 and left
  // a usable terminal.
  void end_and_check_terminal_given_back(RdstartSession& session) {
    std::string screen;
    session.type("EN");
    session.keys({"Enter"});
    ASSERT_TRUE(
        session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
        << screen;
    EXPECT_TRUE(has_line(screen, "EXIT=0")) << screen;
    EXPECT_EQ(screen.find("ROSTER DESK"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Enter selection:"), std::string::npos) << screen;
    check_shell_reads_a_command(session);
  }

  void check_shell_reads_a_command(RdstartSession& session) {
    std::string screen;
    session.type("echo ok-$((1+1))");
    session.keys({"Enter"});
    EXPECT_TRUE(session.wait_for([](const std::string& s) { return has_line(s, "ok-2"); }, screen)) << screen;
    // The typed command itself is on the screen only when the terminal echoes again.
    EXPECT_NE(screen.find("echo ok-$((1+1))"), std::string::npos) << screen;
  }

  std::string binary_;
};

// Ctrl-C ends the run by SIGINT; the terminal must still be given back.
TEST_F(RdstartTmuxTest, InterruptGivesTheTerminalBack) {
  RdstartSession session(binary_, 80, 24);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.keys({"C-c"});
  ASSERT_TRUE(
      session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
      << screen;
  EXPECT_TRUE(has_line(screen, "EXIT=130")) << screen;  // 128 + SIGINT: the run ended by the signal
  check_shell_reads_a_command(session);
}

TEST_F(RdstartTmuxTest, MenuRefusesAWrongSelectionAndEndGivesTheTerminalBack) {
  RdstartSession session(binary_, 80, 24);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;

  session.type("XX");
  session.keys({"Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  screen = session.screen();
  EXPECT_TRUE(shows_menu(screen)) << screen;
  EXPECT_EQ(screen.find("EXIT="), std::string::npos) << screen;

  end_and_check_terminal_given_back(session);
}

TEST_F(RdstartTmuxTest, TooSmallTerminalAsksForALargerOneUntilResized) {
  RdstartSession session(binary_, 60, 20);
  ASSERT_TRUE(session.started());
  std::string screen;
  const std::string message =
      "Roster Desk needs a terminal of at least 80 columns by 24 rows (this one is 60 x 20). "
      "Please enlarge it.";
  ASSERT_TRUE(session.wait_for(
      [&](const std::string& s) { return joined_lines(s).find(message) != std::string::npos; }, screen))
      << screen;
  EXPECT_EQ(screen.find("Enter selection:"), std::string::npos) << screen;

  // Keys typed at the message are not passed on: this EN must not end the run.
  session.type("EN");
  session.keys({"Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  session.resize(80, 24);
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  EXPECT_EQ(screen.find("needs a terminal"), std::string::npos) << screen;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(session.screen().find("EXIT="), std::string::npos) << screen;

  end_and_check_terminal_given_back(session);
}

// A fatal error: the screen shows the number and the location; once the terminal is given back rdstart
// writes the error's detail to standard error, where it stays on the terminal after the run.
TEST_F(RdstartTmuxTest, FatalErrorDetailIsWrittenAfterTheTerminalIsGivenBack) {
  RdstartSession session(binary_, 80, 24, [](const std::filesystem::path& directory) {
    DriveMap drives(directory);
    HostFileSystem files(drives);
    ListSpec spec;
    spec.reserved = 5;  // capacity 7
    TestList(files, spec).create();
    std::fstream data(directory / "MEMBERS.DAT", std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(3);  // high_record, bytes 4-5: beyond the capacity
    data.put(9).put(0);
  });
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.type("SF");
  session.keys({"Enter"});
  session.type("MEMBERS");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for(
      [](const std::string& s) { return s.find("PRESS 'RETURN' TO END") != std::string::npos; }, screen))
      << screen;
  EXPECT_NE(screen.find("* * FATAL ERROR: 142"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("high_record"), std::string::npos) << "the screen shows no detail\n" << screen;

  session.keys({"Enter"});
  ASSERT_TRUE(
      session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
      << screen;
  EXPECT_TRUE(has_line(screen, "rdstart: error 142 at 1040: data header: high_record 9")) << screen;
  EXPECT_TRUE(has_line(screen, "EXIT=1")) << screen;
  EXPECT_EQ(screen.find("FATAL ERROR"), std::string::npos) << screen;
  check_shell_reads_a_command(session);
}

}  // namespace
}  // namespace rd
