// A change accepted in Update File is on disk before the next prompt: a process killed with SIGKILL at
// that prompt leaves the list exactly as accepted.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/program_runner.h"
#include "rdstart/program_catalog.h"
#include "testing/captured_printer.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// The keyboard of the process to be killed: when the script has run out, it tells the test through a
// pipe and waits to be killed, so the process dies at the prompt with everything it holds open.
class SignallingTerminal : public ScriptedTerminal {
 public:
  explicit SignallingTerminal(int fd) : fd_(fd) {}
  KeyStroke wait_key() override {
    if (keys_left() == 0) {
      const char ready = 'R';
      ssize_t ignored = ::write(fd_, &ready, 1);
      (void)ignored;
      while (true) ::pause();
    }
    return ScriptedTerminal::wait_key();
  }

 private:
  int fd_;
};

// Runs the system on drive C of `system` in a child process with `keys`, and kills the child with
// SIGKILL once it waits for a key past the script. Gives whether the child got that far.
bool run_and_kill(SystemHarness& system, const std::string& keys) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    DriveMap drives(system.drive_c());
    HostFileSystem files(drives);
    FakeDiskServices disk(drives);
    BTreeKeyedAccess keyed_access(files);
    SignallingTerminal terminal(ready[1]);
    terminal.type(keys);
    ScreenDriver screen(terminal);
    CapturedPrinter printer;
    Resident resident{screen, keyed_access, disk, files, terminal, &printer};
    HandoverBlock block;
    run_system(make_program, block, resident);
    ::_exit(3);  // the run ended before the script did
  }
  ::close(ready[1]);
  char got = 0;
  ssize_t n;
  do {
    n = ::read(ready[0], &got, 1);
  } while (n < 0 && errno == EINTR);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return n == 1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class KilledUpdateTest : public ::testing::Test {
 protected:
  KilledUpdateTest() : list(system.files(), spec()) {
    list.create();
    list.add({"Smith", "Ann", "Leeds"});
    list.add({"Brown", "Bob", "York"});
  }
  static ListSpec spec() {
    ListSpec s;
    s.index_items = {1, 3, 2};
    return s;
  }

  SystemHarness system;
  TestList list;
};

TEST_F(KilledUpdateTest, AnAcceptedAdditionSurvives) {
  ASSERT_TRUE(run_and_kill(system, "UF{RET}MEMBERS{RET}{RET}Zed{RET}Y{RET}{RET}{RET}Kim{RET}Ayr{RET}Y{RET}"));
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(list.record(5).link, -1);
  EXPECT_EQ(list.values(5), (std::vector<std::string>{"Zed", "Kim", "Ayr"}));
  EXPECT_EQ(list.entries(1),
            (std::vector<IndexEntryRead>{
                {list.key(1, "Brown"), 4}, {list.key(1, "Smith"), 3}, {list.key(1, "Zed"), 5}}));
  EXPECT_EQ(list.entries(2),
            (std::vector<IndexEntryRead>{
                {list.key(2, "Ayr"), 5}, {list.key(2, "Leeds"), 3}, {list.key(2, "York"), 4}}));
  EXPECT_EQ(list.entries(3), (std::vector<IndexEntryRead>{
                                 {list.key(3, "Ann"), 3}, {list.key(3, "Bob"), 4}, {list.key(3, "Kim"), 5}}));

  // The next start finds it by its key.
  system.type("UF{RET}MEMBERS{RET}{RET}Zed{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(10), "City......: Ayr");
}

TEST_F(KilledUpdateTest, AnAcceptedDeletionSurvives) {
  ASSERT_TRUE(run_and_kill(system, "UF{RET}MEMBERS{RET}{RET}Brown{RET}D{RET}Y{RET}"));
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 4, 4, 1}));
  EXPECT_EQ(list.record(4).link, 0);
  EXPECT_EQ(list.entries(1), (std::vector<IndexEntryRead>{{list.key(1, "Smith"), 3}}));
  EXPECT_EQ(list.entries(2), (std::vector<IndexEntryRead>{{list.key(2, "Leeds"), 3}}));
  EXPECT_EQ(list.entries(3), (std::vector<IndexEntryRead>{{list.key(3, "Ann"), 3}}));

  system.type("UF{RET}MEMBERS{RET}{RET}Brown{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.screen_shows("Not found! Add (Y/N)?"));
}

}  // namespace
}  // namespace rd
