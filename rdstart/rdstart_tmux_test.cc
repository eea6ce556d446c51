// Runs the real rdstart executable on a real terminal: a detached tmux session of a chosen size, whose
// screen the test reads back with capture-pane. Covers what the scripted terminal cannot: curses
// taking and giving back the terminal, key sequences from a terminal, the size check, and the installed
// program finding its help file.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/file_system.h"
#include "host/host_file_system.h"
#include "rdstart/install_test_util.h"
#include "repair/list_check.h"
#include "storage/list_change.h"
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

// Files the session's shell writes in the session's own directory: the terminal modes (stty -g) before
// rdstart starts and after it ends, and rdstart's process number.
constexpr char kModesBefore[] = ".stty-before";
constexpr char kModesAfter[] = ".stty-after";
constexpr char kProcessNumber[] = ".rdstart-pid";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// rdstart in a detached tmux session of its own server (a socket of its own, so that tests never share
// a server), started in an empty directory. After rdstart ends the session prints its exit status and
// runs a plain shell, which shows whether the terminal was given back in a usable state. The session's
// shell traps SIGINT so that Ctrl-C ends only rdstart (the trap is not inherited by rdstart).
class RdstartSession {
 public:
  /// `prepare` puts files into the directory before rdstart starts there; `terminal_type`, when given,
  /// is rdstart's TERM; `shared`, when given, is the directory rdstart starts in instead of an empty
  /// one of its own, which other sessions may start in too.
  RdstartSession(const std::string& binary, int columns, int rows,
                 const std::function<void(const std::filesystem::path&)>& prepare = {},
                 const std::string& terminal_type = "", const std::filesystem::path& shared = {})
      : socket_("rdstart-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_started_)) {
    const std::filesystem::path start_in = shared.empty() ? directory_.path() : shared;
    if (prepare) prepare(start_in);
    // The session's own files stay in its own directory, whichever directory rdstart starts in.
    auto own = [this](const char* file) { return shell_quote((directory_.path() / file).string()); };
    // The inner shell writes its own number and becomes rdstart, which so keeps that number.
    std::string start = "echo $$ >" + own(kProcessNumber) + "; exec " +
                        (terminal_type.empty() ? "" : "env TERM=" + shell_quote(terminal_type) + " ") +
                        shell_quote(binary);
    std::string command = "trap : INT; stty -g >" + own(kModesBefore) + "; sh -c " + shell_quote(start) +
                          "; echo EXIT=$?; stty -g >" + own(kModesAfter) + "; exec sh";
    int status = -1;
    run(tmux() + " new-session -d -s rd -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
            " -c " + shell_quote(start_in.string()) + " " + shell_quote(command),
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
  /// Text pasted as a terminal pastes it: bracketed when rdstart asked for bracketed paste.
  void paste(const std::string& text) {
    run(tmux() + " set-buffer -b rd-paste " + shell_quote(text) + " && " + tmux() +
        " paste-buffer -p -d -b rd-paste -t rd");
  }
  /// Sends the signal `signal_number` to rdstart.
  void signal(int signal_number) {
    const std::string number = file_text(directory_.path() / kProcessNumber);
    const long process = std::strtol(number.c_str(), nullptr, 10);
    if (process > 1) ::kill(static_cast<pid_t>(process), signal_number);
  }
  /// The terminal modes before rdstart started and after it ended; both empty until then.
  std::string modes_before() const { return file_text(directory_.path() / kModesBefore); }
  std::string modes_after() const { return file_text(directory_.path() / kModesAfter); }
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

  // Ends rdstart with EN at the menu (`typed` there, then RETURN) and checks that it cleared its screen,
  // ended with status 0 and left a usable terminal.
  void end_and_check_terminal_given_back(RdstartSession& session, const std::string& typed = "EN") {
    std::string screen;
    if (!typed.empty()) session.type(typed);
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

  // After a run that ended by signal `signal_number`: the shell reports the signal, the terminal modes
  // are those the shell had before, Roster Desk's screen is gone and the shell reads a command.
  void check_ended_by_signal(RdstartSession& session, int signal_number) {
    std::string screen;
    ASSERT_TRUE(
        session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
        << screen;
    EXPECT_NE(screen.find("EXIT=" + std::to_string(128 + signal_number)), std::string::npos) << screen;
    ASSERT_TRUE(session.wait_for([&](const std::string&) { return !session.modes_after().empty(); }, screen));
    EXPECT_FALSE(session.modes_before().empty());
    EXPECT_EQ(session.modes_after(), session.modes_before()) << "stty -g before and after differ";
    EXPECT_EQ(screen.find("Enter selection:"), std::string::npos) << screen;
    check_shell_reads_a_command(session);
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

// Ctrl-\ is SIGQUIT, which ends the run as Ctrl-C does and must give the terminal back as well.
TEST_F(RdstartTmuxTest, QuitKeyGivesTheTerminalBack) {
  RdstartSession session(binary_, 80, 24);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.keys({"C-\\"});
  check_ended_by_signal(session, SIGQUIT);
}

// Every signal that ends the run gives the terminal back first, whoever sends it.
class SignalTest : public RdstartTmuxTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, GivesTheTerminalBackBeforeTheRunEnds) {
  RdstartSession session(binary_, 80, 24);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.signal(GetParam());
  check_ended_by_signal(session, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                           SIGABRT, SIGXCPU, SIGRTMIN),
                         [](const ::testing::TestParamInfo<int>& info) {
                           const char* name = sigabbrev_np(info.param);
                           return name != nullptr ? std::string(name) : "Signal" + std::to_string(info.param);
                         });

// A terminal refused at start (one that cannot place the cursor, or of a type this computer does not
// know) is refused after curses has looked at it: the shell gets its modes back, echo and line editing.
class RefusedTerminalTest : public RdstartTmuxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedTerminalTest, GivesTheShellItsModesBack) {
  RdstartSession session(binary_, 80, 24, {}, GetParam());
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(
      session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
      << screen;
  // (A sanitized build may end the unknown type otherwise: curses keeps what it set aside for the type.)
  EXPECT_NE(joined_lines(screen).find("cannot use a terminal of type"), std::string::npos) << screen;
  ASSERT_TRUE(session.wait_for([&](const std::string&) { return !session.modes_after().empty(); }, screen));
  EXPECT_EQ(session.modes_after(), session.modes_before()) << "stty -g before and after differ";
  check_shell_reads_a_command(session);
}

INSTANTIATE_TEST_SUITE_P(Types, RefusedTerminalTest, ::testing::Values("dumb", "no-such-terminal"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'd' ? "Dumb" : "Unknown");
                         });

// A signal that ends Roster Desk while Combine Files copies (a closed window, Ctrl-C, kill) stops the copy
// at its next write: the change is rolled back, the To File as before it with its indexes sound, and the
// run ends within a few seconds rather than after the whole copy.
class CombineSignalTest : public RdstartTmuxTest, public ::testing::WithParamInterface<int> {};

TEST_P(CombineSignalTest, RollsTheCopyBackAndEndsTheRunAtOnce) {
  constexpr int kRecords = 32000;  // a copy long enough to be held still in its middle
  TemporaryDirectory shared;
  DriveMap drives(shared.path());
  HostFileSystem files(drives);
  ListSpec add_spec;
  add_spec.name = "ADD";
  add_spec.reserved = kRecords;
  TestList add(files, add_spec);
  add.create();
  add.add_many_without_keys(kRecords, 1, [](int n) {
    return std::vector<std::string>{"Name" + std::to_string(n), "First", "City" + std::to_string(n % 97)};
  });
  ListSpec to_spec;
  to_spec.reserved = kRecords;
  to_spec.index_items = {1, 2, 3};
  TestList(files, to_spec).create();
  auto to_file = [&] {
    std::map<std::string, std::string> bytes;
    for (const char* ext : {".QSB", ".DAT", ".KY1", ".KY2", ".KY3"}) {
      std::ifstream in(shared.path() / (std::string("MEMBERS") + ext), std::ios::binary);
      bytes[ext] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
  };
  const auto before = to_file();
  {
    RdstartSession session(binary_, 80, 24, {}, "", shared.path());
    ASSERT_TRUE(session.started());
    std::string screen;
    ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
    for (const char* typed : {"CF", "ADD", "MEMBERS", "1", "2", "3", "Y"}) {
      session.type(typed);
      session.keys({"Enter"});
    }
    ASSERT_TRUE(
        session.wait_for([](const std::string& s) { return s.find("Copying") != std::string::npos; }, screen))
        << screen;
    // The copy is held still where it is, the signal sent, and the copy let go once it has run past the
    // moment a short change is left to finish: however fast the machine copies, the signal comes in the
    // middle of the change.
    session.signal(SIGSTOP);
    const auto signalled = std::chrono::steady_clock::now();
    session.signal(GetParam());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    session.signal(SIGCONT);
    ASSERT_TRUE(
        session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
        << screen;
    const auto waited = std::chrono::steady_clock::now() - signalled;
    EXPECT_LT(waited, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    EXPECT_NE(screen.find("EXIT=" + std::to_string(128 + GetParam())), std::string::npos) << screen;
  }
  // The next user of the list (here rdtool's way in) undoes a change cut short, then finds it sound.
  JournaledFileSystem journaled(files);
  settle_list_journal(journaled, "MEMBERS");
  const ListCheck checked = check_list(journaled, "MEMBERS");
  EXPECT_EQ(checked.outcome, CheckOutcome::kClean) << checked.faults.size() << " faults";
  EXPECT_EQ(checked.records_in_use, 0) << "the copy rolled back";
  EXPECT_TRUE(to_file() == before) << "the To File byte for byte as before the copy";
}

INSTANTIATE_TEST_SUITE_P(Signals, CombineSignalTest, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A paste longer than the selection field gives the field its first two characters and nothing more:
// with bracketed paste (a terminal type that has it) even a line end inside the paste does not finish
// the selection; without it (tmux's default type) the paste arrives as plain characters.
struct PasteCase {
  const char* terminal_type;
  const char* pasted;
};

class PasteTest : public RdstartTmuxTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, IsTakenUpToTheFieldsLength) {
  RdstartSession session(binary_, 80, 24, {}, GetParam().terminal_type);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.paste(GetParam().pasted);
  ASSERT_TRUE(session.wait_for(
      [](const std::string& s) { return s.find("Enter selection: EN") != std::string::npos; }, screen))
      << screen;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  screen = session.screen();
  EXPECT_TRUE(shows_menu(screen)) << "nothing of the paste acted as RETURN\n" << screen;
  EXPECT_NE(screen.find("Enter selection: EN"), std::string::npos) << screen;
  end_and_check_terminal_given_back(session, /*typed=*/"");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PasteTest,
                         ::testing::Values(PasteCase{"tmux-256color", "ENDF\nUF"},  // bracketed
                                           PasteCase{"", "ENDFUF"}));               // plain

// At "Delete (Y/N)?" Y typed, then N, then RETURN: the record is kept, the N typed last being the
// answer. Typed as two keys, or in one burst that a terminal without bracketed paste sends as one paste.
class OneCharacterTwiceTest : public RdstartTmuxTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OneCharacterTwiceTest, TheLastAnswerTypedIsTaken) {
  const bool in_one_burst = GetParam();
  TemporaryDirectory shared;
  DriveMap drives(shared.path());
  HostFileSystem files(drives);
  TestList list(files, ListSpec{});
  list.create();
  list.add({"Smith", "Ann", "Leeds"});
  list.add({"Brown", "Bob", "York"});
  {
    RdstartSession session(binary_, 80, 24, {}, "", shared.path());
    ASSERT_TRUE(session.started());
    std::string screen;
    ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
    for (const char* typed : {"SF", "MEMBERS", "UF"}) {
      session.type(typed);
      session.keys({"Enter"});
    }
    ASSERT_TRUE(session.wait_for([](const std::string& s) { return has_line(s, "Last name:"); }, screen))
        << screen;
    session.type("Smith");
    session.keys({"Enter"});
    ASSERT_TRUE(session.wait_for(
        [](const std::string& s) { return s.find("(D=Delete") != std::string::npos; }, screen))
        << screen;
    session.type("D");
    session.keys({"Enter"});
    auto asked_with = [](const char* answer) {
      return [answer](const std::string& s) { return has_line(s, std::string("Delete (Y/N)? ") + answer); };
    };
    ASSERT_TRUE(session.wait_for(asked_with("N"), screen)) << screen;
    if (in_one_burst) {
      session.type("YN");
    } else {
      session.type("Y");
      ASSERT_TRUE(session.wait_for(asked_with("Y"), screen)) << screen;
      session.type("N");
    }
    ASSERT_TRUE(session.wait_for(asked_with("N"), screen)) << screen;
    session.keys({"Enter"});
    ASSERT_TRUE(session.wait_for(
        [](const std::string& s) {
          return s.find("Delete (Y/N)?") == std::string::npos && s.find("(D=Delete") != std::string::npos;
        },
        screen))
        << "the record is shown again\n"
        << screen;
    session.keys({"Escape"});
    ASSERT_TRUE(session.wait_for([](const std::string& s) { return has_line(s, "Last name:"); }, screen))
        << screen;
    session.keys({"Escape"});
    ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
    end_and_check_terminal_given_back(session);
  }
  list.open_definition();
  EXPECT_EQ(list.header()[3], 2) << "both records kept";
  EXPECT_EQ(list.entries(1).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Typed, OneCharacterTwiceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InOneBurst") : std::string("AsTwoKeys");
                         });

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
      "Enlarge the window to go on, or press ESC to end Roster Desk: the terminal is given back, and all "
      "you accepted or saved is kept.";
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

// ESC at the size message ends the run as End does: status 0, the terminal as the shell had it.
TEST_F(RdstartTmuxTest, EscAtTheSizeMessageEndsTheRunCleanly) {
  RdstartSession session(binary_, 60, 20);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(
      [](const std::string& s) { return joined_lines(s).find("press ESC to end") != std::string::npos; },
      screen))
      << screen;
  session.keys({"Escape"});
  ASSERT_TRUE(
      session.wait_for([](const std::string& s) { return s.find("EXIT=") != std::string::npos; }, screen))
      << screen;
  EXPECT_TRUE(has_line(screen, "EXIT=0")) << screen;
  EXPECT_EQ(screen.find("needs a terminal"), std::string::npos) << screen;
  ASSERT_TRUE(session.wait_for([&](const std::string&) { return !session.modes_after().empty(); }, screen));
  EXPECT_EQ(session.modes_after(), session.modes_before());
  check_shell_reads_a_command(session);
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

// Two users, one directory: two rdstart processes on two terminals. While the first has the list
// current the second is refused it on the prompt's row; once the first has ended, the second gets it.
TEST_F(RdstartTmuxTest, ASecondUserIsRefusedTheListTheFirstHasCurrent) {
  TemporaryDirectory shared;
  {
    DriveMap drives(shared.path());
    HostFileSystem files(drives);
    TestList(files, ListSpec{}).create();
  }
  RdstartSession first(binary_, 80, 24, {}, "", shared.path());
  RdstartSession second(binary_, 80, 24, {}, "", shared.path());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(second.started());
  std::string screen;
  ASSERT_TRUE(first.wait_for(shows_menu, screen)) << screen;
  ASSERT_TRUE(second.wait_for(shows_menu, screen)) << screen;
  auto select_members = [](RdstartSession& session) {
    session.type("SF");
    session.keys({"Enter"});
    session.type("MEMBERS");
    session.keys({"Enter"});
  };
  auto members_current = [](const std::string& s) {
    return s.find("Current file: MEMBERS") != std::string::npos && shows_menu(s);
  };

  select_members(first);
  ASSERT_TRUE(first.wait_for(members_current, screen)) << screen;
  select_members(second);
  ASSERT_TRUE(second.wait_for(
      [](const std::string& s) {
        return s.find("List in use by another user - Press RETURN") != std::string::npos;
      },
      screen))
      << screen;
  EXPECT_NE(screen.find("Current File: MEMBERS"), std::string::npos) << "on the prompt's row\n" << screen;

  end_and_check_terminal_given_back(first);
  second.keys({"Enter"});
  ASSERT_TRUE(second.wait_for([](const std::string& s) { return s.find("List in use") == std::string::npos; },
                              screen))
      << screen;
  second.type("MEMBERS");
  second.keys({"Enter"});
  ASSERT_TRUE(second.wait_for(members_current, screen)) << screen;
  end_and_check_terminal_given_back(second);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(shared.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.QSB"}))
      << "no lock file is left behind";
}

// Combine Files of 400 records on a real terminal, its progress drawn now and then and each drawing only
// the cells that changed: the menu it ends on stands alone, nothing of the copy's screens left on it.
TEST_F(RdstartTmuxTest, CombineEndsOnTheMenuWithNothingOfTheCopyLeft) {
  RdstartSession session(binary_, 80, 24, [](const std::filesystem::path& directory) {
    DriveMap drives(directory);
    HostFileSystem files(drives);
    ListSpec to;
    to.reserved = 400;
    TestList(files, to).create();
    ListSpec add;
    add.name = "ADD";
    add.reserved = 400;
    TestList list(files, add);
    list.create();
    for (int i = 0; i < 400; ++i) list.add({"Name" + std::to_string(i), "First", "City"});
  });
  ASSERT_TRUE(session.started());
  std::string menu;
  ASSERT_TRUE(session.wait_for(shows_menu, menu)) << menu;
  session.type("CF");
  session.keys({"Enter"});
  session.type("ADD");
  session.keys({"Enter"});
  session.type("MEMBERS");
  session.keys({"Enter"});
  std::string screen;
  ASSERT_TRUE(session.wait_for(
      [](const std::string& s) { return s.find("Corresponds") != std::string::npos; }, screen))
      << screen;
  for (const char* item : {"1", "2", "3"}) {
    session.type(item);
    session.keys({"Enter"});
  }
  ASSERT_TRUE(
      session.wait_for([](const std::string& s) { return s.find("Accept") != std::string::npos; }, screen))
      << screen;
  session.type("Y");
  session.keys({"Enter"});
  const std::string current = "Current file: MEMBERS";
  ASSERT_TRUE(
      session.wait_for([&](const std::string& s) { return s.find(current) != std::string::npos; }, screen))
      << screen;
  // The menu as at the start, with the current-file line below it.
  std::string expected = menu;
  const size_t line = screen.find(current);
  const size_t begins = screen.rfind('\n', line) + 1;
  const size_t ends = screen.find('\n', line);
  const size_t at = begins;
  expected.replace(at, expected.find('\n', at) - at, screen.substr(begins, ends - begins));
  EXPECT_EQ(screen, expected);
  EXPECT_TRUE(has_line(screen, "         Current file: MEMBERS         400 Records used     0 Remaining"))
      << screen;
  end_and_check_terminal_given_back(session);
}

// The installed rdstart, started where there is no RD.HLP, shows the help file installed with it.
TEST_F(RdstartTmuxTest, InstalledProgramShowsTheInstalledHelpFile) {
  TemporaryDirectory prefix;
  const InstalledTree tree = install_build(std::filesystem::canonical(prefix.path()) / "usr");
  ASSERT_TRUE(tree.installed) << tree.log;
  RdstartSession session((tree.bin() / "rdstart").string(), 80, 24);
  ASSERT_TRUE(session.started());
  std::string screen;
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  session.type("?");
  session.keys({"Enter"});
  ASSERT_TRUE(session.wait_for(
      [](const std::string& s) { return s.find("ROSTER DESK - HELP") != std::string::npos; }, screen))
      << screen;
  EXPECT_EQ(screen.find("not found on program disk"), std::string::npos) << screen;
  session.keys({"Escape"});
  ASSERT_TRUE(session.wait_for(shows_menu, screen)) << screen;
  end_and_check_terminal_given_back(session);
}

}  // namespace
}  // namespace rd
