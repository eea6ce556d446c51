// rdtool sheets and rdtool format as a user runs them, over a small catalogue in ROSTER_SHEETS_DIR: the
// sheets listed, a print format stored byte for byte as Define Print Formats stores it, a stored
// format changed with its items kept where they fit, and every refusal with nothing written.

#include "rdtool/sheet_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/btree_keyed_access.h"
#include "labels/print_format.h"
#include "rdtool/rdtool_commands.h"
#include "rdtool/rdtool_run_test.h"
#include "testing/described_format.h"
#include "testing/faulty_file_system.h"
#include "testing/label_sheet_fixtures.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// Each test gets its own catalogue under dir_, named to the commands through the environment as a
// user would name it. Tests create the list themselves with make_list, since one needs other items
// and one needs no list.
class SheetCommandsTest : public RdtoolRunTest {
 protected:
  // sheets_ has its value before this body runs, from dir_ of the base class. The environment
  // belongs to the whole process, so the destructor clears the variable; otherwise later tests
  // would see this one's directory.
  SheetCommandsTest() {
    write_sheet_catalog(sheets_);
    setenv("ROSTER_SHEETS_DIR", sheets_.c_str(), 1);
  }
  ~SheetCommandsTest() override { unsetenv("ROSTER_SHEETS_DIR"); }

  // MEMBERS: Name 20, Street 24, City 12, Zip 5.
  TestList& make_list(std::vector<std::pair<std::string, int>> items = {
                          {"Name", 20}, {"Street", 24}, {"City", 12}, {"Zip", 5}}) {
    ListSpec spec;
    spec.items = std::move(items);
    list_ = std::make_unique<TestList>(fs_, spec);
    list_->create();
    return *list_;
  }

  // Three files of the list are compared whole, so a change to any of them shows, not just one to
  // the format's own record.
  std::map<std::string, std::vector<uint8_t>> list_bytes() {
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (const char* extension : {".QSB", ".DAT", ".KY1"})
      bytes[extension] = file_bytes(std::string("MEMBERS") + extension);
    return bytes;
  }

  // Runs `words`, which must be refused with `status`, `told` ending what is said on standard error,
  // nothing on standard output and the list as it was.
  void expect_refused(const std::vector<std::string>& words, int status, const std::string& told) {
    // The snapshot is taken on each call, so a test may change the list between two refusals.
    // Standard error is matched at its end since the damaged catalogue files are told before the
    // refusal.
    const auto before = list_bytes();
    const Run result = run(words);
    EXPECT_EQ(result.status, status) << told;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(told)) << result.err;
    EXPECT_EQ(list_bytes(), before);
  }

  LibraryRecordBytes record(int number) {
    return open_library_file(fs_, "MEMBERS").read_library_record(number);
  }

  const std::filesystem::path sheets_ = dir_ / "sheets";
  std::unique_ptr<TestList> list_;
};

// What the damaged fixture files say on every run.
bool tells_damaged_files(const std::string& err, const std::string& command) {
  // One sheet left out of a readable file, and one file that is not XML at all: the two kinds of
  // problem that read_catalog tells apart.
  return err.find("rdtool " + command + ": damaged-templates.xml: Bad NUMBER left out") !=
             std::string::npos &&
         err.find("rdtool " + command + ": garbage-templates.xml: not XML") != std::string::npos;
}

TEST_F(SheetCommandsTest, SheetsListsTheSheetsThatHoldEveryWord) {
  // Words match without regard to case and may be in different fields: test is in the brand,
  // ADDRESS in the description.
  const Run address = run({"sheets", "test", "ADDRESS"});
  EXPECT_EQ(address.status, 0) << address.err;
  EXPECT_EQ(address.out,
            "Test CHAIN  Address Labels  US-Letter  3 x 10  66.7 x 25.4 mm\n"
            "Test L30  Address Labels  US-Letter  3 x 10  66.7 x 25.4 mm\n"
            "Test L30B  Address Labels  US-Letter  3 x 10  66.7 x 25.4 mm\n")
      << "in file order: the damaged file's equivalent of an equivalent first";
  EXPECT_TRUE(tells_damaged_files(address.err, "sheets")) << address.err;

  EXPECT_EQ(run({"sheets", "labels", "round"}).out,
            "Test ROUND  Round Labels  US-Letter  4 x 5  round 38.1 mm\n");
  // For a sheet with more than one layout the count is the sum over its layouts, 8 here, in place
  // of across x down.
  EXPECT_EQ(run({"sheets", "two layouts"}).out,
            "Test TWO  Two layouts  US-Letter  8 in 2 layouts  50.8 x 25.4 mm\n");
  EXPECT_EQ(run({"sheets", "cd/dvd"}).out, "Test CD  CD/DVD Labels  A4  1 x 2  CD 117.0 mm\n");
  // The '?' is part of the expected text: an escape byte in its place, which with [2J would clear
  // a terminal, would fail here.
  EXPECT_EQ(run({"sheets", "clear"}).out, "Test GOOD  Clear?[2J screen  A4  1 x 1  50.8 x 25.4 mm\n");

  const Run all = run({"sheets"});
  EXPECT_EQ(all.status, 0);
  // There is one line a sheet, so this number has to follow the catalogue fixture when sheets are
  // added to it.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 12) << all.out;

  // Test ROUND holds two of these words; one word missing is enough to leave a sheet out.
  const Run none = run({"sheets", "test", "mailing", "round"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(none.err.ends_with("rdtool sheets: no sheet of the catalogue holds those words\n")) << none.err;
}

TEST_F(SheetCommandsTest, NoCatalogueIsToldWithWhatToDo) {
  make_list();
  const auto before = list_bytes();
  const std::string missing = (dir_ / "none").string();
  setenv("ROSTER_SHEETS_DIR", missing.c_str(), 1);
  // Both commands say the same after their own prefix. The whole of standard error is compared, so
  // run_format may add no second message of its own.
  const std::string told = "no catalogue of label sheets in " + missing +
                           " (No such file or directory): install the package glabels-data, or name the "
                           "catalogue's directory in ROSTER_SHEETS_DIR\n";
  const Run sheets = run({"sheets"});
  EXPECT_EQ(sheets.status, 2);
  EXPECT_EQ(sheets.err, "rdtool sheets: " + told);
  const Run format = run({"format", "MEMBERS", "LABELS", "--sheet", "Test L30"});
  EXPECT_EQ(format.status, 2);
  EXPECT_EQ(format.err, "rdtool format: " + told);
  EXPECT_EQ(list_bytes(), before);
}

TEST_F(SheetCommandsTest, FormatStoresANewFormatAsDefinePrintFormatsStoresIt) {
  make_list();
  const Run result = run({"format", "members", "LABELS", "--sheet", "test l30"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "rdtool format: garbage-templates.xml: not XML (Error parsing element attribute at byte 34); "
            "no sheet read from it\n")
      << "of the sheets left out none is told but the one asked for";
  // 24 columns and 4 between put the labels 28 apart, at 1, 29 and 57. 5 lines and 1 between make
  // 6 a row, 10 rows make 60, and the 6 extra lines bring the page to 66.
  EXPECT_EQ(
      result.out,
      "MEMBERS: print format LABELS stored for Test L30 (US-Letter): 3 across, 24 wide, 5 lines, 1 between "
      "rows, 4 between labels, starting columns 1, 29, 57, 6 extra lines every 10 rows\n"
      "Print on the sheet with ROSTER_PRINTER=pdf:DIRECTORY and\n"
      "  ROSTER_PAPER=Letter ROSTER_PRINTER_OFFSET=15.10,5.60\n"
      "or\n"
      "  ROSTER_SHEET=\"Test L30\"\n");

  // Define Print Formats: a new format LABELS, the description "Print 3 record(s) across", "24
  // characters wide by 5 lines long", "Skip 1 line(s) between", "put 4 characters between", "Skip 6
  // extra line(s) every 10", accepted (default starting columns 1, 29, 57), saved: directory entry 1,
  // library record 3.
  const PrintFormat typed = described_format("LABELS", 3, 24, 5, 1, 4, 6, 10);
  // typed is built from the answers above without the catalogue, so equal bytes show that fitting
  // the sheet arrives at the same record.
  EXPECT_EQ(record(3), encode_format_record(typed));
  const LibraryRecordBytes directory = open_library_file(fs_, "MEMBERS").read_directory();
  EXPECT_EQ(std::string(directory.begin(), directory.begin() + 9), std::string("LABELS  \x1b"));
  EXPECT_EQ(ListFormats(*std::make_unique<LibraryFile>(open_library_file(fs_, "MEMBERS"))),
            (std::vector<FormatListEntry>{{1, "LABELS  "}}));
}

// The README's worked example, with the installed catalogue: what its commands print there is what
// they print.
TEST_F(SheetCommandsTest, TheReadmesWorkedExamplePrintsWhatTheReadmeShows) {
  // Without the variable the commands fall back to the catalogue of glabels-data, which has to be
  // installed for this test to pass.
  unsetenv("ROSTER_SHEETS_DIR");
  make_list();
  // README.md is looked for one directory above this source file's own, so the source tree has to
  // be there when the test runs.
  std::ifstream readme(std::filesystem::path(__FILE__).parent_path().parent_path() / "README.md");
  std::map<std::string, std::string> shown;  // command line: the lines the README shows after it
  std::string line, command;
  while (std::getline(readme, line)) {
    if (line.starts_with("       $ rdtool ")) {
      // Nine characters go: the seven blanks of the indent, the $ and the blank after it. The
      // entry made next exists even if no output lines follow.
      command = line.substr(9);
      shown[command];
    } else if (!command.empty() && line.starts_with("       ")) {
      shown[command] += line.substr(7) + "\n";
    } else {
      // A line without the indent, a blank one included, ends the command's output.
      command.clear();
    }
  }
  const std::string sheets = "rdtool sheets avery 5160";
  const std::string format = "rdtool format MEMBERS LABELS --sheet \"Avery 5160\"";
  // For a missing command shown[...] would make an empty entry, and any output starts with an
  // empty text, so the examples must be found before they are compared.
  ASSERT_TRUE(shown.contains(sheets) && shown.contains(format)) << "the worked example was not found";
  const Run listed = run({"sheets", "avery", "5160"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(shown[sheets].ends_with("...\n"));
  // The README cuts the listing short with a line of three dots. Its four characters, line end
  // included, come off, and what is left has to open the real output.
  EXPECT_TRUE(listed.out.starts_with(shown[sheets].substr(0, shown[sheets].size() - 4))) << listed.out;
  const Run stored = run({"format", "MEMBERS", "LABELS", "--sheet", "Avery 5160"});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, shown[format]);
}

TEST_F(SheetCommandsTest, FormatChangesAStoredFormatKeepingItsItemsWhereTheyFit) {
  make_list();
  {
    // OTHER is stored first so that LABELS gets directory entry 2. The test can then show that a
    // change keeps the entry and leaves its neighbour's name alone.
    LibraryFile library = open_library_file(fs_, "MEMBERS");
    PrintFormat other;
    other.name = "OTHER   ";
    other.records_across = 1;
    ASSERT_TRUE(StoreFormat(library, other));
    PrintFormat stored;
    stored.name = "LABELS  ";
    stored.records_across = 2;
    stored.label_width = 40;
    stored.label_lines = 6;
    stored.between_chars = 2;
    DefaultStartColumns(stored);
    // On the sheet's 23 columns Name (20) and City (12) fit from column 1. Street (24) is one
    // column too long, and Zip starts at 30, beyond the edge.
    stored.line_items[1] = {{1, 1}};
    stored.line_items[2] = {{1, 2}, {30, 4}};  // Zip at 30 to 34: past the sheet's 24 columns
    stored.line_items[3] = {{1, 3}};
    ASSERT_TRUE(StoreFormat(library, stored));
    ASSERT_EQ(stored.slot, 2);
  }
  const Run result = run({"format", "MEMBERS", "LABELS", "--sheet", "Test A21"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Labels are 23 + 3 = 26 columns apart: 1, 27, 53. A row takes 8 + 1 = 9 lines, 7 rows take 63,
  // and the 7 extra lines make 70.
  EXPECT_TRUE(
      result.out.starts_with("MEMBERS: print format LABELS changed for Test A21 (A4): 3 across, 23 wide, "
                             "8 lines, 1 between rows, 3 between labels, starting columns 1, 27, 53, 7 "
                             "extra lines every 7 rows\n"
                             "  item 2 (Street) no longer fits on the label and was taken off: place it "
                             "again in Define Print Formats\n"
                             "  item 4 (Zip) no longer fits on the label and was taken off: place it again "
                             "in Define Print Formats\n"))
      << result.out;
  EXPECT_NE(result.out.find("ROSTER_PAPER=A4 ROSTER_PRINTER_OFFSET=17.47,8.74\n"), std::string::npos)
      << result.out;

  LibraryFile library = open_library_file(fs_, "MEMBERS");
  const PrintFormat changed = LoadFormat(library, 2);
  EXPECT_EQ(changed.name, "LABELS  ");
  EXPECT_EQ(changed.line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(changed.line_items[2], LineList{});
  EXPECT_EQ(changed.line_items[3], (LineList{{1, 3}}));
  EXPECT_EQ(changed.label_width, 23);
  EXPECT_EQ(LoadFormat(library, 1).name, "OTHER   ") << "the other format untouched";
}

TEST_F(SheetCommandsTest, SheetsAndFormatsThatCannotBeServedAreRefusedAndNothingWritten) {
  make_list();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  // The order matters: cases[3] is also run by its index below.
  const Case cases[] = {
      {{"format", "MEMBERS", "LABELS", "--sheet", "Test ROUND"},
       1,
       "rdtool format: Test ROUND cannot be printed on: its labels are round, and lines of characters print on "
       "rectangles only\n"},
      {{"format", "MEMBERS", "LABELS", "--sheet", "Test CD"},
       1,
       "rdtool format: Test CD cannot be printed on: its labels are CD labels, and lines of characters print on "
       "rectangles only\n"},
      {{"format", "MEMBERS", "LABELS", "--sheet", "Other CM2"},
       1,
       "rdtool format: Other CM2 cannot be printed on: 65 lines of the page are left after a sheet's rows, more "
       "than the 9 extra lines of a print format\n"},
      {{"format", "MEMBERS", "LABELS", "--sheet", "bad  huge"},
       2,
       "rdtool format: no sheet \"bad  huge\" in the catalogue (rdtool sheets lists them)\n"},
      {{"format", "MEMBERS", "LABELS", "--sheet", "Test NOPE"},
       2,
       "rdtool format: no sheet \"Test NOPE\" in the catalogue (rdtool sheets lists them)\n"},
      {{"format", "MEMBERS", "LABELS"},
       2,
       "rdtool format: give the sheet with --sheet \"BRAND PART\" (rdtool sheets lists them)\n"},
      {{"format", "MEMBERS", "LABELS123", "--sheet", "Test L30"},
       2,
       "rdtool format: a format name is 1 to 8 printable characters, not beginning with a blank\n"},
      {{"format", "MEMBERS", " LABELS", "--sheet", "Test L30"},
       2,
       "rdtool format: a format name is 1 to 8 printable characters, not beginning with a blank\n"},
  };
  const auto before = list_bytes();
  // The operand has two blanks and lower case, yet the problem told for Bad HUGE is found, because
  // read_catalog folds the case of both and the blanks of the operand. The refusal quotes the
  // operand as typed.
  const Run huge = run(cases[3].words);
  EXPECT_NE(huge.err.find("rdtool format: damaged-templates.xml: Bad HUGE left out: Label-rectangle "
                          "width=\"9000mm\" is not a length\n"),
            std::string::npos)
      << "the sheet asked for is told why it was left out: " << huge.err;
  EXPECT_EQ(huge.err.find("Bad NUMBER"), std::string::npos) << huge.err;
  // The damaged fixture files are told first; the refusal is the last line.
  for (const Case& c : cases) expect_refused(c.words, c.status, c.err);
  EXPECT_EQ(list_bytes(), before);
}

TEST_F(SheetCommandsTest, ALabelNarrowerThanEveryItemIsRefused) {
  // The shorter item, at 25, is one column more than the label's 24, so neither item could be
  // placed anywhere on it.
  make_list({{"Name", 30}, {"Street", 25}});
  expect_refused(
      {"format", "MEMBERS", "LABELS", "--sheet", "Test L30"}, 1,
      "rdtool format: Test L30 cannot be printed on: its labels are 24 columns wide, narrower than the "
      "shortest item of the list (25)\n");
}

TEST_F(SheetCommandsTest, AFifteenthFormatAndAStoredOneThatCannotBeLoadedAreRefused) {
  make_list();
  {
    LibraryFile library = open_library_file(fs_, "MEMBERS");
    for (int n = 1; n <= kMaxFormats; ++n) {
      PrintFormat format;
      format.name = "F" + std::to_string(n);
      format.name.resize(kDirectoryNameWidth, ' ');
      format.records_across = 1;
      // F14's starting column stays 0: a record that cannot be loaded.
      if (n < kMaxFormats) DefaultStartColumns(format);
      ASSERT_TRUE(StoreFormat(library, format));
    }
  }
  expect_refused({"format", "MEMBERS", "LABELS", "--sheet", "Test L30"}, 1,
                 "rdtool format: MEMBERS holds 14 print formats already, the most a list holds\n");
  // F3 is stored already, so run_format does not reach the test of the count. The list changes
  // here, which is why each refusal compares with a snapshot of its own.
  const Run changed = run({"format", "MEMBERS", "F3", "--sheet", "Test L30"});
  EXPECT_EQ(changed.status, 0) << "a stored one is changed: " << changed.err;
  expect_refused(
      {"format", "MEMBERS", "F14", "--sheet", "Test L30"}, 1,
      "rdtool format: the stored format F14 cannot be loaded (rdtool check tells why); delete it in "
      "Define Print Formats first\n");
}

TEST_F(SheetCommandsTest, AFullDiskLeavesTheListAsItWas) {
  make_list();
  const auto before = list_bytes();
  // The command writes through the journal, the journal through the faulty layer, and that to fs_.
  // The fault starts at the first write and persists, so writes tried after it meet a full disk
  // too.
  FaultyFileSystem faulty(fs_);
  JournaledFileSystem journaled(faulty);
  faulty.fail({.call = FaultyFileSystem::Call::kWrite,
               .nth = 1,
               .fault = FaultyFileSystem::Fault::kDiskFull,
               .persists = true});
  const Run result = run({"format", "MEMBERS", "LABELS", "--sheet", "Test L30"}, &journaled);
  EXPECT_EQ(result.status, 2);
  // This shows that the fault was met; otherwise the refusal might have another cause.
  EXPECT_GE(faulty.failures(), 1);
  EXPECT_TRUE(result.err.ends_with("rdtool format: the disk is full; MEMBERS is as it was\n")) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(list_bytes(), before);
}

}  // namespace
}  // namespace rd
