// rdtool's commands as a user sees them: the lines of check and rebuild, the exit statuses, the list
// names taken and refused, the usage and each command's help.

#include "rdtool/list_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "rdtool/rdtool_commands.h"
#include "repair/damaged_list_test_util.h"
#include "testing/faulty_file_system.h"
#include "testing/locking_child.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class RdtoolTest : public DamagedListTest {
 protected:
  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run run(std::vector<std::string> words) {
    std::ostringstream out, err;
    ToolContext context{fs_, keyed_access_, out, err};
    const int status = run_rdtool(words, context);
    return {status, out.str(), err.str()};
  }
  // The same over `files`, as rdtool runs over its journaled file system, with a keyed-access module of
  // its own.
  Run run_over(FileSystem& files, std::vector<std::string> words) {
    BTreeKeyedAccess keyed_access(files);
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    std::ostringstream out, err;
    ToolContext context{files, keyed_access, out, err};
    const int result = run_rdtool(words, context);
    return {result, out.str(), err.str()};
  }
  // Leaves the files as a process killed in the middle of a change leaves them: the change's journal
  // written and flushed, the first 16 bytes of MEMBERS.DAT overwritten, the journal not yet removed.
  void leave_a_change_cut_short() {
    FaultyFileSystem faulty(fs_);
    faulty.start_journal();
    {
      JournaledFileSystem journaled(faulty);
      journaled.begin_change("MEMBERS.JNL");
      journaled.open_bytes("MEMBERS.DAT", OpenMode::kUpdate)->write_at(0, std::vector<uint8_t>(16, 'X'));
      journaled.commit_change();
    }
    int data_write = 0;
    for (const FaultyFileSystem::Change& change : faulty.journal()) {
      if (change.write != 0 && change.file.filename() == "MEMBERS.DAT") data_write = change.write;
    }
    ASSERT_GT(data_write, 0);
    faulty.restore_after_write(data_write);
    ASSERT_TRUE(std::filesystem::exists(host_path("MEMBERS.JNL")));
    ASSERT_EQ(file_bytes("MEMBERS.DAT").at(0), 'X');
  }
};

TEST_F(RdtoolTest, CheckOfASoundList) {
  // The operand is in small letters and the report names the list in capitals, so this also covers
  // list_name_of being applied on the way to the check.
  const Run result = run({"check", "members"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(RdtoolTest, CheckOfDamageARebuildMends) {
  // Two faults in different files: a count of 0 in the data header against 3 records in use, and
  // index 2 (MEMBERS.KY2, told as cross index 1) without its entry for record 7. Both can be
  // worked out again from the records, so the last line offers a rebuild.
  set_used_count(0);
  delete_entry(2, 7, "SUE");
  const Run result = run({"check", "MEMBERS"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      "MEMBERS.DAT: the data header's used_count is 0, but 3 records are in use\n"
      "MEMBERS.KY2 (cross index 1, First name): record 7 (key \"SUE\") is in use but has no entry: it cannot "
      "be found by this index\n"
      "MEMBERS: damaged: 2 faults found. rdtool rebuild MEMBERS mends them.\n");
}

// A directory or a named pipe in the place of one of the list's files is told as what it is, by check
// and by rebuild alike, not as a missing file.
TEST_F(RdtoolTest, AFileThatIsNoPlainFileIsToldAsWhatItIs) {
  const struct {
    const char* file;
    bool directory;  // else a named pipe
  } kCases[] = {{"MEMBERS.DAT", true}, {"MEMBERS.DAT", false}, {"MEMBERS.KY1", false}, {"MEMBERS.KY2", true}};
  for (const auto& c : kCases) {
    const std::filesystem::path kept = host_path("KEPT");
    std::filesystem::rename(host_path(c.file), kept);
    if (c.directory) {
      std::filesystem::create_directory(host_path(c.file));
    } else {
      ASSERT_EQ(::mkfifo(host_path(c.file).c_str(), 0600), 0);
    }
    for (const char* command : {"check", "rebuild"}) {
      const Run result = run({command, "MEMBERS"});
      const std::string what = c.directory ? "a directory" : "a named pipe (FIFO)";
      EXPECT_EQ(result.status, 2) << command << " " << c.file;
      EXPECT_EQ(result.out, "") << command << " " << c.file;
      EXPECT_EQ(result.err, "rdtool " + std::string(command) + ": cannot read the list MEMBERS: " + c.file +
                                ": error 75: " + c.file + " is " + what + ", not a file\n");
    }
    std::filesystem::remove(host_path(c.file));
    std::filesystem::rename(kept, host_path(c.file));
  }
}

TEST_F(RdtoolTest, CheckOfDamageThatNeedsABackup) {
  cut_file(library_file(), 4000);
  const Run result = run({"check", "MEMBERS"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      "MEMBERS.QSB: holds 4000 bytes, fewer than its 32 records of 256 (8192)\n"
      "MEMBERS: damaged: 1 fault found. Put back a backup copy of all the list's files (for MEMBERS.QSB); "
      "rdtool rebuild MEMBERS mends only the indexes, the data file's counts and chain, and the print formats "
      "and reports.\n");
}

// Print formats and reports are read as the programs load them: check tells their faults, and rebuild
// writes the one that loads as mended and frees the entry of the one that cannot be loaded.
TEST_F(RdtoolTest, CheckAndRebuildOfDamagedPrintFormatsAndReports) {
  LibraryRecordBytes format = format_record();
  format[17] = 2, format[18] = 5, format[19] = 2;  // line 4 of 3: First name at column 5
  store_library_record(1, "LABELS", format);
  LibraryRecordBytes report = report_record();
  report[3 + 26] = 15;  // criterion 1 on item 15
  store_library_record(15, "JUNE", report);
  const Run checked = run({"check", "MEMBERS"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(
      checked.out,
      "MEMBERS.QSB: print format LABELS (library record 3): line 4: 1 pair(s) left out: past the last "
      "label line\n"
      "MEMBERS.QSB: report JUNE (library record 17), which cannot be loaded: criterion 1: item 15 is not "
      "an item of the list; the profile ends before it\n"
      "MEMBERS: damaged: 2 faults found. rdtool rebuild MEMBERS mends them.\n");
  const Run rebuilt = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.out << rebuilt.err;
  EXPECT_NE(rebuilt.out.find("MEMBERS: written:\n"
                             "  MEMBERS.QSB: print format LABELS (library record 3) written as it loads\n"
                             "  MEMBERS.QSB: report JUNE (library record 17) cannot be loaded: its directory "
                             "entry freed\n"),
            std::string::npos)
      << rebuilt.out;
  EXPECT_EQ(run({"check", "MEMBERS"}).out, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
}

TEST_F(RdtoolTest, CheckOfAListThatCannotBeRead) {
  const Run result = run({"check", "B:MEMBERS"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // Only the start of the message is compared, up to the error number; the words that follow it
  // are left open.
  EXPECT_TRUE(result.err.starts_with("rdtool check: cannot read the list B:MEMBERS: B:MEMBERS.QSB: error 68"))
      << result.err;
}

// A list another process has current is neither read nor written.
TEST_F(RdtoolTest, AListInUseByAnotherUserIsRefused) {
  LockingChild roster_desk(fs_, "MEMBERS");
  // Shows that the child process has the lock before a command is tried, so that a failed set-up
  // is not taken for a command that ignores the lock.
  ASSERT_TRUE(roster_desk.holds());
  set_used_count(0);  // damage a rebuild would mend
  // Copied after the damage was done, so that the comparison at the end also fails if rebuild
  // mends used_count despite the lock.
  const std::vector<uint8_t> data = file_bytes("MEMBERS.DAT");
  for (const char* command : {"check", "rebuild"}) {
    const Run result = run({command, "MEMBERS"});
    EXPECT_EQ(result.status, 2) << command;
    EXPECT_EQ(result.out, "") << command;
    EXPECT_EQ(result.err, std::string("rdtool ") + command +
                              ": the list MEMBERS is in use by another user; try again once Roster Desk "
                              "has left it\n");
  }
  EXPECT_EQ(file_bytes("MEMBERS.DAT"), data);
}

// A change cut short (its journal left, as by a process that died in it): check says so, and rebuild
// undoes it before it checks, leaving the list as before the change.
TEST_F(RdtoolTest, AChangeCutShortIsToldByCheckAndUndoneByRebuild) {
  const std::vector<uint8_t> before = file_bytes("MEMBERS.DAT");
  leave_a_change_cut_short();

  // Check has to run before rebuild: it reports the journal and leaves it in place, and rebuild
  // then needs that same journal to undo the change.
  const Run check = run({"check", "MEMBERS"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "MEMBERS.JNL: a change was cut short; Roster Desk or rdtool rebuild MEMBERS undoes it when it "
            "next opens the list, and the list can then be checked.\n"
            "MEMBERS: damaged: 1 fault found. rdtool rebuild MEMBERS mends it.\n");

  const Run rebuild = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(rebuild.status, 0) << rebuild.out << rebuild.err;
  EXPECT_TRUE(rebuild.out.starts_with("MEMBERS: a change cut short was undone (MEMBERS.JNL)\n"));
  // The bytes equal those from before the change, so the 16 overwritten bytes came back from the
  // journal; working out counts and chain anew would not bring them back.
  EXPECT_EQ(file_bytes("MEMBERS.DAT"), before);
  EXPECT_FALSE(std::filesystem::exists(host_path("MEMBERS.JNL")));
  EXPECT_EQ(run({"check", "MEMBERS"}).status, 0);
}

// The list's kept journal with no change open in it is no change cut short: check finds the list clean
// and rebuild undoes nothing. A change cut short in it is told and undone as any other, and the journal
// stays, idle.
TEST_F(RdtoolTest, AListsKeptJournalIsToldOnlyWhenAChangeWasCutShortInIt) {
  JournaledFileSystem(fs_).keep_journal("MEMBERS.JNL", 8192);
  const Run check = run({"check", "MEMBERS"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
  const Run rebuild = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(rebuild.status, 0) << rebuild.out << rebuild.err;
  EXPECT_EQ(rebuild.out.find("cut short"), std::string::npos) << rebuild.out;

  const std::vector<uint8_t> before = file_bytes("MEMBERS.DAT");
  leave_a_change_cut_short();
  EXPECT_EQ(run({"check", "MEMBERS"}).status, 1);
  const Run undone = run({"rebuild", "MEMBERS"});
  EXPECT_TRUE(undone.out.starts_with("MEMBERS: a change cut short was undone (MEMBERS.JNL)\n")) << undone.out;
  EXPECT_EQ(file_bytes("MEMBERS.DAT"), before);
  ASSERT_TRUE(std::filesystem::exists(host_path("MEMBERS.JNL")));
  EXPECT_TRUE(journal_is_idle(file_bytes("MEMBERS.JNL")));
}

// A deletion cut short past its point of no return (its journal written, a removal failed): the list is
// gone. Check says it cannot be read; rebuild finishes the deletion and says so, never rebuilding files
// of a list that is no more.
TEST_F(RdtoolTest, ADeletionCutShortIsFinishedNotRebuilt) {
  {
    FaultyFileSystem faulty(fs_);
    // The first removal fails, so remove_all throws with its journal written and MEMBERS.QSB still
    // there. The two assertions after the block hold the set-up to that state.
    faulty.fail(
        {.call = FaultyFileSystem::Call::kRemove, .nth = 1, .fault = FaultyFileSystem::Fault::kDeviceError});
    JournaledFileSystem journaled(faulty);
    const std::vector<std::string> names = {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1"};
    EXPECT_THROW(journaled.remove_all("MEMBERS.JNL", names), RaisedError);
  }
  ASSERT_TRUE(std::filesystem::exists(host_path("MEMBERS.JNL")));
  ASSERT_TRUE(std::filesystem::exists(host_path("MEMBERS.QSB")));

  const Run check = run({"check", "MEMBERS"});
  // Status 2 and not 1: a list half deleted is not a damaged list, so nothing is offered to mend
  // it.
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(
      check.err,
      "rdtool check: cannot read the list MEMBERS: MEMBERS.JNL: the list was being deleted; the next open "
      "of a file of the name finishes it\n");
  EXPECT_TRUE(std::filesystem::exists(host_path("MEMBERS.QSB"))) << "check writes nothing";

  const Run rebuild = run({"rebuild", "MEMBERS"});
  // Rebuild does finish the deletion, yet it ends with status 2, because no list is left for it to
  // rebuild.
  EXPECT_EQ(rebuild.status, 2);
  EXPECT_EQ(rebuild.out, "");
  EXPECT_EQ(
      rebuild.err,
      "rdtool rebuild: cannot read the list MEMBERS: its deletion had been cut short (MEMBERS.JNL) and is "
      "now finished\n");
  // The journal has to go with the list's files; left behind, it would have the next open of the
  // name finish the deletion again.
  for (const char* file : {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.JNL"})
    EXPECT_FALSE(std::filesystem::exists(host_path(file))) << file;
}

// The same through the journaled file system rdtool runs over: the change is undone once, and told.
TEST_F(RdtoolTest, RebuildOverTheJournaledFileSystemUndoesAChangeCutShort) {
  const std::vector<uint8_t> before = file_bytes("MEMBERS.DAT");
  leave_a_change_cut_short();
  JournaledFileSystem journaled(fs_);
  const Run result = run_over(journaled, {"rebuild", "MEMBERS"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(result.out.starts_with("MEMBERS: a change cut short was undone (MEMBERS.JNL)\n")) << result.out;
  EXPECT_EQ(file_bytes("MEMBERS.DAT"), before);
  EXPECT_FALSE(std::filesystem::exists(host_path("MEMBERS.JNL")));
}

// A full disk part way through a rebuild over the journaled file system: what it had written is undone,
// and it says so instead of listing it.
TEST_F(RdtoolTest, RebuildCutShortByAFullDiskLeavesTheListAsItWas) {
  set_link(4, 6);
  const std::vector<uint8_t> data = file_bytes("MEMBERS.DAT"), primary = file_bytes("MEMBERS.KY1");
  FaultyFileSystem full(fs_);
  full.fail({FaultyFileSystem::Call::kReserve, 1, FaultyFileSystem::Fault::kDiskFull, "MEMBERS.KY2", true});
  JournaledFileSystem journaled(full);
  const Run result = run_over(journaled, {"rebuild", "MEMBERS"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out.find("written:"), std::string::npos) << result.out;
  EXPECT_TRUE(
      result.err.starts_with("rdtool rebuild: could not finish the list MEMBERS: MEMBERS.KY2: error 108"))
      << result.err;
  EXPECT_TRUE(result.err.ends_with("; nothing of the rebuild was kept\n")) << result.err;
  EXPECT_EQ(file_bytes("MEMBERS.DAT"), data);
  EXPECT_EQ(file_bytes("MEMBERS.KY1"), primary);
  EXPECT_FALSE(std::filesystem::exists(host_path("MEMBERS.JNL")));
}

TEST_F(RdtoolTest, RebuildTellsWhatItFoundAndWrote) {
  // The chain runs from record 6 to record 4, and this link leads from 4 back to 6, a loop. Of its
  // 2 released records only record 4 has a wrong link, hence "1 link written" in the report, while
  // all three indexes are written anew whatever the fault.
  set_link(4, 6);
  const Run result = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.out,
      "MEMBERS: 1 fault found:\n"
      "  MEMBERS.DAT: the release chain loops: the link of record 4 names record 6, which the chain has "
      "already passed\n"
      "MEMBERS: written:\n"
      "  MEMBERS.DAT: the release chain written anew through its 2 released records (1 link written)\n"
      "  MEMBERS.KY1 (primary index, Last name): written anew with 3 entries\n"
      "  MEMBERS.KY2 (cross index 1, First name): written anew with 3 entries\n"
      "  MEMBERS.KY3 (cross index 2, City): written anew with 3 entries\n"
      "MEMBERS: rebuilt; it checks clean: 3 records in use of 10, 3 indexes\n");
  EXPECT_EQ(run({"check", "MEMBERS"}).status, 0);
}

TEST_F(RdtoolTest, RebuildThatLeavesDamageForABackup) {
  // With library records of 256 bytes, offset 256 is the first byte of the second record, where
  // directory entry 1 begins. An X there makes the entry unreadable as a name while the list's
  // definition can still be read.
  patch_library(256, {'X'});
  const Run result = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(result.status, 1);
  const std::string directory =
      "MEMBERS.QSB: directory entry 1 (print format record 3) is neither free nor a name followed by its marker\n";
  // The rebuild goes ahead, as the definition and the records are readable, and the fault in the
  // library file is found again by the check after it. Hence status 1 with the words "rebuilt,
  // but".
  EXPECT_TRUE(result.out.ends_with("MEMBERS: rebuilt, but 1 fault remains that a rebuild cannot mend:\n  " +
                                   directory +
                                   "Put back a backup copy of all the list's files (for MEMBERS.QSB).\n"))
      << result.out;
}

TEST_F(RdtoolTest, RebuildRefusedForRecordsItCannotRead) {
  // The records are the source from which indexes, counts and chain are worked out. Without the
  // data file rebuild writes nothing and says so, with status 1 because the library file could be
  // read.
  remove_file(data_file());
  const Run result = run({"rebuild", "MEMBERS"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      "MEMBERS: 1 fault found:\n"
      "  MEMBERS.DAT: not found: the list has no data file, so its records are lost\n"
      "MEMBERS: not rebuilt: its definition or its data file cannot be read as records. Put back a backup "
      "copy of all the list's files.\n");
}

TEST_F(RdtoolTest, RebuildOfAListThatCannotBeRead) {
  // No list of this name exists in the fixture. A missing library file gives status 2, where a
  // missing data file gives 1.
  const Run result = run({"rebuild", "OTHER"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(
      result.err,
      "rdtool rebuild: cannot read the list OTHER: OTHER.QSB: not found, so the list's definition cannot be "
      "read\n");
}

// One refused command line. `why` names the case in test names and failure messages, and `err` is
// the whole text expected on standard error, the hint to the help included.
struct CommandLineCase {
  const char* why;
  std::vector<std::string> words;
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup and prints the reason of a case in place of
// its raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.why; }

// Takes the parameter through WithParamInterface because RdtoolTest is already a test fixture;
// TestWithParam would bring in a second ::testing::Test base.
class RefusedCommandLineTest : public RdtoolTest, public ::testing::WithParamInterface<CommandLineCase> {};

// A command line rdtool does not take ends with status 2, a line on standard error, and nothing read.
TEST_P(RefusedCommandLineTest, IsToldOnStandardError) {
  const Run result = run(GetParam().words);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, GetParam().err);
}

// clang-format off
const CommandLineCase kRefused[] = {
    {"no command", {}, "rdtool: no command given\nTry 'rdtool --help' for more information.\n"},
    {"an unknown command", {"mend", "MEMBERS"},
     "rdtool: unknown command 'mend'\nTry 'rdtool --help' for more information.\n"},
    {"an unknown option", {"check", "--all", "MEMBERS"},
     "rdtool: unknown option '--all'\nTry 'rdtool --help' for more information.\n"},
    {"version after a command", {"check", "--version"},
     "rdtool: unknown option '--version'\nTry 'rdtool --help' for more information.\n"},
    {"no list", {"check"}, "rdtool check: give LIST, one operand\nTry 'rdtool check --help' for more information.\n"},
    {"two lists", {"rebuild", "A", "B"},
     "rdtool rebuild: give LIST, one operand\nTry 'rdtool rebuild --help' for more information.\n"},
    {"a file name", {"check", "MEMBERS.DAT"},
     "rdtool check: 'MEMBERS.DAT' is not a list name: give it without an extension (MEMBERS, not MEMBERS.DAT)\n"},
    {"a path", {"check", "lists/MEMBERS"},
     "rdtool check: 'lists/MEMBERS' is not a list name: one to eight letters and digits, after a drive letter "
     "and a colon when the list is on another drive (B:MEMBERS)\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Words, RefusedCommandLineTest, ::testing::ValuesIn(kRefused),
                         NameBy<&CommandLineCase::why>());

// One operand and the list name it stands for. A null `name` marks an operand that must be
// refused.
struct NameCase {
  const char* operand;
  const char* name;  // none when refused
};

// Some operands hold control characters, such as the tab of "TAB\t", so they are made printable
// before they reach the test's output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << printable(c.operand); }

// list_name_of works on the text alone, so these cases need neither the list's files nor the
// RdtoolTest fixture.
class ListNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListNameTest, TakesListNamesOnly) {
  std::string error;
  const std::optional<std::string> name = list_name_of(GetParam().operand, &error);
  if (GetParam().name) {
    // Has to be fatal: the next line dereferences the name.
    ASSERT_TRUE(name) << error;
    EXPECT_EQ(*name, GetParam().name);
  } else {
    EXPECT_FALSE(name) << *name;
    // A refusal quotes the operand as it was typed, not turned into capitals. The reason after the
    // colon differs by case and is not compared here.
    EXPECT_TRUE(error.starts_with(std::string("'") + GetParam().operand + "' is not a list name: ")) << error;
  }
}

// clang-format off
const NameCase kNames[] = {
    {"MEMBERS", "MEMBERS"},
    {"members", "MEMBERS"},
    {"b:members", "B:MEMBERS"},
    {"A1234567", "A1234567"},
    {"X", "X"},
    {"A12345678", nullptr},  // nine characters
    {"", nullptr},
    {"B:", nullptr},
    {"1:MEMBERS", nullptr},
    {"MEMBERS.QSB", nullptr},
    {"ME MBERS", nullptr},
    {"..", nullptr},
    {"A\\B", nullptr},
    {"A:B:C", nullptr},
    {"TAB\t", nullptr},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Operands, ListNameTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // and each name once. Operands such as "", "B:" and ".." do not fit
                           // that, so they are spelled out.
                           return spelled_test_name(info.param.operand);
                         });

// A line feed ends a line and does not begin another: "a\n\nb\n" gives "a", "" and "b". The blank
// lines kept this way are what the test of the command list looks for.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RdtoolTest, UsageNamesEveryCommandInEightyColumns) {
  const Run help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run({"-h"}).out, help.out);
  EXPECT_TRUE(
      help.out.starts_with("Usage: rdtool COMMAND [OPTION...] OPERAND...\n"
                           "  or:  rdtool [COMMAND] --help\n"
                           "  or:  rdtool --version\n"))
      << help.out;
  // Checked line by line, so that a failure shows the one line that is too wide for an 80-column
  // screen.
  for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80u) << line;
  for (const char* text : {"ROSTER_DRIVE_A", "B:MEMBERS", "--version", "Exit status:\n  0  ", "rdtool(1)"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// The command list has one line per command, its usage and its summary, in the order of the table.
TEST_F(RdtoolTest, UsageListsEachCommandOnOneLine) {
  const std::vector<std::string> lines = lines_of(run({"--help"}).out);
  size_t at = 0;
  while (at < lines.size() && lines[at] != "Commands:") ++at;
  // The loop above stops either at the heading or at the end of the lines. This assertion tells
  // the two apart before `at` is counted on from.
  ASSERT_LT(at, lines.size()) << "no command list";
  for (const ToolCommand& command : tool_commands()) {
    // `at` is moved on before the look, so the first command is expected right below the heading
    // and each further one on the next line. A command missing or out of order fails here.
    ASSERT_LT(++at, lines.size()) << command.name;
    // The blank at the end closes the operands, so that a longer operand list that merely begins
    // with the same text does not match.
    const std::string head = "  " + std::string(command.name) + " " + std::string(command.operands) + " ";
    EXPECT_TRUE(lines[at].starts_with(head)) << lines[at];
    EXPECT_TRUE(lines[at].ends_with(" " + std::string(command.summary))) << lines[at];
  }
  ASSERT_LT(++at, lines.size());
  // The first line after the table's last command must be blank. This catches a command that the
  // help lists and the table has not.
  EXPECT_EQ(lines[at], "") << "a line after the last command that is not a command's";
}

TEST_F(RdtoolTest, EachCommandHasItsHelp) {
  const std::map<std::string_view, std::string> usage = {
      {"check", "Usage: rdtool check LIST\n"},
      {"rebuild", "Usage: rdtool rebuild LIST\n"},
      {"export", "Usage: rdtool export [-o FILE] [--order WAY] [--delimiter C] [--bom] LIST\n"},
      {"import",
       "Usage: rdtool import [--map MAP] [--truncate] [--delimiter C]\n"
       "                     [--skip-duplicates] [--dry-run] LIST FILE\n"},
  };
  for (const ToolCommand& command : tool_commands()) {
    const Run help = run({std::string(command.name), "--help"});
    EXPECT_EQ(help.status, 0);
    const auto known = usage.find(command.name);
    EXPECT_TRUE(help.out.starts_with(known != usage.end() ? known->second
                                                          : "Usage: rdtool " + std::string(command.name)))
        << help.out;
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;
    for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST_F(RdtoolTest, Version) {
  const Run version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rdtool (Roster Desk) 2.00\n");
}

}  // namespace
}  // namespace rd
