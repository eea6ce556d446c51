// Combine Files up to the table: the two name prompts and their checks, the same-list test, the space
// check, leaving the command at each level, and RDCF's menu.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "combine/combine_test_fixture.h"
#include "combine/copy_room.h"
#include "frame/menu_program.h"
#include "testing/file_bytes.h"
#include "testing/locking_child.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// The To File: three items filed under last name and city.
ListSpec members_spec() {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  return spec;
}

// The Add File: a long surname, a town and a continuation of it.
ListSpec add_spec(const std::string& name = "ADD") {
  ListSpec spec;
  spec.name = name;
  spec.title = "Newcomers";
  spec.items = {{"Surname", 30}, {"Town", 12}, {"", 5}};
  return spec;
}

class CombineProgramTest : public CombineTest {
 protected:
  CombineProgramTest() {
    members = std::make_unique<TestList>(make_list(members_spec(), {{"Smith", "Ann", "Leeds"}}));
    add = std::make_unique<TestList>(make_list(add_spec(), {{"Brown", "York", "12345"}}));
  }
  std::unique_ptr<TestList> members;
  std::unique_ptr<TestList> add;
};

TEST_F(CombineProgramTest, ShowsTheTitleScreenAndAsksForTheAddFile) {
  run("CF{RET}");
  EXPECT_EQ(system.row(1), "   ROSTER DESK");
  EXPECT_EQ(system.row(2), "** Combine Files **");
  EXPECT_EQ(system.row(5), "Add File:");
  EXPECT_EQ(system.row(6), " To File:");
  EXPECT_EQ(system.screen().cursor_row, 5);
  EXPECT_EQ(system.screen().cursor_column, 11);
  EXPECT_FALSE(system.screen_shows("not available yet"));
}

TEST_F(CombineProgramTest, AfterTheAddFileAsksForTheToFileBelowIt) {
  run("CF{RET}ADD{RET}");
  EXPECT_EQ(system.row(5), "Add File: ADD");
  EXPECT_EQ(system.screen().cursor_row, 6);
  EXPECT_EQ(system.screen().cursor_column, 11);
}

// A name refused at one of the two prompts: what is typed, the drive check's answer for drive B, and the
// message shown on the prompt's row from column 26.
struct RefusedName {
  const char* what;
  bool at_to_file;
  const char* typed;
  int16_t drive_b_result;  // CheckDrive's answer for drive B
  const char* message;
  int acknowledge_column;
};

void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.what; }

class RefusedNameTest : public CombineProgramTest, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedNameTest, ShowsItsMessageOnThePromptRowAndAsksAgain) {
  const RefusedName& c = GetParam();
  system.disk().set_check_result('B', c.drive_b_result);
  run(std::string("CF{RET}") + (c.at_to_file ? "ADD{RET}" : "") + c.typed + "{RET}{RET}");
  const int row = c.at_to_file ? 6 : 5;
  const VirtualScreen& shown = screen_at_wait(1);
  EXPECT_EQ(shown.row_text(row).substr(25, std::string(c.message).size()), c.message) << shown.dump();
  EXPECT_TRUE(shown.at(row, 26).high);
  EXPECT_EQ(shown.cursor_row, row);
  EXPECT_EQ(shown.cursor_column, c.acknowledge_column);
  EXPECT_EQ(system.terminal().bells(), 1);

  // Acknowledged: the same prompt again, the message erased.
  EXPECT_EQ(system.screen().cursor_row, row);
  EXPECT_EQ(system.screen().cursor_column, 11);
  EXPECT_EQ(system.row(row).find("Press RETURN"), std::string::npos);
}

const RefusedName kRefusedNames[] = {
    {"Add File with an extension", false, "ADD.QSB", 0, "Invalid drive or file name - Press RETURN", 67},
    {"Add File of nine characters", false, "ADDRESSES", 0, "Invalid drive or file name - Press RETURN", 67},
    {"Add File drive letter alone", false, "B:", 0, "Invalid drive or file name - Press RETURN", 67},
    {"Add File on an invalid drive", false, "B:ADD", 255, "Invalid disk drive. Press RETURN", 58},
    {"Add File drive not ready", false, "B:ADD", 1, "Drive not ready. Press RETURN", 55},
    {"Add File drive write protected", false, "B:ADD", 2, "Disk is write protected. Press RETURN", 63},
    {"Add File drive not in system", false, "B:ADD", 4, "Drive not in system. Press RETURN", 59},
    {"Add File not found", false, "NOSUCH", 0, "File not found - Press RETURN", 56},
    {"To File with an extension", true, "M.QSB", 0, "Invalid drive or file name - Press RETURN", 67},
    {"To File drive not ready", true, "B:MEMBERS", 1, "Drive not ready. Press RETURN", 55},
    {"To File drive not in system", true, "B:MEMBERS", 4, "Drive not in system. Press RETURN", 59},
    {"To File not found", true, "NOSUCH", 0, "File not found - Press RETURN", 56},
};

INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest, ::testing::ValuesIn(kRefusedNames),
                         [](const auto& info) { return test_name(info.param.what); });

// A list another process has current is refused at either prompt, as a missing one is, and nothing of it
// is read or changed.
class ListInUseTest : public CombineProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ListInUseTest, IsRefusedOnThePromptRowAndNothingIsWritten) {
  const bool at_to_file = GetParam();
  LockingChild other_user(system.files(), at_to_file ? "MEMBERS" : "ADD");
  ASSERT_TRUE(other_user.holds());
  const int writes_before = system.files().calls(FaultyFileSystem::Call::kWrite);
  run(std::string("CF{RET}ADD{RET}") + (at_to_file ? "MEMBERS{RET}" : "") + "{RET}");
  const int row = at_to_file ? 6 : 5;
  const VirtualScreen& shown = screen_at_wait(1);
  EXPECT_EQ(shown.row_text(row).substr(25, 43), "List in use by another user - Press RETURN ")
      << shown.dump();
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.screen().cursor_row, row) << "the same prompt again";
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite), writes_before);
}

INSTANTIATE_TEST_SUITE_P(Prompts, ListInUseTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ToFile" : "AddFile"); });

// Two names for the To File and the Add File that are one list, whatever they look like: the same name,
// the name with and without the current drive, a drive mapped or bind-mounted onto the directory of
// drive C, or a list whose files are hard links to the Add File's.
enum class SecondName {
  kNone,
  kDriveBMappedToC,
  kDriveBMountedOnC,  // B's directory a bind mount of C's: another path to the same files
  kHardLinks,         // LINKED.QSB, LINKED.DAT, ... hard links to the files of ADD
};

struct SameListCase {
  const char* what;
  const char* add_file;
  const char* to_file;
  SecondName second_name;
};

void PrintTo(const SameListCase& c, std::ostream* os) { *os << c.what; }

// A directory of its own with the directory `from` bind-mounted onto it, in a mount namespace of this
// process's own so that nothing outside it sees the mount: another path to the same files. Where the
// process may not mount (no privilege, several threads), `mounted` is false.
class BindMount {
 public:
  explicit BindMount(const std::filesystem::path& from)
      : mounted_(::unshare(CLONE_NEWNS) == 0 &&
                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 ::mount(from.c_str(), point_.path().c_str(), nullptr, MS_BIND, nullptr) == 0),
        error_(errno) {}
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  ~BindMount() {
    if (mounted_) ::umount2(point_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string why_not() const { return std::strerror(error_); }
  const std::filesystem::path& path() const { return point_.path(); }

 private:
  TemporaryDirectory point_;
  bool mounted_;
  int error_;
};

class SameListTest : public CombineProgramTest, public ::testing::WithParamInterface<SameListCase> {
 protected:
  std::optional<BindMount> mount_;
};

TEST_P(SameListTest, IsRefusedAsAnEqualNameIs) {
  const SameListCase& c = GetParam();
  switch (c.second_name) {
    case SecondName::kNone:
      break;
    case SecondName::kDriveBMappedToC:
      system.drives().map('B', system.drive_c());
      break;
    case SecondName::kDriveBMountedOnC:
      mount_.emplace(system.drive_c());
      if (!mount_->mounted()) GTEST_SKIP() << "this process may not mount: " << mount_->why_not();
      system.drives().map('B', mount_->path());
      break;
    case SecondName::kHardLinks:
      for (const char* extension : {".QSB", ".DAT", ".KY1"}) {
        std::filesystem::create_hard_link(system.drive_c() / (std::string("ADD") + extension),
                                          system.drive_c() / (std::string("LINKED") + extension));
      }
      break;
  }
  const std::vector<uint8_t> data = read_file_bytes(system.drive_c() / "ADD.DAT");
  run(std::string("CF{RET}") + c.add_file + "{RET}" + c.to_file + "{RET}{RET}");
  const VirtualScreen& shown = screen_at_wait(1);
  EXPECT_EQ(shown.row_text(6).substr(25, 41), "Invalid drive or file name - Press RETURN") << shown.dump();
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.screen().cursor_row, 6) << "the To File is asked again";
  EXPECT_EQ(system.screen().cursor_column, 11);
  EXPECT_EQ(system.row(5), std::string("Add File: ") + c.add_file);
  EXPECT_EQ(read_file_bytes(system.drive_c() / "ADD.DAT"), data);
}

const SameListCase kSameLists[] = {
    {"the same name", "ADD", "ADD", SecondName::kNone},
    {"the To File with the current drive", "ADD", "C:ADD", SecondName::kNone},
    {"the Add File with the current drive", "C:ADD", "ADD", SecondName::kNone},
    {"a drive mapped to the directory of drive C", "B:ADD", "ADD", SecondName::kDriveBMappedToC},
    {"a drive bind-mounted onto the directory of drive C", "ADD", "B:ADD", SecondName::kDriveBMountedOnC},
    {"hard links to the files of the Add File", "ADD", "LINKED", SecondName::kHardLinks},
    {"the Add File hard links to the files of the To File", "LINKED", "ADD", SecondName::kHardLinks},
};

INSTANTIATE_TEST_SUITE_P(Names, SameListTest, ::testing::ValuesIn(kSameLists),
                         [](const auto& info) { return test_name(info.param.what); });

// The current list reached under a drive letter bind-mounted onto its directory is the list this
// process holds, not one in use by another: it is taken as the Add File or the To File.
TEST_F(CombineProgramTest, TheCurrentListUnderABindMountedDriveIsNoListInUse) {
  BindMount mount(system.drive_c());
  if (!mount.mounted()) GTEST_SKIP() << "this process may not mount: " << mount.why_not();
  system.drives().map('B', mount.path());
  const char* const kNames[] = {"SF{RET}ADD{RET}CF{RET}B:ADD{RET}MEMBERS{RET}",
                                "SF{RET}MEMBERS{RET}CF{RET}ADD{RET}B:MEMBERS{RET}"};
  for (const char* keys : kNames) {
    SCOPED_TRACE(keys);
    run(keys);
    EXPECT_TRUE(system.row(5).starts_with("File: ")) << system.screen().dump();
    EXPECT_EQ(system.row(6), "..Item.....................To.............Item..........");
  }
}

TEST_F(CombineProgramTest, ALikeNamedListOnAnotherDriveIsAnotherList) {
  TemporaryDirectory drive_b;
  system.drives().map('B', drive_b.path());
  make_list(add_spec("B:ADD"));
  run("CF{RET}ADD{RET}B:ADD{RET}");
  EXPECT_EQ(system.row(5).substr(0, 9), "File: ADD");
  EXPECT_EQ(system.row(5).substr(23), "Corresponds   File: B:ADD");
}

TEST_F(CombineProgramTest, EscapeAtTheAddFileLeavesForTheMenu) {
  run("CF{RET}{ESC}");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_TRUE(system.block().current_file.empty());
}

TEST_F(CombineProgramTest, EscapeAtTheToFileAsksForTheAddFileAgain) {
  run("CF{RET}ADD{RET}{ESC}");
  EXPECT_EQ(system.screen().cursor_row, 5);
  EXPECT_EQ(system.screen().cursor_column, 11);
  EXPECT_EQ(system.row(5), "Add File:");
  EXPECT_EQ(system.row(2), "** Combine Files **");
  run("CF{RET}ADD{RET}{ESC}ADD{RET}MEMBERS{RET}");
  EXPECT_TRUE(system.row(5).starts_with("File: ADD")) << "the names are taken anew";
}

// Leaving the table or the Accept prompt with ESC starts again from a fresh title screen.
TEST_F(CombineProgramTest, EscapeInTheTableOrAtAcceptAsksForBothNamesAgain) {
  const char* const kLeaves[] = {"{ESC}", "{RET}{RET}{RET}{ESC}"};
  for (const char* leave : kLeaves) {
    SCOPED_TRACE(leave);
    run(std::string("CF{RET}ADD{RET}MEMBERS{RET}") + leave);
    EXPECT_EQ(system.row(5), "Add File:");
    EXPECT_EQ(system.row(6), " To File:");
    EXPECT_EQ(system.row(7), "") << "the table is cleared";
    EXPECT_EQ(system.row(24), "");
    EXPECT_EQ(system.screen().cursor_row, 5);
    EXPECT_EQ(system.screen().cursor_column, 11);
  }
}

// The To File has room for capacity - used - 2 records: 105 - 3 - 2 = 100.
struct SpaceCase {
  const char* what;
  int add_records;
  bool goes_on;
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.what; }

class SpaceCheckTest : public CombineTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(SpaceCheckTest, TheToFileMustHoldEveryRecordOfTheAddFile) {
  ListSpec to_spec;
  to_spec.name = "ROOM";
  to_spec.reserved = 103;
  TestList room = make_list(to_spec, {{"A"}, {"B"}, {"C"}});
  ASSERT_EQ(room.header(), (std::array<int16_t, 4>{105, 5, 0, 3}));
  ListSpec from_spec;
  from_spec.name = "MANY";
  from_spec.reserved = GetParam().add_records;
  TestList many = make_list(from_spec);
  for (int i = 0; i < GetParam().add_records; ++i) many.add({"N" + std::to_string(i)});
  make_list(members_spec());

  // MEMBERS is current on entry and made current again when the command ends.
  run("SF{RET}MEMBERS{RET}CF{RET}MANY{RET}ROOM{RET}{RET}");
  if (GetParam().goes_on) {
    EXPECT_TRUE(system.row(5).starts_with("File: MANY")) << system.screen().dump();
    return;
  }
  const VirtualScreen& shown = screen_at_wait(1);
  EXPECT_EQ(shown.row_text(8).substr(0, 19), "Not enough space in") << shown.dump();
  EXPECT_EQ(shown.row_text(8).substr(20, 4), "ROOM");
  EXPECT_EQ(shown.row_text(8).substr(31, 20), "for the records from");
  EXPECT_EQ(shown.row_text(8).substr(52, 4), "MANY");
  EXPECT_EQ(shown.row_text(23).substr(0, 26), "Press RETURN to continue :");
  EXPECT_EQ(shown.cursor_row, 23);
  EXPECT_EQ(shown.cursor_column, 27);
  EXPECT_EQ(system.terminal().bells(), 1);

  // Acknowledged: the command ends as on ESC.
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.block().current_file, "MEMBERS");
  EXPECT_EQ(system.block().item_names[0], "Club members");
  EXPECT_EQ(room.header(), (std::array<int16_t, 4>{105, 5, 0, 3})) << "nothing was copied";
}

const SpaceCase kSpaceCases[] = {
    {"one hundred records fit", 100, true},
    {"one hundred and one do not", 101, false},
};

INSTANTIATE_TEST_SUITE_P(Room, SpaceCheckTest, ::testing::ValuesIn(kSpaceCases),
                         [](const auto& info) { return test_name(info.param.what); });

// The To File's disk must also hold the room the copy's journal may take (the old bytes of what the
// copy overwrites): with less, the same message pair as for a To File without room, and the command ends
// before anything is written.
struct DiskRoomCase {
  const char* what;
  int short_by;  // bytes below the room the journal may take
  bool goes_on;
};

void PrintTo(const DiskRoomCase& c, std::ostream* os) { *os << c.what; }

class DiskRoomTest : public CombineProgramTest, public ::testing::WithParamInterface<DiskRoomCase> {
 protected:
  uint64_t journal_room() {
    std::vector<uint64_t> index_sizes;
    for (const char* index : {"MEMBERS.KY1", "MEMBERS.KY2"})
      index_sizes.push_back(std::filesystem::file_size(system.drive_c() / index));
    const std::array<int16_t, 4> header = members->header();
    return copy_journal_room("MEMBERS", members->block().record_length,
                             {header[0], header[1], header[2], header[3]}, 1, index_sizes);
  }
};

TEST_P(DiskRoomTest, TheToFilesDiskMustHoldTheJournalOfTheCopy) {
  const uint64_t room = journal_room();
  ASSERT_LE(room, 32767u);
  system.disk().set_free_space('C', static_cast<int16_t>(room - GetParam().short_by), 1);
  const int writes = system.files().calls(FaultyFileSystem::Call::kWrite);
  run("CF{RET}ADD{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.disk().free_space_drives(), std::vector<int16_t>{2}) << "drive C";
  if (GetParam().goes_on) {
    EXPECT_TRUE(system.row(5).starts_with("File: ADD")) << system.screen().dump();
    return;
  }
  const VirtualScreen& shown = screen_at_wait(1);
  EXPECT_EQ(shown.row_text(8).substr(0, 19), "Not enough space in") << shown.dump();
  EXPECT_EQ(shown.row_text(8).substr(20, 7), "MEMBERS");
  EXPECT_EQ(shown.row_text(8).substr(52, 3), "ADD");
  EXPECT_EQ(shown.row_text(23).substr(0, 26), "Press RETURN to continue :");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite), writes);
}

const DiskRoomCase kDiskRoomCases[] = {
    {"room for the journal", 0, true},
    {"a byte less", 1, false},
};

INSTANTIATE_TEST_SUITE_P(Room, DiskRoomTest, ::testing::ValuesIn(kDiskRoomCases),
                         [](const auto& info) { return test_name(info.param.what); });

TEST_F(CombineProgramTest, AFreeSpaceQueryThatFailsIsError150) {
  system.disk().set_free_space_status(15);
  system.type("CF{RET}ADD{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_EQ(system.fatal_error(), (FatalError{150, 7140, "free space of drive C"}));
}

// Run from RDCF with `current` as the current list on entry (its library file may be gone).
class EntryListTest : public CombineProgramTest {
 protected:
  void run_combine_from_rdcf(const std::string& current, const std::string& keys) {
    system.start_up();
    HandoverBlock& b = system.block();
    b.current_file = current;
    b.item_names[0] = current.empty() ? "" : "Some title";
    b.pending_choice = command::kCombineFiles;
    switch_menu_arrangement(b);
    system.type(keys);
    system.run_from(program_name::kCombine, true);
  }
};

TEST_F(EntryListTest, LeavingMakesTheListCurrentAgainThatWasCurrentOnEntry) {
  // The list changed since it was selected: it is read anew.
  members->add({"Jones", "Bo", "Ayr"});
  run_combine_from_rdcf("MEMBERS", "{ESC}");
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.current_file, "MEMBERS");
  EXPECT_EQ(b.item_names[0], "Club members");
  EXPECT_EQ(b.item_names[3], "City");
  EXPECT_EQ(b.item_count, 3);
  EXPECT_EQ(b.index_count, 2);
  EXPECT_EQ(b.used_count, 2);
  EXPECT_EQ(b.high_record, 4);
  EXPECT_EQ(system.screen().row_text(22).substr(23, 7), "MEMBERS");
}

TEST_F(EntryListTest, WhenTheListOfEntryIsGoneNoListIsCurrent) {
  run_combine_from_rdcf("GONE", "{ESC}");
  EXPECT_EQ(system.block().current_file, "");
  EXPECT_EQ(system.block().item_names[0], "");
  EXPECT_EQ(system.row(22), "") << "no current-file line";
}

TEST_F(EntryListTest, WithNoListOnEntryNoneIsCurrentAfter) {
  run_combine_from_rdcf("", "ADD{RET}MEMBERS{RET}{ESC}{ESC}");
  EXPECT_EQ(system.block().current_file, "");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
}

// RDCF passes Produce Report and Define Print Formats on only with a list current; with none they go to
// RDUF, which asks for the list first.
TEST_F(EntryListTest, ReportsAndPrintFormatsNeedACurrentList) {
  struct Case {
    const char* code;
    bool list_current;
    const char* next_program;
  };
  const Case kCases[] = {
      {"PR", false, "RDUF"},
      {"DP", false, "RDUF"},
      {"PR", true, "RDPR"},
      {"DP", true, "RDDP"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.code) + (c.list_current ? " with a list" : " without a list"));
    system.start_up();
    HandoverBlock& b = system.block();
    b.pending_choice = 0;
    if (c.list_current) {
      b = members->block();
      system.start_up();
      b.current_file = "MEMBERS";
      b.item_names[0] = "Club members";
    }
    const size_t before = system.programs_run().size();
    system.type(std::string(c.code) + "{RET}");
    system.run_from(program_name::kCombine, true);
    ASSERT_GE(system.programs_run().size(), before + 2);
    EXPECT_EQ(system.programs_run()[before], "RDCF");
    EXPECT_EQ(system.programs_run()[before + 1], c.next_program);
    if (!c.list_current) {
      EXPECT_TRUE(system.screen_shows("Current File:"));
    }
  }
}

}  // namespace
}  // namespace rd
