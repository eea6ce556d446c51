/*
 * Types scripted keys at the whole program, with its files in a harness, and checks what choosing
 * a list by name leaves on the screen and in the handover block. A test creates its list files
 * first, then queues keys, then runs until the keys are used up, so the final screen is the prompt
 * that waits for the next key. Fatal errors end the run by themselves instead. Tests of open files
 * build their own screen and terminal over the harness's file system, and tests of a list in use
 * have a child process hold its lock. Rows and cursor columns count from 1, while positions in row
 * text count from 0.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "frame/menu_program.h"
#include "frame/program_runner.h"
#include "rdstart/program_catalog.h"
#include "testing/locking_child.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Base of the fixtures here. GoogleTest builds a new fixture object for each test, so drive,
// screen and handover block start afresh and no list is current until keys select one.
class SelectFileTest : public ::testing::Test {
 protected:
  // The files exist once this returns, so call it before running keys that name the list. The
  // returned handle is needed only to add records; a test that wants an empty list can ignore it.
  TestList make_list(const ListSpec& spec = ListSpec{}) {
    TestList list(system.files(), spec);
    list.create();
    return list;
  }
  // The fatal-error screen as it stood at the wait for RETURN, or the last screen.
  const VirtualScreen& fatal_screen() {
    // After a fatal error the run ends once RETURN is pressed, so the last recorded wait is the
    // one with the message. Tests that go on to another prompt must look one wait further back
    // instead.
    const auto& waits = system.terminal().screens_at_waits();
    return waits.empty() ? system.screen() : waits.back();
  }

  SystemHarness system;
};

TEST_F(SelectFileTest, AsksOnTheCurrentFileRowOfTheMenu) {
  system.type("SF{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(22), std::string(9, ' ') + "Current File:");
  EXPECT_EQ(system.screen().cursor_row, 22);
  // The label fills text positions 9 to 21, which are columns 10 to 22. One blank follows, so
  // typing starts in column 24.
  EXPECT_EQ(system.screen().cursor_column, 24);
  EXPECT_EQ(system.row(6), std::string(28, ' ') + "SF - Select File") << "the menu stays on the screen";
}

// Leaving the prompt is no error: the row is blanked, the cursor returns to the selection row, the
// block still names no list and the bell stays silent.
TEST_F(SelectFileTest, EscapeErasesThePromptAndAsksForASelectionAgain) {
  system.type("SF{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(22), "");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.screen().cursor_row, 16);
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_EQ(system.terminal().bells(), 0);
}

TEST_F(SelectFileTest, NothingTypedAsksAgain) {
  // The first RETURN ends the command, the second answers the file prompt with an empty name. That
  // repeats the prompt without a message or bell, unlike a name that is rejected.
  system.type("SF{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(22), std::string(9, ' ') + "Current File:");
  EXPECT_EQ(system.screen().cursor_row, 22);
  EXPECT_EQ(system.terminal().bells(), 0);
}

TEST_F(SelectFileTest, SelectsTheListAndReadsItsDefinitionAndHeader) {
  ListSpec spec;
  // Index 1 is on item 1 and index 2 on item 3. The 0 leaves the third place without an index, so
  // the count expected below is 2.
  spec.index_items = {1, 3, 0};
  // The capacity read back is two more than the records reserved: 7 gives 9. Those two are taken
  // off again when the remaining records are shown.
  spec.reserved = 7;
  TestList list = make_list(spec);
  list.add({"Smith", "Ann", "Leeds"});
  system.type("SF{RET}members{RET}");
  system.run_until_script_ends();
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.current_file, "MEMBERS");  // the field takes capitals
  // Entry 0 holds the list's title; the items start at 1.
  EXPECT_EQ(b.item_names[0], "Club members");
  EXPECT_EQ(b.item_names[1], "Last name");
  EXPECT_EQ(b.item_names[2], "First name");
  EXPECT_EQ(b.item_names[3], "City");
  EXPECT_EQ(b.item_count, 3);
  // "First name" is the longest of the three names, with 10 characters.
  EXPECT_EQ(b.longest_item_name, 10);
  // Three more than the sum of the item lengths: 3 + 37 = 40.
  EXPECT_EQ(b.record_length, 3 + 15 + 10 + 12);
  EXPECT_EQ(b.index_count, 2);
  EXPECT_EQ(b.index_item(1), 1);
  EXPECT_EQ(b.index_item(2), 3);
  EXPECT_EQ(b.capacity, 9);
  // The only record added has number 3, since the numbering of members starts after the two places
  // that the capacity counts beyond the reserved ones.
  EXPECT_EQ(b.high_record, 3);
  EXPECT_EQ(b.free_head, 0);
  EXPECT_EQ(b.used_count, 1);
  // Back at the menu, with the current-file line: 1 used, 9 - 1 - 2 remaining.
  std::string line = system.screen().row_text(22);
  EXPECT_EQ(line.substr(9, 13), "Current file:");
  EXPECT_EQ(line.substr(23, 7), "MEMBERS");
  // Both counts are right-aligned in five columns, so the blanks before the digit are part of what
  // is checked.
  EXPECT_EQ(line.substr(37, 5), "    1");
  EXPECT_EQ(line.substr(56, 5), "    6");
  EXPECT_EQ(system.screen().cursor_row, 16);
}

// The counts of the current-file line for lists up to the largest: each count whole in its field and a
// blank apart from the text before it.
struct LongListCase {
  // Goes through test_name because GoogleTest takes only letters, digits and underscores in the
  // name of a parameterized case, and these texts have commas and blanks.
  const char* name;
  // Used and remaining add up to 32,765 in each row: 9,999 used leaves 22,766. The step from 9,999
  // to 10,000 is where the count first fills all five digits.
  int used;  // of 32,765 reserved
  const char* row;
};

// clang-format off
const LongListCase kLongLists[] = {
    {"an empty full list", 0,
     "         Current file: MEMBERS           0 Records used 32765 Remaining"},
    {"9,999 records", 9999,
     "         Current file: MEMBERS        9999 Records used 22766 Remaining"},
    {"10,000 records", 10000,
     "         Current file: MEMBERS       10000 Records used 22765 Remaining"},
    {"32,765 records, the list full", 32765,
     "         Current file: MEMBERS       32765 Records used     0 Remaining"},
};
// clang-format on

class LongListTest : public SelectFileTest, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(LongListTest, ShowsItsCountsOnTheCurrentFileLine) {
  ListSpec spec;
  // The largest list. With the two extra places its capacity is 32,767, the highest value a signed
  // 16-bit number can hold, so arithmetic on these counts has no room to spare.
  spec.reserved = kMaxReserved;
  TestList list = make_list(spec);
  // Only the counts are under test, so the records are added without filing keys for them.
  list.add_many_without_keys(GetParam().used, 1,
                             [](int n) { return std::vector<std::string>{std::to_string(n)}; });
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(22), GetParam().row);
  EXPECT_EQ(system.block().used_count, GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(Counts, LongListTest, ::testing::ValuesIn(kLongLists),
                         [](const auto& info) { return test_name(info.param.name); });

// The drive typed before the name stays part of the current file name, both in the block and on
// the menu line.
TEST_F(SelectFileTest, ANameWithItsDriveKeepsTheDrive) {
  make_list();
  system.type("SF{RET}C:MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().current_file, "C:MEMBERS");
  EXPECT_EQ(system.screen().row_text(22).substr(23, 9), "C:MEMBERS");
}

TEST_F(SelectFileTest, AMissingListSaysFileNotFoundAndKeepsThePreviousList) {
  make_list();
  // The first selection makes MEMBERS current. OTHER does not exist, and the last RETURN
  // acknowledges the message, which brings the prompt back.
  system.type("SF{RET}MEMBERS{RET}SF{RET}OTHER{RET}{RET}");
  system.run_until_script_ends();
  const auto& waits = system.terminal().screens_at_waits();
  // The last wait is the repeated prompt, where the keys ran out; the one before it still has the
  // message on the screen.
  const VirtualScreen& message = waits[waits.size() - 2];  // at the wait for RETURN
  EXPECT_EQ(message.row_text(22).substr(34, 29), "File not found - Press RETURN");
  // Column 35 is the first character of the message, at text position 34.
  EXPECT_TRUE(message.at(22, 35).high);
  // The message has 29 characters from column 35, so it ends in column 63. The cursor waits one
  // blank further on, in column 65.
  EXPECT_EQ(message.cursor_column, 65);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.block().current_file, "MEMBERS");
  // Acknowledged: the prompt again.
  EXPECT_EQ(system.row(22), std::string(9, ' ') + "Current File:");
}

TEST_F(SelectFileTest, ARejectedNameShowsTheCheckMessageOnThePromptRow) {
  system.type("SF{RET}A.B{RET}{RET}");
  system.run_until_script_ends();
  const auto& waits = system.terminal().screens_at_waits();
  EXPECT_EQ(waits[waits.size() - 2].row_text(22).substr(34, 41), "Invalid drive or file name - Press RETURN");
  EXPECT_EQ(system.row(22), std::string(9, ' ') + "Current File:");
}

// Titles as stored (25 characters) and the title Select File takes from them.
struct TitleCase {
  const char* stored;
  const char* taken;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << "title " << printable(c.stored); }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SelectFileTest.
class TitleTrimTest : public SelectFileTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTrimTest, TrimsTheTitle) {
  ListSpec spec;
  spec.title = GetParam().stored;
  make_list(spec);
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().item_names[0], GetParam().taken);
}

// A title that fills all 25 characters is kept whole, and a single blank inside a title does not
// end it. A long run of blanks does, and the text after it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTrimTest,
    ::testing::Values(TitleCase{"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
                      TitleCase{"Two words", "Two words"}, TitleCase{"One                  Two", "One"}),
    NameBy<&TitleCase::stored>());

// Item lengths and the record length derived from them.
struct RecordLengthCase {
  // Name and length of each item, in the order in which they stand in the record.
  std::vector<std::pair<std::string, int>> items;
  // 3 + 20 + 30 + 40 gives 93. The short case would give 3 + 12 = 15 but expects 16, and since 93
  // stays odd this is a lower limit, not rounding.
  int record_length;
};

void PrintTo(const RecordLengthCase& c, std::ostream* os) {
  *os << "item lengths";
  for (const auto& item : c.items) *os << " " << item.second;
}

class RecordLengthTest : public SelectFileTest, public ::testing::WithParamInterface<RecordLengthCase> {};

TEST_P(RecordLengthTest, DerivesTheRecordLength) {
  ListSpec spec;
  spec.items = GetParam().items;
  make_list(spec);
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().record_length, GetParam().record_length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordLengthTest,
                         ::testing::Values(RecordLengthCase{{{"A", 3}, {"B", 4}, {"C", 5}}, 16},
                                           RecordLengthCase{{{"A", 20}, {"B", 30}, {"C", 40}}, 93}),
                         [](const auto& info) {
                           // Names must be unique within a suite, so a further case needs a record
                           // length that is not listed yet.
                           return "RecordLength" + std::to_string(info.param.record_length);
                         });

TEST_F(SelectFileTest, SelectingTheCurrentListAgainRereadsItsDefinition) {
  TestList list = make_list();
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  ListSpec renamed;
  renamed.title = "Renamed";
  // Writes the files of the same list anew with another title while the list is current. The new
  // title can reach the block only if the second selection reads the definition from the disk
  // again.
  TestList again(system.files(), renamed);
  again.create();
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().item_names[0], "Renamed");
}

TEST_F(SelectFileTest, AMissingDataFileIsFatalError133) {
  make_list();
  // Only the data file goes; the definition stays, so the name is still found and the failure
  // comes at the later step of opening the data.
  std::filesystem::remove(system.drive_c() / "MEMBERS.DAT");
  system.type("SF{RET}MEMBERS{RET}{RET}");
  // The last RETURN in the script acknowledges the fatal screen and lets the run end by itself,
  // hence run() and its result instead of running until the keys are used up.
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  const VirtualScreen& shown = fatal_screen();
  EXPECT_EQ(shown.row_text(23).substr(17, 3), "133");
  EXPECT_EQ(shown.row_text(24).substr(17, 6), "  1040");
  // The list must not count as current when its data could not be opened, although its definition
  // was found.
  EXPECT_TRUE(system.block().current_file.empty());
}

// A directory or a named pipe where the data file belongs is no missing data file: 75, its detail
// saying what the name is.
class DataFileNoPlainFileTest : public SelectFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DataFileNoPlainFileTest, IsFatalError75SayingWhatItIs) {
  const bool directory = GetParam();
  make_list();
  const std::filesystem::path data = system.drive_c() / "MEMBERS.DAT";
  // The name has to be free first: neither a directory nor a pipe can be made where a file stands.
  std::filesystem::remove(data);
  if (directory) {
    std::filesystem::create_directory(data);
  } else {
    // A pipe with no writer makes an ordinary open for reading wait forever, so a program that
    // opened it before looking at its kind could hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
  }
  system.type("SF{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  const VirtualScreen& shown = fatal_screen();
  // The code is right-aligned in three columns, so 75 has a blank before it.
  EXPECT_EQ(shown.row_text(23).substr(17, 3), " 75") << shown.dump();
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(
      system.fatal_error()->detail,
      std::string("MEMBERS.DAT is ") + (directory ? "a directory" : "a named pipe (FIFO)") + ", not a file");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataFileNoPlainFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Directory" : "NamedPipe");
                         });

TEST_F(SelectFileTest, ProduceReportWithoutAListAsksForOneThenPassesControlOn) {
  make_list();
  system.type("PR{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  // RDSTART runs first and RDUF asks for the list. RDPR follows only because the choice made at
  // the menu is still pending in the block after the selection.
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF", "RDPR"}));
  EXPECT_EQ(system.block().current_file, "MEMBERS");
  EXPECT_EQ(system.block().pending_choice, command::kProduceReport);
}

TEST_F(SelectFileTest, EscapeWhenAListIsNeededDropsTheCommand) {
  system.type("DP{RET}{ESC}");
  system.run_until_script_ends();
  // The menu is back on the screen without a second RDSTART and without the program for the
  // dropped command, so the run stays in RDUF.
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF"}));
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.row(22), "");
}

// Whether this process holds `path` open, by the links of its descriptors.
bool holds_open(const std::filesystem::path& path) {
  // On Linux this directory has one link for each open descriptor of the process. The links give
  // resolved paths, so the caller must pass a canonical path or the comparison fails even for an
  // open file.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone by the time its link is read. With an error code the call then
    // returns an empty path, which matches no real file, instead of throwing.
    std::error_code ignored;
    if (std::filesystem::read_symlink(fd.path(), ignored) == path) return true;
  }
  return false;
}

// A keyboard that notes, when its script has run out, whether a file is open at that prompt.
class ProbingTerminal : public ScriptedTerminal {
 public:
  explicit ProbingTerminal(std::filesystem::path file) : file_(std::move(file)) {}
  KeyStroke wait_key() override {
    // Looks before handing over to the base class, which throws when no keys are left. Once the
    // exception unwinds the program, its files would be closed and the answer would be false each
    // time.
    if (keys_left() == 0) file_open = holds_open(file_);
    return ScriptedTerminal::wait_key();
  }
  // Stays empty if the keys never ran out at a prompt, which tells "not looked" apart from "not
  // open".
  std::optional<bool> file_open;

 private:
  std::filesystem::path file_;
};

// Keys that select a list, and whether its data file is open at the prompt that follows.
struct DataFileCase {
  const char* keys;
  bool open;
  const char* why;
};

void PrintTo(const DataFileCase& c, std::ostream* os) { *os << c.why << ": " << c.keys; }

class DataFileOpenTest : public SelectFileTest, public ::testing::WithParamInterface<DataFileCase> {};

TEST_P(DataFileOpenTest, StaysOpenOnlyForUpdateFile) {
  make_list();
  // The file must exist for this call, so the list is made first. The result has the form in which
  // the descriptor links name the file.
  const std::filesystem::path data = std::filesystem::canonical(system.drive_c() / "MEMBERS.DAT");
  ProbingTerminal terminal(data);
  terminal.type(GetParam().keys);
  ScreenDriver screen(terminal);
  CapturedPrinter printer;
  BTreeKeyedAccess keyed_access(system.files());
  // Put together by hand because the probing terminal has to take the place of the harness's own;
  // the files and the disk are still the harness's, where the list was made.
  Resident resident{screen, keyed_access, system.disk(), system.files(), terminal, &printer};
  HandoverBlock block;
  // Running out of keys is the normal end here: the exception leaves run_system from the prompt at
  // which the probe was taken.
  EXPECT_THROW(run_system(make_program, block, resident), ScriptExhausted);
  EXPECT_EQ(block.current_file, "MEMBERS");
  ASSERT_TRUE(terminal.file_open.has_value());
  EXPECT_EQ(*terminal.file_open, GetParam().open) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DataFileOpenTest,
    ::testing::Values(DataFileCase{"SF{RET}MEMBERS{RET}", false, "from the menu: closed, header copied"},
                      DataFileCase{"UF{RET}MEMBERS{RET}", true, "for Update File: open at the key prompt"}),
    NameBy<&DataFileCase::why>());

// Every file of the list is closed again when Update File ends (here with ESC at the index choice).
class ClosedAfterUpdateFileTest : public SelectFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosedAfterUpdateFileTest, IsNotHeldOpenAtTheMenu) {
  ListSpec spec;
  // Two indexes give the list a second index file, which one of the cases names, and make Update
  // File ask which index to use.
  spec.index_items = {1, 3, 0};
  make_list(spec);
  ProbingTerminal terminal(std::filesystem::canonical(system.drive_c() / GetParam()));
  // After the name, RETURN takes the index offered, the first ESC leaves the key prompt and the
  // second leaves the index choice, which ends Update File at the menu.
  terminal.type("UF{RET}MEMBERS{RET}{RET}{ESC}{ESC}");
  ScreenDriver screen(terminal);
  CapturedPrinter printer;
  BTreeKeyedAccess keyed_access(system.files());
  Resident resident{screen, keyed_access, system.disk(), system.files(), terminal, &printer};
  HandoverBlock block;
  EXPECT_THROW(run_system(make_program, block, resident), ScriptExhausted);
  EXPECT_EQ(screen.screen().row_text(16).substr(28, 16), "Enter selection:");
  ASSERT_TRUE(terminal.file_open.has_value());
  EXPECT_FALSE(*terminal.file_open);
}

INSTANTIATE_TEST_SUITE_P(Files, ClosedAfterUpdateFileTest,
                         ::testing::Values("MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.KY2"));

TEST_F(SelectFileTest, UpdateFileWithoutAListAsksForOneFirst) {
  make_list();
  system.type("UF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(2), "** Update File: Club members **");
  EXPECT_EQ(system.row(5), "Last name:");
}

TEST_F(SelectFileTest, EscapeAtTheSelectFileOfUpdateFileGoesBackToTheMenu) {
  make_list();
  system.type("UF{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.row(22), "");
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF"}));
}

// A list selected after another has been updated gets Update File screens of its own: heading and labels.
TEST_F(SelectFileTest, AnotherListSelectedGetsItsOwnUpdateFileScreens) {
  make_list();
  ListSpec stock;
  stock.name = "STOCK";
  stock.title = "Parts";
  stock.items = {{"Part", 8}, {"Shelf", 4}};
  TestList other = make_list(stock);
  other.add({"Bolt", "A1"});
  // ESC leaves the first list's key prompt for the menu. The second UF asks for no file since
  // STOCK is current by then, so the final RETURN is an empty key, which brings up the one record.
  system.type("UF{RET}MEMBERS{RET}{ESC}SF{RET}STOCK{RET}UF{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(2), "** Update File: Parts **");
  // Labels are filled with dots to the width of the longest, so "Part" gets one to match "Shelf".
  EXPECT_EQ(system.row(8).substr(0, 12), "Part.: Bolt ");
  EXPECT_EQ(system.row(9), "Shelf: A1");
}

// A list that another process has current: the other process is a child holding the list's lock, as a
// second rdstart on another terminal holds the lock of its current list.
class ListInUseTest : public SelectFileTest {
 protected:
  // Both lists are complete before any child takes a lock, so a test can hold MEMBERS while STOCK
  // stays free to select.
  ListInUseTest() {
    make_list();
    ListSpec stock;
    stock.name = "STOCK";
    stock.title = "Parts";
    make_list(stock);
  }
  using Call = FaultyFileSystem::Call;
  // What the list MEMBERS had read or written through the file system.
  int touches_of_members() {
    // The counts run from the start of the fixture and include the making of the list, so only a
    // difference between two calls has a meaning.
    int touches = 0;
    for (const char* file : {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1"}) {
      touches += system.files().calls(Call::kOpen, file) + system.files().calls(Call::kWrite, file);
    }
    return touches;
  }
};

// Where Select File is asked for the list in use, and the list current before.
struct InUseCase {
  const char* why;
  // The keys end at the file prompt; the test adds the name and the two RETURNs itself.
  const char* keys;
  const char* current;
};

void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class InUseRefusedTest : public ListInUseTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(InUseRefusedTest, ShowsTheMessageOnThePromptRowAndChangesNothing) {
  LockingChild other(system.files(), "MEMBERS");
  // The child must hold the lock before any key is typed; otherwise the selection could succeed
  // and the checks below would mean nothing.
  ASSERT_TRUE(other.holds());
  // Counts writes to all files. The case that first selects STOCK must leave it unchanged too, so
  // a selection that succeeds writes nothing either.
  const int writes_before = system.files().calls(Call::kWrite);
  const int touches_before = touches_of_members();
  system.type(std::string(GetParam().keys) + "MEMBERS{RET}{RET}");
  system.run_until_script_ends();

  const auto& waits = system.terminal().screens_at_waits();
  const VirtualScreen& message = waits[waits.size() - 2];  // at the wait for RETURN
  EXPECT_EQ(message.row_text(22).substr(34, 42), "List in use by another user - Press RETURN");
  EXPECT_TRUE(message.at(22, 35).high);
  EXPECT_EQ(message.cursor_row, 22);
  // 42 characters from column 35 end in column 76; the cursor stands one blank further on.
  EXPECT_EQ(message.cursor_column, 78);
  EXPECT_EQ(system.terminal().bells(), 1);
  // Acknowledged: the prompt again, the list current before still current.
  EXPECT_EQ(system.row(22), std::string(9, ' ') + "Current File:");
  EXPECT_EQ(system.block().current_file, GetParam().current);
  EXPECT_EQ(system.files().calls(Call::kWrite), writes_before);
  EXPECT_EQ(touches_of_members(), touches_before) << "nothing of the list was read";
}

INSTANTIATE_TEST_SUITE_P(Prompts, InUseRefusedTest,
                         ::testing::Values(InUseCase{"Select File", "SF{RET}STOCK{RET}SF{RET}", "STOCK"},
                                           InUseCase{"Update File without a list", "UF{RET}", ""},
                                           InUseCase{"Define Print Formats without a list", "DP{RET}", ""},
                                           InUseCase{"Produce Report without a list", "PR{RET}", ""}),
                         NameBy<&InUseCase::why>());

TEST_F(ListInUseTest, TheListCanBeSelectedOnceTheOtherProcessIsKilled) {
  LockingChild other(system.files(), "MEMBERS");
  ASSERT_TRUE(other.holds());
  system.type("SF{RET}MEMBERS{RET}");
  // Called when the first keys are used up, which is at the message. Typing more keys here lets
  // the same run go on, so the lock disappears between two attempts of one program.
  system.terminal().at_script_end([&] {
    EXPECT_TRUE(system.screen_shows("List in use by another user - Press RETURN"));
    EXPECT_TRUE(other.kill());
    // RETURN clears the message, and the name has to be typed again because the prompt comes back
    // empty.
    system.type("{RET}MEMBERS{RET}");
  });
  system.run_until_script_ends();
  EXPECT_EQ(system.block().current_file, "MEMBERS");
  EXPECT_EQ(system.block().item_names[0], "Club members");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
}

TEST_F(ListInUseTest, ARefusedLockIsLookedForAfterTheLibraryFile) {
  // A missing list says so, whoever holds its name: no one can have a list current that is not there.
  LockingChild other(system.files(), "NONE");
  system.type("SF{RET}NONE{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.screen_shows("File not found - Press RETURN"));
  // No attempt at a lock at all shows the order: the search for the list fails first and ends the
  // selection, so the child's lock on the name cannot change the message.
  EXPECT_EQ(system.files().calls(Call::kLock), 0);
}

}  // namespace
}  // namespace rd
