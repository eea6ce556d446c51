#include "frame/work_file_lock.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/host_file_system.h"
#include "testing/locking_child.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

using std::chrono::milliseconds;

// A keyboard whose polls the test counts, and that does what the test says at one of them: the other
// run lets go of the work files, or is killed, while this one waits.
class PollingTerminal : public ScriptedTerminal {
 public:
  std::optional<KeyStroke> poll_key() override {
    ++polls;
    if (polls == act_at && act) act();
    return ScriptedTerminal::poll_key();
  }
  int polls = 0;
  int act_at = 0;
  std::function<void()> act;
};

class WorkFileLockTest : public ::testing::Test {
 protected:
  WorkFileLockTest() : drives_(temp_.path()), files_(drives_), screen_(terminal_) {
    terminal_.set_poll_sees_script(true);
  }
  std::optional<WorkFileLock> take() { return WorkFileLock::take(files_, screen_, milliseconds(1)); }
  std::string row_24() const { return screen_.screen().row_text(24); }
  // Whether another run could take the lock of the work files now.
  bool free_for_another() { return LockingChild(files_, WorkFileLock::kLockName).holds(); }

  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem files_;
  PollingTerminal terminal_;
  ScreenDriver screen_;
};

TEST_F(WorkFileLockTest, FreeWorkFilesAreTakenAtOnceWithoutAWord) {
  std::optional<WorkFileLock> lock = take();
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(terminal_.polls, 0);
  EXPECT_EQ(terminal_.bells(), 0);
  EXPECT_EQ(row_24(), std::string(80, ' '));
  EXPECT_FALSE(free_for_another());
  lock.reset();
  EXPECT_TRUE(free_for_another());
}

// What the other run does while this one waits, at the third look at the keyboard.
struct OtherRunCase {
  const char* why;
  bool killed;
};

class WaitTest : public WorkFileLockTest, public ::testing::WithParamInterface<OtherRunCase> {};

TEST_P(WaitTest, WaitsWithTheMessageUntilTheOtherRunIsDone) {
  LockingChild other(files_, WorkFileLock::kLockName);
  ASSERT_TRUE(other.holds());
  std::string row_while_waiting;
  terminal_.act_at = 3;
  terminal_.act = [&] {
    row_while_waiting = row_24();
    EXPECT_TRUE(GetParam().killed ? other.kill() : other.let_go());
  };
  terminal_.type("{RET}x");  // keys other than ESC do not end the wait
  std::optional<WorkFileLock> lock = take();
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(row_while_waiting.substr(0, 63),
            "Sort work files in use by another report - waiting, ESC to stop");
  EXPECT_EQ(terminal_.bells(), 1);
  EXPECT_EQ(row_24(), std::string(80, ' ')) << "erased when the wait ends";
  EXPECT_EQ(terminal_.keys_left(), 0u);
  EXPECT_FALSE(free_for_another());
}

INSTANTIATE_TEST_SUITE_P(OtherRuns, WaitTest,
                         ::testing::Values(OtherRunCase{"it ends", false},
                                           OtherRunCase{"it is killed", true}),
                         [](const auto& info) { return info.param.killed ? "Killed" : "Ends"; });

TEST_F(WorkFileLockTest, EscapeGivesUpAndLeavesTheOtherRunAlone) {
  LockingChild other(files_, WorkFileLock::kLockName);
  ASSERT_TRUE(other.holds());
  terminal_.act_at = 5;
  terminal_.act = [&] { terminal_.type("{ESC}"); };
  EXPECT_FALSE(take().has_value());
  EXPECT_EQ(row_24(), std::string(80, ' '));
  EXPECT_EQ(terminal_.polls, 5) << "ESC is taken at the look that finds it";
  ASSERT_TRUE(other.let_go()) << "the other run still held the lock";
}

TEST_F(WorkFileLockTest, TheLockIsOfOneNameOnly) {
  std::optional<WorkFileLock> lock = take();
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(LockingChild(files_, "QSSI").holds()) << "a list named QSSI is another name";
  EXPECT_TRUE(LockingChild(files_, "QSSO.$$$").holds()) << "only the one name stands for both files";
}

}  // namespace
}  // namespace rd
