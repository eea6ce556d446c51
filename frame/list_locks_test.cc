// The locks of lists: ListLocks on its own, and the locks the running system holds as lists become
// current and stop being current, seen by another process that tries to take them.

#include "frame/list_locks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/program_runner.h"
#include "rdstart/program_catalog.h"
#include "testing/locking_child.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class ListLocksTest : public ::testing::Test {
 protected:
  SystemHarness system;
  // Declared after `system` because it keeps a reference to that harness's file system; members
  // are destroyed in reverse order, so the locks go first.
  ListLocks locks{system.files()};
};

TEST_F(ListLocksTest, EveryNameThatReachesAListIsThatList) {
  ASSERT_TRUE(locks.take("MEMBERS"));
  // This spelling and the next resolve to the key stored by the first take, so both succeed from
  // the map without a second file lock and the count stays at 1.
  EXPECT_TRUE(locks.take("C:MEMBERS"));
  EXPECT_TRUE(locks.take("members"));
  EXPECT_EQ(locks.count(), 1u);
  EXPECT_TRUE(locks.holds("c:members"));
  // A shorter name resolves to a different path: keys match whole, not by prefix.
  EXPECT_FALSE(locks.holds("MEMBER"));
}

TEST_F(ListLocksTest, AListAnotherProcessHoldsIsRefusedUntilItLetsGo) {
  LockingChild other(system.files(), "MEMBERS");
  ASSERT_TRUE(other.holds());
  EXPECT_FALSE(locks.take("MEMBERS"));
  // A refused take must leave no entry behind; otherwise a later take would find the key and
  // report success without holding the lock.
  EXPECT_FALSE(locks.holds("MEMBERS"));
  EXPECT_EQ(locks.count(), 0u);
  ASSERT_TRUE(other.let_go());
  EXPECT_TRUE(locks.take("MEMBERS"));
}

TEST_F(ListLocksTest, KeepOnlyGivesBackTheOthers) {
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(locks.take(name));
  // Three locks go in and one stays: "C:B" resolves to the key taken as "B", and the empty name is
  // skipped rather than resolved.
  locks.keep_only({"C:B", ""});
  EXPECT_EQ(locks.count(), 1u);
  // The count shows only the map, so a child process checks that the host really let go of A and
  // C, and below that B is still refused.
  for (const char* name : {"A", "C"}) EXPECT_TRUE(LockingChild(system.files(), name).holds()) << name;
  EXPECT_FALSE(LockingChild(system.files(), "B").holds());
  // With only an empty name the list of kept keys is empty, so the remaining entry matches nothing
  // and is erased.
  locks.keep_only({""});
  EXPECT_EQ(locks.count(), 0u);
  EXPECT_TRUE(LockingChild(system.files(), "B").holds());
}

// Keys typed from the start, and the lists whose locks the system holds at the prompt where the keys run
// out: another process is refused those and gets the others.
struct HeldCase {
  // Names the case in the test's name and in its printed form.
  const char* why;
  const char* keys;
  // Lists that must be refused to another process. A name need not have files: "NEW" is expected
  // here while Define File has only been given the name.
  std::vector<std::string> held;
  std::vector<std::string> free;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class ListsHeldTest : public ::testing::TestWithParam<HeldCase> {
 protected:
  // Both lists exist before any key is typed, so a case can select either one, and the unused one
  // can show that its lock was left alone.
  ListsHeldTest() {
    for (const char* name : {"MEMBERS", "OTHER"}) {
      ListSpec spec;
      spec.name = name;
      TestList(system.files(), spec).create();
    }
    system.disk().set_free_space('C', 354, 1024);  // room for Define File's new lists
  }
  SystemHarness system;
};

// For example, with MEMBERS selected and OTHER entered in Define File, both are refused; after the
// further answer 4, OTHER can be locked again while MEMBERS is still refused.
TEST_P(ListsHeldTest, AnotherProcessIsRefusedExactlyTheListsInUse) {
  const HeldCase& c = GetParam();
  bool probed = false;
  // The probes run inside the callback because the locks matter as they stand at the waiting
  // prompt, not after the run has ended.
  system.terminal().at_script_end([&] {
    probed = true;
    for (const std::string& name : c.held) {
      EXPECT_FALSE(LockingChild(system.files(), name).holds()) << name << " is held";
    }
    for (const std::string& name : c.free) {
      EXPECT_TRUE(LockingChild(system.files(), name).holds()) << name << " is free";
    }
  });
  system.type(c.keys);
  system.run_until_script_ends();
  // Without this check, a callback that was never called would let the case pass with no lock
  // tested.
  EXPECT_TRUE(probed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, ListsHeldTest, ::testing::Values(
    HeldCase{"the selected list", "SF{RET}MEMBERS{RET}", {"MEMBERS"}, {"OTHER"}},
    HeldCase{"across a hand-over", "SF{RET}MEMBERS{RET}DP{RET}", {"MEMBERS"}, {"OTHER"}},
    HeldCase{"another list selected", "SF{RET}MEMBERS{RET}SF{RET}OTHER{RET}", {"OTHER"}, {"MEMBERS"}},
    HeldCase{"the same list by its drive", "SF{RET}MEMBERS{RET}SF{RET}C:MEMBERS{RET}", {"MEMBERS"}, {"OTHER"}},
    HeldCase{"a list not found", "SF{RET}MEMBERS{RET}SF{RET}NONE{RET}{RET}", {"MEMBERS"}, {"NONE"}},
    HeldCase{"Define File on another list", "SF{RET}MEMBERS{RET}DF{RET}OTHER{RET}", {"MEMBERS", "OTHER"}, {}},
    HeldCase{"returned from Define File", "SF{RET}MEMBERS{RET}DF{RET}OTHER{RET}4{RET}", {"MEMBERS"}, {"OTHER"}},
    HeldCase{"a new list before its files", "DF{RET}NEW{RET}", {"NEW"}, {"MEMBERS"}},
    HeldCase{"a new name given up", "DF{RET}NEW{RET}{ESC}OTHER{RET}", {"OTHER"}, {"NEW"}},
    HeldCase{"the list deleted", "SF{RET}MEMBERS{RET}DF{RET}MEMBERS{RET}2{RET}Y{RET}", {}, {"MEMBERS", "OTHER"}},
    HeldCase{"the current list renamed", "SF{RET}MEMBERS{RET}DF{RET}MEMBERS{RET}1{RET}MOVED{RET}",
             {"MEMBERS", "MOVED"}, {"OTHER"}},
    HeldCase{"renamed and returned", "SF{RET}MEMBERS{RET}DF{RET}MEMBERS{RET}1{RET}MOVED{RET}4{RET}",
             {}, {"MEMBERS", "MOVED"}},
    HeldCase{"a rename frees the old name", "SF{RET}OTHER{RET}DF{RET}MEMBERS{RET}1{RET}MOVED{RET}",
             {"OTHER", "MOVED"}, {"MEMBERS"}},
    HeldCase{"a new list from a description", "DF{RET}MEMBERS{RET}3{RET}COPY{RET}", {"MEMBERS", "COPY"}, {}}),
    NameBy<&HeldCase::why>());
// clang-format on

// Ways a run ends, each after a list was made current: none of the locks outlives the run.
struct EndCase {
  const char* why;
  const char* keys;
  RunEnd end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class RunEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEndTest, GivesBackEveryLock) {
  SystemHarness system;
  TestList(system.files(), ListSpec{}).create();
  std::filesystem::remove(system.drive_c() / "MEMBERS.KY1");  // Update File then fails
  system.type(GetParam().keys);
  // The test keeps its own resident object and passes it to the run, so that the lock count can
  // still be read once the run is over.
  Resident resident = system.resident();
  EXPECT_EQ(run_system(make_program, system.block(), resident).end, GetParam().end);
  EXPECT_EQ(resident.list_locks.count(), 0u);
  // An empty map shows that this process forgot its locks; the child's success shows that the host
  // gave the list back as well.
  EXPECT_TRUE(LockingChild(system.files(), "MEMBERS").holds());
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEndTest,
                         ::testing::Values(EndCase{"End", "SF{RET}MEMBERS{RET}EN{RET}", RunEnd::kEnded},
                                           EndCase{"a fatal error", "UF{RET}MEMBERS{RET}{RET}",
                                                   RunEnd::kFatalError}),
                         NameBy<&EndCase::why>());

}  // namespace
}  // namespace rd
