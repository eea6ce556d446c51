// Define Print Formats from the main menu: the format list and the name prompt, new formats and the
// limit of fourteen, the command line, Save and Delete, ESC at each level, and a damaged format record.

#include "formats/print_formats_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "formats/print_formats_test_util.h"
#include "frame/menu_program.h"
#include "host/change_journal.h"
#include "testing/file_bytes.h"
#include "testing/test_names.h"

namespace rd {
namespace {

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

const std::string kMainMenuSelection = blanks(28) + "Enter selection:";
// Row 4 at the name prompt, the name field blank.
const std::string kNamePromptRow = "Format:" + blanks(48) + "Current Formats:";

class FormatListTest : public PrintFormatsTest {
 protected:
  void SetUp() override { make_list(); }
  std::vector<uint8_t> library_bytes() { return read_file_bytes(system.drive_c() / "MEMBERS.QSB"); }
};

TEST_F(FormatListTest, DefinePrintFormatsIsAvailable) {
  run("");
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF", "RDDP"}));
  EXPECT_FALSE(system.screen_shows("not available"));
  EXPECT_EQ(system.row(2), "** Define Print Formats: Club members **");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(5), blanks(59) + "(None)");
  EXPECT_EQ(system.screen().cursor_row, 4);
  EXPECT_EQ(system.screen().cursor_column, 9);
}

// The heading by the list title: ": " cut to the title's length stands before it.
struct HeadingCase {
  const char* title;
  const char* heading;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << printable(c.title); }

class HeadingTest : public PrintFormatsTest, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(HeadingTest, PutsTheTitleBetweenTheAsterisks) {
  ListSpec spec;
  spec.title = GetParam().title;
  make_list(spec);
  run("");
  EXPECT_EQ(system.row(2), GetParam().heading);
}

INSTANTIATE_TEST_SUITE_P(Titles, HeadingTest,
                         ::testing::Values(HeadingCase{"", "** Define Print Formats **"},
                                           HeadingCase{"X", "** Define Print Formats:X **"},
                                           HeadingCase{"XY", "** Define Print Formats: XY **"},
                                           HeadingCase{"[Club] <A>",
                                                       "** Define Print Formats: [Club] <A> **"}),
                         [](const auto& info) { return spelled_test_name(info.param.title); });

TEST_F(FormatListTest, ListsTheStoredNamesInSlotOrder) {
  store("ZEBRA", layout(1, 30, 3));
  store("APPLE", layout(1, 30, 3));
  store("MANGO", layout(1, 30, 3));
  run("");
  EXPECT_EQ(system.row(5), blanks(59) + "ZEBRA");
  EXPECT_EQ(system.row(6), blanks(59) + "APPLE");
  EXPECT_EQ(system.row(7), blanks(59) + "MANGO");
  EXPECT_EQ(system.row(8), "");
}

TEST_F(FormatListTest, ANewFormatTakesTheSlotADeletedOneLeft) {
  store("ONE", layout(1, 30, 3));
  store("TWO", layout(1, 30, 3));
  store("THREE", layout(1, 30, 3));
  // TWO deleted, then NEW saved: it is listed second, in TWO's entry and record.
  run("TWO{RET}D{RET}Y{RET}DP{RET}" + new_format("NEW", {}) + "{ESC}S{RET}DP{RET}");
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"ONE", "NEW", "THREE"}));
  EXPECT_EQ(system.row(6), blanks(59) + "NEW");
  EXPECT_EQ(stored("NEW")->slot, 2);
}

TEST_F(FormatListTest, ABlankNameIsAskedAgain) {
  run("{RET}");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.terminal().bells(), 0);
  EXPECT_EQ(system.screen().cursor_column, 9);
}

TEST_F(FormatListTest, ANameNotStoredOffersANewFormat) {
  run("NEWONE{RET}");
  EXPECT_EQ(system.row(4), "Format: NEWONE     New format (Y/N)?" + blanks(19) + "Current Formats:");
  EXPECT_EQ(system.screen().cursor_column, 38);
}

// Answers to "New format (Y/N)?" that go back to the name prompt.
class NotANewFormatTest : public FormatListTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NotANewFormatTest, AsksForTheNameAgain) {
  const auto before = library_bytes();
  run(std::string("NEWONE{RET}") + GetParam());
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(2), "** Define Print Formats: Club members **");
  EXPECT_EQ(library_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Answers, NotANewFormatTest, ::testing::Values("N{RET}", "{RET}", "{ESC}"),
                         NameBy<>());

TEST_F(FormatListTest, EscapeAtTheNameGoesBackToTheMainMenu) {
  run("{ESC}");
  EXPECT_EQ(system.row(16), kMainMenuSelection);
  EXPECT_EQ(system.row(9), blanks(28) + "DP - Define Print Formats");
  EXPECT_EQ(system.programs_run().back(), "RDDP");
}

TEST_F(FormatListTest, EscapeAtTheDescriptionOfANewFormatAbandonsIt) {
  const auto before = library_bytes();
  run("NEWONE{RET}Y{RET}2{RET}{ESC}");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(5), blanks(59) + "(None)") << "the format list is shown again";
  EXPECT_EQ(library_bytes(), before);
}

class FullListTest : public FormatListTest {
 protected:
  void SetUp() override {
    FormatListTest::SetUp();
    for (int k = 1; k <= kMaxFormats; ++k) store("F" + std::to_string(k), layout(1, 30, 3));
  }
};

TEST_F(FullListTest, AFifteenthFormatIsRefusedWithTheMaximumMessage) {
  const auto before = library_bytes();
  run("NEWONE{RET}Y{RET}");
  // The arrow points at the names, which stay on the screen.
  EXPECT_EQ(system.row(10), "** Maximum number of formats defined **" + blanks(20) + "F6");
  EXPECT_EQ(system.row(11), "To define a new format you must delete one of these ->" + blanks(5) + "F7");
  EXPECT_EQ(system.row(24), "Press RETURN to continue or ESC to stop:");
  EXPECT_EQ(system.row(18), blanks(59) + "F14");
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(library_bytes(), before);
}

TEST_F(FullListTest, ReturnAfterTheMaximumMessageShowsTheFormatListAgain) {
  run("NEWONE{RET}Y{RET}{RET}");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(10), blanks(59) + "F6");
  EXPECT_EQ(system.row(24), "");
}

TEST_F(FullListTest, EscapeAfterTheMaximumMessageGoesBackToTheMainMenu) {
  run("NEWONE{RET}Y{RET}{ESC}");
  EXPECT_EQ(system.row(16), kMainMenuSelection);
}

TEST_F(FullListTest, AStoredFormatIsStillLoaded) {
  run("F14{RET}");
  EXPECT_EQ(system.row(24), "    Selection:");
}

// A damaged directory: thirteen formats and an entry that holds only the marker, which is neither a
// name to list nor a free entry. The new format that Save cannot store writes nothing.
// The process dying after any write of a format saved or deleted (the host's cache kept or lost): the
// next open of the list (rolling back its journal) finds the library file as before or as after, the
// directory entry and the format record together.
TEST_F(FormatListTest, ADeathAfterAnyWriteOfASaveOrDeleteLeavesTheLibraryAsBeforeOrAsAfter) {
  const struct {
    const char* what;
    std::string keys;
  } kCases[] = {
      {"a new format saved", new_format("NEWONE", {2, 35, 3, 1, 3}) + "{F3}{RET}{ESC}S{RET}"},
      {"a format deleted", "LABELS{RET}D{RET}Y{RET}"},
      {"a damaged format deleted", "BROKEN{RET}Y{RET}"},
  };
  store("LABELS", layout(1, 30, 3));
  store("BROKEN", layout(1, 30, 3));
  const uint8_t width = 80;  // BROKEN's label width: it cannot be loaded
  patch_file_bytes(system.drive_c() / "MEMBERS.QSB", 3 * 256 + 5, {&width, 1});
  const std::filesystem::path library = system.drive_c() / "MEMBERS.QSB";
  const std::filesystem::path journal = system.drive_c() / "MEMBERS.JNL";
  const auto first = library_bytes();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(library, first);
    system.files().start_journal();
    run(c.keys);
    const auto after = library_bytes();
    ASSERT_NE(after, first);
    const int writes = system.files().journal_writes();
    for (int k = 0; k <= writes + 1; ++k) {
      for (const bool cache_lost : {false, true}) {
        SCOPED_TRACE("after write " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
        system.files().restore_after_write(
            k, cache_lost ? std::set{library, journal} : std::set<std::filesystem::path>{});
        JournaledFileSystem(system.files()).roll_back("MEMBERS.JNL");
        const auto now = library_bytes();
        EXPECT_TRUE(now == first || now == after);
        if (k == writes + 1) {
          EXPECT_EQ(now, after);
        }
      }
    }
  }
}

TEST_F(FormatListTest, SaveWithNoFreeEntryWritesNothingAndEndsTheCommand) {
  for (int k = 1; k < kMaxFormats; ++k) store("F" + std::to_string(k), layout(1, 30, 3));
  const uint8_t marker = 27;
  patch_file_bytes(system.drive_c() / "MEMBERS.QSB", 256 + 9 * (kMaxFormats - 1) + 8, {&marker, 1});
  const auto before = library_bytes();
  run(new_format("NEWONE", {}) + "{ESC}S{RET}");
  EXPECT_EQ(library_bytes(), before);
  EXPECT_EQ(system.row(16), kMainMenuSelection);
  EXPECT_EQ(system.terminal().bells(), 0);
}

// LABELS is stored: 1 across, 30 wide, 3 lines, Last name at line 1, column 1.
class CommandLineTest : public FormatListTest {
 protected:
  void SetUp() override {
    FormatListTest::SetUp();
    PrintFormat format = layout(1, 30, 3);
    format.line_items[1] = {{1, 1}};
    store("LABELS", format);
  }
};

TEST_F(CommandLineTest, AStoredFormatIsShownOnTheGridWithTheCommands) {
  run("LABELS{RET}");
  EXPECT_EQ(system.row(6), blanks(23) + ".Last name******" + blanks(15) + ".");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
  EXPECT_EQ(system.row(18), "    T - Test Print                 2 - First name");
  EXPECT_EQ(system.row(19), "    I - Item Positioning           3 - City");
  EXPECT_EQ(system.row(20), "    V - Vertical Alignment");
  EXPECT_EQ(system.row(21), "    D - Delete Format");
  EXPECT_EQ(system.row(22), "    S - Save Definition");
  EXPECT_EQ(system.row(24), "    Selection:");
  EXPECT_EQ(system.screen().cursor_column, 16);
  EXPECT_EQ(system.block().format_numbers[6], 30) << "the hand-over block carries the format";
  EXPECT_EQ(system.block().format_lines[1], std::string("\x01\x01", 2));
}

// Answers at the command line that are no command: the bell, and the command line again.
class NoCommandTest : public CommandLineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoCommandTest, RingsTheBell) {
  run(std::string("LABELS{RET}") + GetParam());
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(24), "    Selection:");
  EXPECT_EQ(system.row(6), blanks(23) + ".Last name******" + blanks(15) + ".");
}

INSTANTIATE_TEST_SUITE_P(Answers, NoCommandTest, ::testing::Values("X{RET}", "{RET}", "E{RET}", "1{RET}"),
                         NameBy<>());

TEST_F(CommandLineTest, SaveRewritesTheFormatInItsSlotAndEndsAtTheMainMenu) {
  run("LABELS{RET}F{RET}" + description({2, 35, 4, 1, 3, 2, 5}) + "S{RET}");
  EXPECT_EQ(system.row(16), kMainMenuSelection);
  const std::optional<PrintFormat> saved = stored("LABELS");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->slot, 1);
  EXPECT_EQ(LabelDescription::of(*saved), (LabelDescription{2, 35, 4, 1, 3, 2, 5}));
  EXPECT_EQ(saved->line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(stored_names(), std::vector<std::string>{"LABELS"});
}

TEST_F(CommandLineTest, SaveOfANewFormatStoresItsNameAndRecord) {
  run(new_format("NEWONE", {2, 35, 3, 1, 3}) + "{F3}{RET}{ESC}S{RET}");
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"LABELS", "NEWONE"}));
  const std::optional<PrintFormat> saved = stored("NEWONE");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->slot, 2);
  EXPECT_EQ(LabelDescription::of(*saved), (LabelDescription{2, 35, 3, 1, 3, 0, 0}));
  EXPECT_EQ(saved->start_column[2], 39);
  EXPECT_EQ(saved->line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(system.row(16), kMainMenuSelection);
}

TEST_F(CommandLineTest, EscapeGoesBackToTheFormatListAndDropsTheChanges) {
  const auto before = library_bytes();
  run("LABELS{RET}F{RET}" + description({1, 40, 3}) + "I{RET}{DOWN}{F3}2{RET}{ESC}{ESC}");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(5), blanks(59) + "LABELS");
  EXPECT_EQ(library_bytes(), before);
}

TEST_F(CommandLineTest, DeleteFreesTheDirectoryEntryOnlyAndEndsAtTheMainMenu) {
  const auto before = library_bytes();
  run("LABELS{RET}D{RET}");
  EXPECT_EQ(system.row(24), "Delete (Y/N)? N");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
  run("LABELS{RET}D{RET}Y{RET}");
  EXPECT_EQ(system.row(16), kMainMenuSelection);
  EXPECT_EQ(stored_names(), std::vector<std::string>{});
  auto after = library_bytes();
  // The directory entry is nine zero bytes now; the format record (3) is as it was.
  for (int b = 0; b < 9; ++b) EXPECT_EQ(after[256 + b], 0) << "byte " << b;
  EXPECT_TRUE(std::equal(before.begin() + 512, before.begin() + 768, after.begin() + 512));
  std::copy(before.begin() + 256, before.begin() + 265, after.begin() + 256);
  EXPECT_EQ(after, before) << "nothing else is written";
}

// Answers to "Delete (Y/N)?" that keep the format: back to the command line.
class KeptFormatTest : public CommandLineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeptFormatTest, GoesBackToTheCommandLine) {
  const auto before = library_bytes();
  run(std::string("LABELS{RET}D{RET}") + GetParam());
  EXPECT_EQ(system.row(24), "    Selection:");
  EXPECT_EQ(library_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Answers, KeptFormatTest, ::testing::Values("N{RET}", "{RET}", "{ESC}"), NameBy<>());

TEST_F(CommandLineTest, DeleteOfAFormatNeverSavedWritesNothing) {
  const auto before = library_bytes();
  run(new_format("NEWONE", {}) + "{ESC}D{RET}Y{RET}");
  EXPECT_EQ(system.row(16), kMainMenuSelection);
  EXPECT_EQ(library_bytes(), before);
}

TEST_F(CommandLineTest, TheFormatIsWorkedOnInMemoryUntilSave) {
  using Call = FaultyFileSystem::Call;
  // The reads and writes of the library file during a run of `keys`.
  auto calls_of_run = [&](const std::string& keys) {
    const int reads = system.files().calls(Call::kRead, "MEMBERS.QSB");
    const int writes = system.files().calls(Call::kWrite, "MEMBERS.QSB");
    run(keys);
    return std::pair(system.files().calls(Call::kRead, "MEMBERS.QSB") - reads,
                     system.files().calls(Call::kWrite, "MEMBERS.QSB") - writes);
  };
  const auto to_command_line = calls_of_run("LABELS{RET}");
  // The same way to the command line, then every command but Save and Delete: nothing more.
  EXPECT_EQ(calls_of_run("LABELS{RET}I{RET}{RIGHT}{DOWN}{F3}2{RET}{F9}2{RET}{F3}3{RET}{ESC}F{RET}" +
                         description({2, 30, 3}) + "V{RET}{RET}{RET}T{RET}I{RET}{ESC}"),
            to_command_line);
  EXPECT_GT(calls_of_run("LABELS{RET}S{RET}").second, to_command_line.second);
}

// Whether this process holds `path` open, by the links of its descriptors.
bool holds_open(const std::filesystem::path& path) {
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(fd.path(), ignored) == path) return true;
  }
  return false;
}

// A keyboard that notes, at each wait for a key, whether the library file is open.
class ProbingTerminal : public ScriptedTerminal {
 public:
  explicit ProbingTerminal(std::filesystem::path file) : file_(std::move(file)) {}
  KeyStroke wait_key() override {
    open_at_waits.push_back(holds_open(file_));
    return ScriptedTerminal::wait_key();
  }
  std::vector<bool> open_at_waits;

 private:
  std::filesystem::path file_;
};

TEST_F(CommandLineTest, TheLibraryFileIsOpenWhileTheCommandRunsAndClosedAfter) {
  const std::filesystem::path library = std::filesystem::canonical(system.drive_c() / "MEMBERS.QSB");
  ProbingTerminal keyboard(library);
  ScreenDriver screen(keyboard);
  Resident modules = system.resident();
  Resident probed{screen, modules.keyed_access, modules.disk, modules.files, keyboard, modules.printer};
  system.start_up();
  HandoverBlock& b = system.block();
  b.current_file = "MEMBERS";
  put_definition(open_library_file(system.files(), "MEMBERS").ReadFileDefinition(), b);
  b.pending_choice = command::kDefinePrintFormats;
  switch_menu_arrangement(b);
  // The name prompt, then the command line of LABELS, then ESC twice: the main menu of RDDP.
  keyboard.type("LABELS{RET}{ESC}{ESC}");
  ProgramContext context{b, probed};
  PrintFormatsProgram program(context);
  EXPECT_THROW(program.run(), ScriptExhausted);
  std::vector<bool> open(9, true);  // the name typed key by key, the command line, the name prompt
  open.push_back(false);            // the main menu
  EXPECT_EQ(keyboard.open_at_waits, open);
}

// The library file when the command opens it, and the error the trap shows for it at location 6000.
struct LibraryCase {
  const char* why;
  bool missing;  // else cut short to one record
  int16_t error;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.why; }

class LibraryFileTest : public FormatListTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(LibraryFileTest, IsReportedWhenTheCommandOpensIt) {
  // Selected, then the library file goes (another program may have removed or damaged it).
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  const std::filesystem::path file = system.drive_c() / "MEMBERS.QSB";
  if (GetParam().missing) {
    std::filesystem::remove(file);
  } else {
    std::filesystem::resize_file(file, 256);
  }
  system.block().pending_choice = command::kDefinePrintFormats;
  switch_menu_arrangement(system.block());
  system.type("{RET}");
  EXPECT_EQ(system.run_from(program_name::kPrintFormats), RunEnd::kFatalError);
  ASSERT_TRUE(system.fatal_error());
  EXPECT_EQ(system.fatal_error()->number, GetParam().error);
  EXPECT_EQ(system.fatal_error()->location, 6000);
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryFileTest,
                         ::testing::Values(LibraryCase{"missing", true, 53},
                                           LibraryCase{"cut short", false, 141}),
                         NameBy<&LibraryCase::why>());

// Items on a line after label_lines are left out as every load leaves them out: the format loads, and
// Save writes it with those lists empty.
TEST_F(CommandLineTest, AFormatWithItemsOnALineAfterItsLastLoads) {
  const std::filesystem::path file = system.drive_c() / "MEMBERS.QSB";
  const uint8_t line_4[] = {2, 5, 2};  // the list of line 4 (offset 17 of record 3): First name at 5
  patch_file_bytes(file, 2 * 256 + 17, line_4);
  run("LABELS{RET}");
  EXPECT_FALSE(system.fatal_error());
  EXPECT_EQ(system.row(6), blanks(23) + ".Last name******" + blanks(15) + ".");
  EXPECT_EQ(system.row(24), "    Selection:");
  run("LABELS{RET}S{RET}");
  EXPECT_EQ(library_bytes()[2 * 256 + 17], 0) << "the list of line 4 stored empty";
}

// A format record that cannot be loaded (a label 80 wide) is told on the message row with the offer to
// delete it; nothing is written until the answer is Y.
class DamagedFormatTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    const uint8_t width = 80;  // byte 6 of record 3
    patch_file_bytes(system.drive_c() / "MEMBERS.QSB", 2 * 256 + 5, {&width, 1});
    damaged_ = library_bytes();
  }
  std::vector<uint8_t> damaged_;
};

TEST_F(DamagedFormatTest, IsOfferedForDeletion) {
  run("LABELS{RET}");
  EXPECT_FALSE(system.fatal_error());
  EXPECT_EQ(system.row(24), "Format LABELS is damaged - Delete (Y/N)? N");
  EXPECT_EQ(system.screen().cursor_row, 24);
  EXPECT_EQ(system.screen().cursor_column, 42);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(library_bytes(), damaged_);
}

// Answers that keep the format: the name is asked again over the format list, and nothing is written.
class DamagedFormatKeptTest : public DamagedFormatTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedFormatKeptTest, AsksForTheNameAgain) {
  run(std::string("LABELS{RET}") + GetParam());
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(5), blanks(59) + "LABELS");
  EXPECT_EQ(system.row(24), "");
  EXPECT_EQ(library_bytes(), damaged_);
}

INSTANTIATE_TEST_SUITE_P(Answers, DamagedFormatKeptTest, ::testing::Values("N{RET}", "{RET}", "{ESC}"),
                         NameBy<>());

TEST_F(DamagedFormatTest, YesFreesItsDirectoryEntryOnly) {
  run("LABELS{RET}Y{RET}");
  EXPECT_EQ(system.row(4), kNamePromptRow);
  EXPECT_EQ(system.row(5), blanks(59) + "(None)");
  std::vector<uint8_t> expected = damaged_;
  std::fill_n(expected.begin() + 256, 9, 0);  // entry 1; record 3 as it was
  EXPECT_EQ(library_bytes(), expected);
  EXPECT_FALSE(std::filesystem::exists(system.drive_c() / "MEMBERS.JNL"));
  // The slot is free: a new format takes it and its record.
  run(new_format("NEW", {}) + "{ESC}S{RET}");
  EXPECT_EQ(stored("NEW")->slot, 1);
}

// Entry 1 holds a name with a zero marker (no format FindFormat can find), entry 2 is free: the nine
// zero bytes from entry 1's marker are no entry. A new format is stored in entry 2 at its own place.
TEST_F(FormatListTest, ANewFormatGoesIntoAWholeFreeEntryOfADamagedDirectory) {
  const std::string unmarked = "BROKEN  ";
  patch_file_bytes(system.drive_c() / "MEMBERS.QSB", 256,
                   {reinterpret_cast<const uint8_t*>(unmarked.data()), unmarked.size()});
  run(new_format("NEW", {}) + "{ESC}S{RET}");
  const std::vector<uint8_t> library = library_bytes();
  const std::string entry_2(library.begin() + 256 + 9, library.begin() + 256 + 18);
  EXPECT_EQ(entry_2, "NEW     \x1b");
  EXPECT_EQ(library[256 + 8], 0) << "entry 1's marker left as it was";
  EXPECT_EQ(stored("NEW")->slot, 2);
}

}  // namespace
}  // namespace rd
