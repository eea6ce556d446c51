// Two users, one list: a second process runs the whole system over the same drive C, as a second
// rdstart on another terminal in the same directory does. While one has a list current the other is
// refused it, so additions made in turn are all kept.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "frame/program_runner.h"
#include "rdstart/program_catalog.h"
#include "testing/captured_printer.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// The keyboard of the second process: when its keys have run out it sends its screen to the test and
// reads the next keys, a line from the test; the end of that pipe ends the process.
class RemoteTerminal : public ScriptedTerminal {
 public:
  RemoteTerminal(int keys_in, int screens_out) : keys_in_(keys_in), screens_out_(screens_out) {}
  KeyStroke wait_key() override {
    if (keys_left() == 0) {
      send('W', screen().dump());
      std::string keys;
      char c;
      while (true) {
        ssize_t n = ::read(keys_in_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(0);
        if (c == '\n') break;
        keys += c;
      }
      type(keys);
    }
    return ScriptedTerminal::wait_key();
  }
  // What the second process tells the test: 'W' (waiting for keys) or 'E' (its run ended), then its
  // screen, then a zero byte.
  void send(char what, const std::string& screen) {
    std::string message = what + screen + '\0';
    ssize_t ignored = ::write(screens_out_, message.data(), message.size());
    (void)ignored;
  }

 private:
  int keys_in_;
  int screens_out_;
};

class SecondUser {
 public:
  explicit SecondUser(const std::filesystem::path& drive_c) {
    int keys[2];
    int screens[2];
    if (::pipe(keys) != 0 || ::pipe(screens) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(keys[1]);
      ::close(screens[0]);
      DriveMap drives(drive_c);
      HostFileSystem files(drives);
      FakeDiskServices disk(drives);
      BTreeKeyedAccess keyed_access(files);
      RemoteTerminal terminal(keys[0], screens[1]);
      ScreenDriver screen(terminal);
      CapturedPrinter printer;
      Resident resident{screen, keyed_access, disk, files, terminal, &printer};
      HandoverBlock block;
      run_system(make_program, block, resident);
      terminal.send('E', terminal.screen().dump());
      ::_exit(0);
    }
    ::close(keys[0]);
    ::close(screens[1]);
    keys_ = keys[1];
    screens_ = screens[0];
    read_message();  // the first wait: the main menu
  }
  ~SecondUser() {
    ::close(keys_);
    ::close(screens_);
    int status;
    if (child_ > 0) ::waitpid(child_, &status, 0);
  }
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  /// Types `keys` (script notation) in the second process and waits until it has used them all: true
  /// when it then waits for more keys, false when its run has ended.
  bool type(const std::string& keys) {
    const std::string line = keys + "\n";
    if (::write(keys_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return read_message();
  }
  /// The second process's screen when it last waited or ended.
  const std::string& screen() const { return screen_; }
  bool shows(const std::string& text) const { return screen_.find(text) != std::string::npos; }

 private:
  bool read_message() {
    std::string message;
    char c;
    while (true) {
      ssize_t n = ::read(screens_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (c == '\0') break;
      message += c;
    }
    if (message.empty()) return false;
    screen_ = message.substr(1);
    return message[0] == 'W';
  }

  pid_t child_ = -1;
  int keys_ = -1;
  int screens_ = -1;
  std::string screen_;
};

// Keys that add a record to MEMBERS from the key prompt of Update File, index 1: the last name is the
// key typed, the first name and the city are typed on the record screen.
std::string addition(const std::string& last, const std::string& first, const std::string& city) {
  return last + "{RET}Y{RET}{RET}{RET}" + first + "{RET}" + city + "{RET}Y{RET}";
}

const std::string kUpdateMembers = "UF{RET}MEMBERS{RET}{RET}";
const std::string kInUse = "List in use by another user - Press RETURN";

class SecondUserTest : public ::testing::Test {
 protected:
  SecondUserTest() : list(system.files(), spec()) { list.create(); }
  // Three indexes: Update File asks for the index first.
  static ListSpec spec() {
    ListSpec s;
    s.index_items = {1, 3, 2};
    return s;
  }

  SystemHarness system;
  TestList list;
};

TEST_F(SecondUserTest, AdditionsMadeInTurnAreAllKept) {
  SecondUser other(system.drive_c());
  ASSERT_TRUE(
      other.type(kUpdateMembers + addition("Adams", "Ann", "Ayr") + addition("Baker", "Bob", "Bath")));

  // This process is refused the list while the other has it, and writes nothing.
  const int writes = system.files().calls(FaultyFileSystem::Call::kWrite);
  system.type("UF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.screen_shows(kInUse)) << system.screen().dump();
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite), writes);

  // The other ends Roster Desk; now this one adds, and the other is refused while it does.
  ASSERT_FALSE(other.type("{ESC}{ESC}EN{RET}")) << other.screen();
  system.type(kUpdateMembers + addition("Clark", "Cy", "Cork"));
  system.terminal().at_script_end([&] {
    SecondUser third(system.drive_c());
    EXPECT_TRUE(third.type("SF{RET}MEMBERS{RET}"));
    EXPECT_TRUE(third.shows(kInUse)) << third.screen();
    EXPECT_FALSE(third.type("{RET}{ESC}EN{RET}")) << "the third ends";
  });
  system.run_until_script_ends();

  EXPECT_EQ(list.header()[3], 3) << "records in use";
  EXPECT_EQ(list.entries(1),
            (std::vector<IndexEntryRead>{
                {list.key(1, "Adams"), 3}, {list.key(1, "Baker"), 4}, {list.key(1, "Clark"), 5}}));
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"Adams", "Ann", "Ayr"}));
  EXPECT_EQ(list.values(5), (std::vector<std::string>{"Clark", "Cy", "Cork"}));
}

TEST_F(SecondUserTest, TheListCurrentInAnotherProgramIsRefusedToo) {
  // The other has the list current and has passed on to Define Print Formats: the lock crossed the
  // hand-over with the list.
  SecondUser other(system.drive_c());
  ASSERT_TRUE(other.type("SF{RET}MEMBERS{RET}DP{RET}"));
  system.type("DF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.screen_shows("List in use by another user - press RETURN"));
}

TEST_F(SecondUserTest, AnotherListIsNotHeldBack) {
  ListSpec stock;
  stock.name = "STOCK";
  TestList(system.files(), stock).create();
  SecondUser other(system.drive_c());
  ASSERT_TRUE(other.type(kUpdateMembers));
  system.type("SF{RET}STOCK{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().current_file, "STOCK");
}

}  // namespace
}  // namespace rd
