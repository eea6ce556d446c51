// rdtool export and rdtool import as a user runs them: the CSV a list gives, the round trip through a
// fresh list of the same definition, an import into a list that holds records, the faults of a refused
// file, --dry-run, the options, a list another process has in use, and a failed write.

#include "rdtool/transfer_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"
#include "rdtool/rdtool_run_test.h"
#include "repair/list_check.h"
#include "testing/fake_disk_services.h"
#include "testing/faulty_file_system.h"
#include "testing/locking_child.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

class TransferTest : public RdtoolRunTest {
 protected:
  // Makes the list `name` of the address items with these records (in code page 437).
  TestList& make_list(const std::string& name, const std::vector<std::vector<std::string>>& records,
                      int reserved = 10) {
    // Held by pointer so that the reference returned stays good when a later call makes lists_
    // grow.
    lists_.push_back(std::make_unique<TestList>(fs_, address_spec(name, reserved)));
    TestList& list = *lists_.back();
    list.create();
    // The assumed City and the 2 copies differ from a blank and from the 1 copy of the records
    // added below, so a test can tell a column missing from the CSV from one with an empty value.
    list.set_assumed_values({"", "", "", "", "SPRINGFIELD"}, 2);
    for (const auto& values : records) list.add(values);
    return list;
  }

  std::string host_file(const std::string& name) const { return (dir_ / name).string(); }
  // Binary, so the line ends reach the file just as the test wrote them, "\r\n" or "\n".
  void write_host_file(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read_host_file(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The bytes of the definition, the data and the three indexes, by extension. Comparing two such
  // maps shows whether a command changed the list, even where its records would still read the
  // same.
  std::map<std::string, std::vector<uint8_t>> list_bytes(const std::string& name) {
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (const char* extension : {".QSB", ".DAT", ".KY1", ".KY2", ".KY3"})
      bytes[extension] = file_bytes(name + extension);
    return bytes;
  }

  std::vector<std::unique_ptr<TestList>> lists_;
};

// The header row of an export of these items: the items in their order, with the copies as the
// last column.
constexpr const char* kHeader = "Last name,First name,Address,Address/2,City,copies\r\n";

TEST_F(TransferTest, ExportByPrimaryIndexAndByRecordNumber) {
  TestList& list = make_list("MEMBERS", {{"SMITH", "JOHN", "1 Main St", "", "SPRINGFIELD"},
                                         {"BROWN", "ANN", "2 Elm St", "Flat 3", "CAPITAL CITY"},
                                         {"SMITH", "ADA", "", "", ""}});
  // Label copies as the list keeps them: 0 for record 4.
  {
    // The block closes the data file before the export opens the list. ReadRecord loads the record
    // into record(), so WriteRecord puts it back with nothing but the copies changed.
    DataFile data = OpenDataFile(fs_, list.block());
    data.ReadRecord(4);
    data.record().copies = 0;
    data.WriteRecord(4);
  }
  // The name is given in small letters on purpose: it has to find the list MEMBERS.
  const Run by_index = run({"export", "members"});
  EXPECT_EQ(by_index.status, 0) << by_index.err;
  EXPECT_EQ(by_index.err, "");
  // The primary key is the last name alone. The two SMITHs are equal in it, and JOHN, record 3,
  // comes before ADA, record 5, although ADA sorts first by first name.
  EXPECT_EQ(by_index.out, std::string(kHeader) +
                              "BROWN,ANN,2 Elm St,Flat 3,CAPITAL CITY,0\r\n"
                              "SMITH,JOHN,1 Main St,,SPRINGFIELD,1\r\n"
                              "SMITH,ADA,,,,1\r\n")
      << "equal keys by record number";
  // The records come as they were added, which is the order of their numbers.
  const Run by_record = run({"export", "--order", "record", "MEMBERS"});
  EXPECT_EQ(by_record.status, 0);
  EXPECT_EQ(by_record.out, std::string(kHeader) +
                               "SMITH,JOHN,1 Main St,,SPRINGFIELD,1\r\n"
                               "BROWN,ANN,2 Elm St,Flat 3,CAPITAL CITY,0\r\n"
                               "SMITH,ADA,,,,1\r\n");
  // The value joined to its option with "=" must mean the same as the value in a word of its own.
  EXPECT_EQ(run({"export", "--order=record", "MEMBERS"}).out, by_record.out);

  // Here the option follows the operand, and its short form is used.
  const Run to_file = run({"export", "MEMBERS", "-o", host_file("members.csv")});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "MEMBERS: 3 records written to " + host_file("members.csv") + "\n");
  // The file must hold the same bytes as standard output, line ends included.
  EXPECT_EQ(read_host_file("members.csv"), by_index.out);
}

// Export, import into a fresh list of the same definition, export again: the same CSV, with quotes,
// commas, line breaks and names of other languages.
TEST_F(TransferTest, RoundTripGivesTheSameFile) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: "\xE1e" would be read as one number, not as a character and an "e".
  make_list("MEMBERS", {{"M\x81ller", "J\x81rgen",
                         "Hauptstra\xE1"
                         "e 1",
                         "", "M\x81nchen"},
                        {"\xA5\xA3\xA4"
                         "ez",
                         "Jos\x82", "Calle \"Mayor\", 5", "2\xA7 izq.", "Le\xA2n"},
                        {"O'Brien", "Zo\x89", "1 Main St\r\nFlat 2", "Line\nbreak", "Cork, IE"},
                        {"M\x81ller", "Anna", "  leading blanks", "", ""},
                        {"SMITH", "", "", "", ""}});
  const Run first = run({"export", "MEMBERS", "-o", host_file("first.csv")});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string csv = read_host_file("first.csv");
  // The list holds the u with two dots as the single byte 81 of code page 437, and the CSV holds
  // it in UTF-8 as C3 BC.
  EXPECT_NE(csv.find("M\xC3\xBCller,J\xC3\xBCrgen"), std::string::npos) << csv;
  // A value with a quote or a comma is put in quotes, and each quote inside it is doubled.
  EXPECT_NE(csv.find("\"Calle \"\"Mayor\"\", 5\""), std::string::npos) << csv;
  // Line breaks inside a value stay as they are: "\r\n" in one and a bare "\n" in the other.
  EXPECT_NE(csv.find("\"1 Main St\r\nFlat 2\",\"Line\nbreak\",\"Cork, IE\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("Zo\xC3\xAB"), std::string::npos) << csv;

  make_list("COPY", {});
  // New records are numbered in the order of the rows. The two rows with the same last name
  // therefore keep their order, and the second export can match the first byte for byte.
  const Run imported = run({"import", "COPY", host_file("first.csv")});
  EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_EQ(imported.out, "COPY: 5 records imported from " + host_file("first.csv") + "\n");
  const Run second = run({"export", "COPY", "-o", host_file("second.csv")});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(read_host_file("second.csv"), csv);
  // Equal CSV files do not show that all the indexes agree with the data, so the list is checked
  // as well.
  EXPECT_EQ(check_list(fs_, "COPY").outcome, CheckOutcome::kClean);
}

TEST_F(TransferTest, ImportKeepsTheRecordsThereAndKeysTheNewOnesInEveryIndex) {
  // These two become records 3 and 4, the first numbers a list gives out, so the imported rows
  // must get 5 and 6.
  TestList& list =
      make_list("MEMBERS", {{"SMITH", "JOHN", "", "", "SPRINGFIELD"}, {"BROWN", "ANN", "", "", "OGDEN"}});
  // The file starts with a UTF-8 byte order mark, writes the item names in other case than the
  // list, ends its lines with "\n" and leaves out most of the columns. None of this may be a
  // fault.
  write_host_file("new.csv",
                  "\xEF\xBB\xBF"
                  "last name,CITY\nADAMS,BOSTON\nSMITH,\n");
  const Run imported = run({"import", "MEMBERS", host_file("new.csv")});
  EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_EQ(check_list(fs_, "MEMBERS").outcome, CheckOutcome::kClean);
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"SMITH", "JOHN", "", "", "SPRINGFIELD"}));
  EXPECT_EQ(list.values(5), (std::vector<std::string>{"ADAMS", "", "", "", "BOSTON"}));
  // The row has a City column with nothing in it, so the item stays blank and does not take the
  // assumed SPRINGFIELD.
  EXPECT_EQ(list.values(6), (std::vector<std::string>{"SMITH", "", "", "", ""}));
  EXPECT_EQ(list.record(5).copies, 2) << "the assumed copies";
  // Pads a key with blanks to the 15 characters of Last name; the name must not be longer than
  // that, or the subtraction would wrap around.
  const auto key = [](std::string name) { return name.append(15 - name.size(), ' '); };
  const std::vector<IndexEntryRead> primary = {
      {key("ADAMS"), 5}, {key("BROWN"), 4}, {key("SMITH"), 3}, {key("SMITH"), 6}};
  EXPECT_EQ(list.entries(1), primary);
  // The new records have no first name, yet they are in the index on it: a blank value is keyed
  // like any other, so each cross index has an entry for each of the 4 records.
  EXPECT_EQ(list.entries(2).size(), 4u);
  EXPECT_EQ(list.entries(3).size(), 4u);
  // The capacity is 12, the 10 reserved and 2 more; 6 is the highest record number, and 4 records
  // are in use.
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 6, 0, 4}));
}

// The import's journal may take more than the room the list keeps: on a drive without the rest, nothing
// is imported and the bytes missing are told; with exactly that many more free, the import goes in.
TEST_F(TransferTest, AnImportWhoseJournalTheDriveCannotHoldIsRefusedWithTheBytesMissing) {
  TestList& list = make_list("MEMBERS", {{"SMITH", "JOHN", "", "", "SPRINGFIELD"}}, 200);
  std::string csv = "Last name\r\n";
  for (int i = 0; i < 150; ++i) csv += "NAME" + std::to_string(i) + "\r\n";
  write_host_file("many.csv", csv);
  FakeDiskServices disk(drives_);
  disk_ = &disk;
  constexpr int16_t kUnit = 512;
  disk.set_free_space('C', 3, kUnit);
  const auto before = list_bytes("MEMBERS");
  const Run refused = run({"import", "MEMBERS", host_file("many.csv")});
  EXPECT_EQ(refused.status, 2);
  const std::string told =
      "rdtool import: not enough room on the drive of MEMBERS for the journal of the import: ";
  ASSERT_TRUE(refused.err.starts_with(told)) << refused.err;
  EXPECT_NE(refused.err.find("; nothing imported, the list is as it was\n"), std::string::npos)
      << refused.err;
  const int64_t missing = std::stoll(refused.err.substr(told.size()));
  ASSERT_GT(missing, 0);
  EXPECT_EQ(missing % kUnit, 0) << "the journal grows by whole units";
  EXPECT_EQ(list_bytes("MEMBERS"), before);

  disk.set_free_space('C', static_cast<int16_t>(3 + missing / kUnit - 1), kUnit);
  EXPECT_EQ(run({"import", "MEMBERS", host_file("many.csv")}).status, 2) << "one unit short";
  disk.set_free_space('C', static_cast<int16_t>(3 + missing / kUnit), kUnit);
  const Run imported = run({"import", "MEMBERS", host_file("many.csv")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(list.header()[3], 151);
}

TEST_F(TransferTest, ARefusedFileIsToldWithItsPlacesAndNothingIsImported) {
  make_list("MEMBERS", {{"SMITH", "JOHN", "", "", "SPRINGFIELD"}});
  const auto before = list_bytes("MEMBERS");
  write_host_file("bad.csv",
                  "Last name,City,copies\r\n"
                  "ADAMS,BOSTON,1\r\n"
                  "AVERYLONGLASTNAME,BOSTON,1\r\n"
                  "EURO,\xE2\x82\xAC,1\r\n"
                  "X,Y,12\r\n"
                  "ONLY TWO,VALUES\r\n");
  const std::string file = host_file("bad.csv");
  const Run refused = run({"import", "MEMBERS", file});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "");
  // The last fault concerns the row as a whole, so its place has a line and no column.
  EXPECT_EQ(refused.out,
            file +
                ": line 3, column 1 (Last name): the value is 17 characters long, and \"Last name\" holds 15 "
                "(--truncate cuts such values)\n" +
                file +
                ": line 4, column 2 (City): \"\xE2\x82\xAC\" (U+20AC) is not a character a list can hold "
                "(character 1)\n" +
                file + ": line 5, column 3 (copies): \"12\" is not a number of copies from 0 to 9\n" + file +
                ": line 6: the row has 2 values; the header row has 3\n" +
                "MEMBERS: nothing imported: " + file + " has 4 faults\n");
  EXPECT_EQ(list_bytes("MEMBERS"), before);
  // A journal left behind would make the next command believe that a change was cut short.
  EXPECT_FALSE(fs_.exists("MEMBERS.JNL"));
}

TEST_F(TransferTest, MoreRowsThanRoomAreRefused) {
  make_list("SMALL", {{"A", "", "", "", ""}}, 2);
  write_host_file("two.csv", "Last name\r\nB\r\nC\r\n");
  const Run refused = run({"import", "SMALL", host_file("two.csv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("line 3: the list has room for 1 more record, and the file holds 2 rows"),
            std::string::npos)
      << refused.out;
}

TEST_F(TransferTest, ManyFaultsAreCountedAfterTheFirstTwenty) {
  // Room for 30, so that the 25 rows have no fault but their copies.
  make_list("MEMBERS", {}, 30);
  std::string csv = "Last name,copies\r\n";
  for (int i = 0; i < 25; ++i) csv += "A,x\r\n";
  write_host_file("many.csv", csv);
  const Run refused = run({"import", "MEMBERS", host_file("many.csv")});
  EXPECT_EQ(refused.status, 1);
  // 20 faults are printed and 25 - 20 = 5 are left; the closing line still counts all 25.
  EXPECT_NE(refused.out.find(host_file("many.csv") + ": and 5 faults more\n"), std::string::npos)
      << refused.out;
  EXPECT_TRUE(refused.out.ends_with("has 25 faults\n")) << refused.out;
}

TEST_F(TransferTest, DryRunChecksAndWritesNothing) {
  make_list("MEMBERS", {{"SMITH", "JOHN", "", "", "SPRINGFIELD"}});
  const auto before = list_bytes("MEMBERS");
  write_host_file("new.csv", "Surname,Phone\r\nADAMS,555\r\n");
  // The list has no item called Surname or Phone. The map sends the first to Last name and, with
  // nothing after the "=", leaves the second out.
  const Run checked =
      run({"import", "--dry-run", "--map", "Surname=Last name,Phone=", "MEMBERS", host_file("new.csv")});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "MEMBERS: " + host_file("new.csv") +
                             " checked: its 1 record would be imported; nothing imported (--dry-run)\n");
  EXPECT_EQ(list_bytes("MEMBERS"), before);
}

TEST_F(TransferTest, CommandLinesAndListsThatCannotBeTaken) {
  make_list("MEMBERS", {});
  write_host_file("new.csv", "Last name\r\nA\r\n");
  const std::string csv = host_file("new.csv");
  const struct {
    std::vector<std::string> words;
    std::string err;
  } kCases[] = {
      {{"export", "MEMBERS", "--order", "name"},
       "rdtool export: --order takes index or record, not 'name'\n"},
      {{"export", "MEMBERS", "-o"},
       "rdtool: the option '-o' needs a value (FILE)\nTry 'rdtool --help' for more information.\n"},
      {{"export", "MEMBERS", "--truncate"},
       "rdtool: unknown option '--truncate'\nTry 'rdtool --help' for more information.\n"},
      {{"import", "MEMBERS"},
       "rdtool import: give LIST FILE, one of each\nTry 'rdtool import --help' for more information.\n"},
      {{"import", "MEMBERS", csv, "--map", "Last name"},
       "rdtool import: --map: \"Last name\" is not CSV column=ITEM\n"},
      {{"import", "MEMBERS", csv, "--map", "Last name=Surname"},
       "rdtool import: --map: the list has no item \"Surname\" (its items: Last name, First name, Address, "
       "Address/2, City, and copies)\n"},
      {{"import", "MEMBERS", host_file("none.csv")},
       "rdtool import: cannot read " + host_file("none.csv") + ": there is no such file\n"},
      // Something there that is no file is told as what it is.
      {{"import", "MEMBERS", dir_.string()},
       "rdtool import: cannot read " + dir_.string() + ": error 75: " + dir_.string() +
           " is a directory, not a file\n"},
      {{"import", "MEMBERS", "/dev/zero"},
       "rdtool import: cannot read /dev/zero: error 75: /dev/zero is a device, not a file\n"},
      {{"import", "MEMBERS.DAT", csv},
       "rdtool import: 'MEMBERS.DAT' is not a list name: give it without an extension (MEMBERS, not MEMBERS.DAT)\n"},
      {{"export", "NOSUCH"}, "rdtool export: cannot read the list NOSUCH: error 53: NOSUCH.QSB\n"},
      {{"import", "NOSUCH", csv}, "rdtool import: cannot read the list NOSUCH: error 53: NOSUCH.QSB\n"},
  };
  for (const auto& c : kCases) {
    const Run result = run(c.words);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

// Bytes of the CSV file that a message quotes (a header cell, a value) reach the terminal only as text:
// control characters escaped, a long cell cut, so that no escape sequence of the file is sent and a
// message stays a line.
TEST_F(TransferTest, BytesOfTheFileInAMessageAreShownSafely) {
  make_list("MEMBERS", {});
  const auto before = list_bytes("MEMBERS");
  const struct {
    const char* why;
    std::string csv;
    std::string out;
  } kCases[] = {
      {"an escape sequence in a header cell", "Last name,\x1B]0;owned\x07\r\nA,1\r\n",
       "line 1, column 2: the column \"\\x1B]0;owned\\x07\" goes to no item of the list; "
       "--map \"\\x1B]0;owned\\x07=ITEM\" puts it into an item, --map \"\\x1B]0;owned\\x07=\" leaves it out\n"},
      {"a megabyte of NUL bytes in a header cell", "Last name," + std::string(1 << 20, '\0') + "\r\nA,1\r\n",
       [] {
         std::string nuls;
         for (int i = 0; i < 60; ++i) nuls += "\\x00";
         return "line 1, column 2: the column \"" + nuls +
                "...\" goes to no item of the list; "
                "--map \"" +
                nuls + "...\" puts it into an item, --map \"" + nuls + "...\" leaves it out\n";
       }()},
      {"a C1 control character in a value",
       "Last name\r\nA\xC2\x9B"
       "2J\r\n",
       "line 2, column 1 (Last name): \"\\xC2\\x9B\" (U+009B) is not a character a list can hold (character 2)\n"},
  };
  for (const auto& c : kCases) {
    write_host_file("hostile.csv", c.csv);
    const Run result = run({"import", "MEMBERS", host_file("hostile.csv")});
    EXPECT_EQ(result.status, 1) << c.why;
    EXPECT_EQ(result.out, host_file("hostile.csv") + ": " + c.out +
                              "MEMBERS: nothing imported: " + host_file("hostile.csv") + " has 1 fault\n")
        << c.why;
    EXPECT_EQ(list_bytes("MEMBERS"), before) << c.why;
  }
}

// A list another process has current is neither read nor written.
TEST_F(TransferTest, AListInUseByAnotherUserIsRefused) {
  make_list("MEMBERS", {});
  const auto before = list_bytes("MEMBERS");
  write_host_file("new.csv", "Last name\r\nA\r\n");
  LockingChild roster_desk(fs_, "MEMBERS");
  // Without the lock in the child's hands the commands would simply succeed, so the test stops
  // here if the child did not get it.
  ASSERT_TRUE(roster_desk.holds());
  // Export is tried too: it only reads, but it must not read a list that another process may be
  // changing.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"export", "MEMBERS"}, {"import", "MEMBERS", host_file("new.csv")}}) {
    const Run result = run(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "rdtool " + words[0] +
                              ": the list MEMBERS is in use by another user; try again once Roster Desk has "
                              "left it\n");
  }
  EXPECT_EQ(list_bytes("MEMBERS"), before);
}

// A list that another rdtool has (an import running long) is refused with that rdtool named, not Roster
// Desk.
TEST_F(TransferTest, AListAnotherRdtoolHasIsRefusedNamingIt) {
  make_list("MEMBERS", {});
  write_host_file("new.csv", "Last name\r\nA\r\n");
  HostFileSystem import_files(fs_.drives());
  import_files.set_lock_holder("rdtool import");
  LockingChild import(import_files, "MEMBERS");
  ASSERT_TRUE(import.holds());
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"import", "MEMBERS", host_file("new.csv")}, {"check", "MEMBERS"}}) {
    const Run result = run(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "rdtool " + words[0] +
                              ": the list MEMBERS is in use by rdtool import; try again once it has ended\n");
  }
}

// On a terminal the import draws its progress on standard error, and clears it at the end.
TEST_F(TransferTest, ProgressBarOnATerminal) {
  make_list("MEMBERS", {});
  write_host_file("new.csv", "Last name\r\nA\r\nB\r\n");
  std::ostringstream out, err;
  // Built by hand because run() cannot set the last member, which says that standard error is a
  // terminal.
  ToolContext context{journaled_, keyed_access_, out, err, true};
  const std::vector<std::string> words = {"import", "MEMBERS", host_file("new.csv")};
  EXPECT_EQ(run_rdtool(words, context), 0) << err.str();
  const std::string drawn = err.str();
  // Four marks stand for 10 to 12 percent: 10 * 40 / 100 is 4, and 13 percent would already give
  // 5.
  EXPECT_TRUE(drawn.starts_with("\rimporting [####    ")) << drawn;
  EXPECT_NE(drawn.find("\rimporting [" + std::string(40, '#') + "] 100%"), std::string::npos) << drawn;
  // The bar's 40 cells and 20 more are blanked, and the second "\r" puts the cursor back at the
  // start of the line.
  EXPECT_TRUE(drawn.ends_with("\r" + std::string(60, ' ') + "\r")) << drawn;
  EXPECT_EQ(run({"import", "MEMBERS", host_file("new.csv")}).err, "")
      << "no bar where standard error is no terminal";
}

// The disk fills up part way: the import is told as not done, and the list is as it was.
TEST_F(TransferTest, AFailedWriteLeavesTheListAsItWas) {
  make_list("MEMBERS", {{"SMITH", "JOHN", "", "", "SPRINGFIELD"}});
  const auto before = list_bytes("MEMBERS");
  write_host_file("new.csv", "Last name\r\nA\r\nB\r\nC\r\n");
  faulty_.fail(
      {.call = FaultyFileSystem::Call::kWrite, .nth = 6, .fault = FaultyFileSystem::Fault::kDiskFull});
  const Run import = run({"import", "MEMBERS", host_file("new.csv")});
  EXPECT_EQ(import.status, 2);
  EXPECT_EQ(faulty_.failures(), 1);
  EXPECT_TRUE(import.err.starts_with("rdtool import: could not write the list MEMBERS: error 61"))
      << import.err;
  EXPECT_TRUE(import.err.ends_with("; nothing imported, the list is as it was\n")) << import.err;
  EXPECT_EQ(import.out, "");
  EXPECT_EQ(list_bytes("MEMBERS"), before);
}

// --skip-duplicates leaves out a row equal (as rdtool duplicates finds exact groups: letter case,
// punctuation and "Street" aside) to a record of the list or to an earlier row, and says how many.
TEST_F(TransferTest, SkipDuplicatesLeavesOutRowsEqualToTheListOrAnEarlierRow) {
  TestList& list = make_list("MEMBERS", {{"SMITH", "JOHN", "1 Main St", "", "SPRINGFIELD"}});
  write_host_file("book.csv",
                  "Last name,First name,Address,City\r\n"
                  "smith,john,1 Main Street,Springfield\r\n"  // the list's record 3
                  "ADAMS,ZOE,2 Elm St,BOSTON\r\n"
                  "Adams,Zoe,\"2 ELM ST.\",Boston\r\n"  // the row before
                  "ADAMS,ANN,2 Elm St,BOSTON\r\n");
  const std::string file = host_file("book.csv");
  const Run checked = run({"import", "--skip-duplicates", "--dry-run", "MEMBERS", file});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "MEMBERS: " + file +
                             " checked: its 2 records would be imported, 2 rows would be left out as "
                             "duplicates; nothing imported (--dry-run)\n");
  const Run imported = run({"import", "--skip-duplicates", "MEMBERS", file});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "MEMBERS: 2 records imported from " + file + ", 2 rows left out as duplicates\n");
  EXPECT_EQ(list.header()[3], 3) << "records in use";
  EXPECT_EQ(list.values(4), (std::vector<std::string>{"ADAMS", "ZOE", "2 Elm St", "", "BOSTON"}));
  EXPECT_EQ(list.values(5), (std::vector<std::string>{"ADAMS", "ANN", "2 Elm St", "", "BOSTON"}));
  EXPECT_EQ(check_list(fs_, "MEMBERS").outcome, CheckOutcome::kClean);

  write_host_file("new.csv", "Last name,First name\r\nCLARK,EVE\r\n");
  const Run none = run({"import", "--skip-duplicates", "MEMBERS", host_file("new.csv")});
  EXPECT_EQ(none.out,
            "MEMBERS: 1 record imported from " + host_file("new.csv") + ", 0 rows left out as duplicates\n");
  const Run without = run({"import", "--dry-run", "MEMBERS", file});
  EXPECT_EQ(without.out,
            "MEMBERS: " + file + " checked: its 4 records would be imported; nothing imported (--dry-run)\n")
      << "without the option every row is a record";
}

TEST_F(TransferTest, ByteOrderMarkAndDelimiterOfSpreadsheets) {
  make_list("MEMBERS",
            {{"SMITH", "JOHN", "1 Main St, Flat 2", "", "SPRINGFIELD"}, {"O;NEIL", "ANN", "", "", ""}});
  const std::string rows = "O;NEIL,ANN,,,,1\r\nSMITH,JOHN,\"1 Main St, Flat 2\",,SPRINGFIELD,1\r\n";
  const Run marked = run({"export", "--bom", "MEMBERS", "-o", host_file("marked.csv")});
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(read_host_file("marked.csv"), "\xEF\xBB\xBF" + std::string(kHeader) + rows);
  EXPECT_EQ(run({"export", "--bom", "MEMBERS"}).out, "\xEF\xBB\xBF" + std::string(kHeader) + rows);

  const Run semicolons = run({"export", "--delimiter", ";", "MEMBERS", "-o", host_file("semi.csv")});
  ASSERT_EQ(semicolons.status, 0) << semicolons.err;
  EXPECT_EQ(read_host_file("semi.csv"),
            "Last name;First name;Address;Address/2;City;copies\r\n"
            "\"O;NEIL\";ANN;;;;1\r\nSMITH;JOHN;1 Main St, Flat 2;;SPRINGFIELD;1\r\n");
  make_list("COPY", {});
  const Run imported = run({"import", "--delimiter", ";", "COPY", host_file("semi.csv")});
  EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
  EXPECT_EQ(run({"export", "COPY"}).out, std::string(kHeader) + rows);

  EXPECT_EQ(run({"export", "--delimiter=tab", "MEMBERS"}).out.substr(0, 20), "Last name\tFirst name");
  const Run wrong = run({"export", "--delimiter", ";;", "MEMBERS"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "rdtool export: --delimiter takes one character (or tab), not ';;'\n");
  EXPECT_EQ(run({"import", "--delimiter", "\"", "COPY", host_file("semi.csv")}).status, 2);
}

// The export's file is made once the list has been read for the order of its records: a list that
// cannot be read leaves a file of that name as it was.
TEST_F(TransferTest, AListThatCannotBeReadLeavesTheOutputFileAsItWas) {
  make_list("MEMBERS", {{"SMITH", "JOHN", "", "", ""}});
  std::filesystem::remove(dir_ / "MEMBERS.DAT");
  write_host_file("old.csv", "an export of yesterday\r\n");
  const Run failed = run({"export", "MEMBERS", "-o", host_file("old.csv")});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("cannot read the list MEMBERS: error 133"), std::string::npos) << failed.err;
  EXPECT_EQ(read_host_file("old.csv"), "an export of yesterday\r\n");
}

// A file of another delimiter read with the comma has one column of a long name: the refusal says
// what the file looks like, and how to read it.
TEST_F(TransferTest, AFileThatLooksSemicolonOrTabSeparatedIsToldSo) {
  make_list("MEMBERS", {});
  for (const auto& [text, hint] : {std::pair<std::string, std::string>{"Last name;City\r\nSMITH;OGDEN\r\n",
                                                                       "separated by semicolons, not commas: "
                                                                       "--delimiter ';' reads it so"},
                                   {"Last name\tCity\r\nSMITH\tOGDEN\r\n",
                                    "separated by tabs, not commas: --delimiter tab reads it so"}}) {
    write_host_file("other.csv", text);
    const Run refused = run({"import", "MEMBERS", host_file("other.csv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find(host_file("other.csv") + ": its header row looks " + hint + "\n"),
              std::string::npos)
        << refused.out;
  }
  write_host_file("plain.csv", "Surname\r\nSMITH\r\n");
  EXPECT_EQ(run({"import", "MEMBERS", host_file("plain.csv")}).out.find("looks separated"),
            std::string::npos);
}

}  // namespace
}  // namespace rd
