// The check of a list: each fault a damaged list can hold, told in its own words, and nothing but that
// fault; a sound list is clean; a list that cannot be read is told apart; and the check writes nothing.

#include "repair/list_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "repair/damaged_list_test_util.h"
#include "testing/faulty_file_system.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

// Each index fault opens with one of these labels: file, role, item name. Cross index n lives in
// file KY(n+1), so cross index 1 is MEMBERS.KY2. The texts are compared whole, so changing a word
// in the check's label means changing it here as well.
const std::string kKy1 = "MEMBERS.KY1 (primary index, Last name)";
const std::string kKy2 = "MEMBERS.KY2 (cross index 1, First name)";
const std::string kKy3 = "MEMBERS.KY3 (cross index 2, City)";
// The release chain of the test list runs free_head, record 6, record 4, then link 0. A chain
// broken at record 6 therefore strands only record 4, while one broken at free_head strands both 4
// and 6. That is why some cases below expect this line alone and others expect it together with
// the next.
const std::string kOffChain4 =
    "MEMBERS.DAT: record 4 is not in use but not on the release chain: its room is never handed out again";
// Expected only when free_head itself is wrong, because record 6 is the first link of the chain.
// With free_head 0, for example, neither 6 nor 4 is reached, and the faults come in record order,
// 4 before 6.
const std::string kOffChain6 =
    "MEMBERS.DAT: record 6 is not in use but not on the release chain: its room is never handed out again";

// Gives the characters without a closing zero byte, so a patch made from it overwrites exactly as
// many bytes as the text has letters and leaves the rest of a stored key as it was.
std::vector<uint8_t> text_bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Pins the state that the damage cases start from: records 3, 5 and 7 in use, 6 and 4 released,
// high_record 7, capacity 12. The exact fault lists further down hold only while this state gives
// no fault of its own.
TEST_F(DamagedListTest, SoundListIsClean) {
  const ListCheck result = check();
  EXPECT_EQ(result.outcome, CheckOutcome::kClean);
  EXPECT_EQ(lines(result), Lines{});
  EXPECT_EQ(result.records_in_use, 3);
  EXPECT_EQ(result.capacity, 12);
  // Counts the primary index and the two cross indexes, one for each of the files KY1 to KY3.
  EXPECT_EQ(result.index_count, 3);
  EXPECT_TRUE(result.records_readable);
}

TEST_F(DamagedListTest, SoundPrintFormatsAndReportsAreClean) {
  // The number is the directory entry, not the library record: entry n is kept in library record n
  // + 2, so entry 1 is record 3 and entry 15 is record 17. Entry 1 belongs to the print formats
  // and entry 15 to the reports, so this covers one of each kind.
  store_library_record(1, "LABELS", format_record());
  store_library_record(15, "OGDEN", report_record());
  EXPECT_EQ(lines(check()), Lines{});
}

// A list whose records were all deleted, and one never added to, are sound too.
TEST_F(DamagedListTest, EmptiedListIsClean) {
  // Records 4 and 6 are already released, so once these three are gone none of records 3 to 7 is
  // in use. The check must accept a used count of 0 and indexes without entries as long as the
  // files agree with each other.
  remove_record(3);
  remove_record(5);
  remove_record(7);
  EXPECT_EQ(lines(check()), Lines{});
  EXPECT_EQ(check().outcome, CheckOutcome::kClean);
}

// One way of damaging the sound list, with everything the check must then say about it. A new case
// needs only a row in a table; the test body is shared by the three tables.
struct DamageCase {
  // Serves twice: NameBy makes the test's name from it and PrintTo shows it on failure. It has to
  // differ from the other rows of its table, since two tests of one suite cannot share a name.
  const char* why;
  // Changes the list's files through the fixture's helpers. It runs once, before the first check,
  // and may combine several changes, such as cutting a file after adding an index entry.
  std::function<void(DamagedListTest&)> damage;
  // Compared line by line, so a fault too many, one too few or a changed order fails the case.
  // Side effects must be listed too: a cut chain also brings the lines for the records it no
  // longer reaches.
  Lines faults;  // every fault the check finds, in order
  // A single fault that a rebuild cannot mend decides the case. When City shrinks from 12 to 8,
  // the index fault alone would be mended by a rebuild, but the wrong record length is not, so the
  // row says kBackup.
  Mend mend;     // what mends the worst of them
};

// GoogleTest finds this overload by the argument's type and uses it for the parameter in its
// messages. Without it the struct would be printed as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.why; }

// Joins the list fixture to the table row. Each row gets a fixture object of its own, so the
// damage of one case does not reach the next.
class DamageTest : public DamagedListTest, public ::testing::WithParamInterface<DamageCase> {};

// Applies the row's damage, checks the list, and compares outcome, lines, count and mend with the
// row. The exact comparison of lines is what proves that a fault does not set off further,
// misleading ones.
TEST_P(DamageTest, IsToldInWordsAndNothingElse) {
  GetParam().damage(*this);
  const ListCheck result = check();
  EXPECT_EQ(result.outcome, CheckOutcome::kDamaged);
  EXPECT_EQ(lines(result), GetParam().faults);
  // The count equals the number of lines only because every row stays below the limit at which
  // faults of one kind are summed up. Past that limit the two differ, as the test with 25 missing
  // entries shows.
  EXPECT_EQ(result.fault_count, static_cast<int64_t>(GetParam().faults.size()));
  // Checks both directions: true when the row says kRebuild, false for any other mend. A fault
  // wrongly marked as mendable by a rebuild would fail the kBackup rows here.
  EXPECT_EQ(result.rebuild_mends_all(), GetParam().mend == Mend::kRebuild);
  // A second check of the same files finds the same.
  EXPECT_EQ(lines(check()), GetParam().faults);
}

// clang-format off
const DamageCase kDataFileDamage[] = {
    {"used_count 0 with records in use",  // a deletion would write -1, and the list never opens again
     [](DamagedListTest& t) { t.set_used_count(0); },
     {"MEMBERS.DAT: the data header's used_count is 0, but 3 records are in use"}, Mend::kRebuild},
    {"used_count above the records in use",
     [](DamagedListTest& t) { t.set_used_count(4); },
     {"MEMBERS.DAT: the data header's used_count is 4, but 3 records are in use"}, Mend::kRebuild},
    {"high_record below a record in use",  // the next addition would overwrite record 7
     [](DamagedListTest& t) { t.set_high_record(5); },
     {"MEMBERS.DAT: record 7 is in use but lies above high_record 5: the next addition would overwrite it"},
     Mend::kRebuild},
    {"high_record beyond the capacity",
     [](DamagedListTest& t) { t.set_high_record(13); },
     {"MEMBERS.DAT: the data header's high_record 13 lies outside 2 to its capacity 12"}, Mend::kRebuild},
    {"high_record negative",
     [](DamagedListTest& t) { t.set_high_record(-1); },
     {"MEMBERS.DAT: the data header's high_record -1 lies outside 2 to its capacity 12"}, Mend::kRebuild},
    {"free_head above high_record",
     [](DamagedListTest& t) { t.set_free_head(9); },
     {"MEMBERS.DAT: the data header's free_head 9 lies outside 3 to high_record 7", kOffChain4, kOffChain6},
     Mend::kRebuild},
    {"free_head naming a record in use",
     [](DamagedListTest& t) { t.set_free_head(5); },
     {"MEMBERS.DAT: the release chain is cut: free_head names record 5, which is in use: the next additions "
      "would overwrite it", kOffChain4, kOffChain6}, Mend::kRebuild},
    {"free_head 0 with released records",
     [](DamagedListTest& t) { t.set_free_head(0); },
     {kOffChain4, kOffChain6}, Mend::kRebuild},
    {"chain link outside the file",
     [](DamagedListTest& t) { t.set_link(6, 50); },
     {"MEMBERS.DAT: the release chain is cut: the link of record 6 names record 50, outside 3 to high_record 7",
      kOffChain4}, Mend::kRebuild},
    {"chain link above high_record",
     [](DamagedListTest& t) { t.set_link(6, 9); },
     {"MEMBERS.DAT: the release chain is cut: the link of record 6 names record 9, outside 3 to high_record 7",
      kOffChain4}, Mend::kRebuild},
    {"chain link to the assumed values record",
     [](DamagedListTest& t) { t.set_link(6, 2); },
     {"MEMBERS.DAT: the release chain is cut: the link of record 6 names record 2, outside 3 to high_record 7",
      kOffChain4}, Mend::kRebuild},
    {"chain link to a record in use",  // the second addition after it would overwrite record 5
     [](DamagedListTest& t) { t.set_link(4, 5); },
     {"MEMBERS.DAT: the release chain is cut: the link of record 4 names record 5, which is in use: the next "
      "additions would overwrite it"}, Mend::kRebuild},
    {"chain that loops",
     [](DamagedListTest& t) { t.set_link(4, 6); },
     {"MEMBERS.DAT: the release chain loops: the link of record 4 names record 6, which the chain has already "
      "passed"}, Mend::kRebuild},
    {"chain record linking to itself",
     [](DamagedListTest& t) { t.set_link(6, 6); },
     {"MEMBERS.DAT: the release chain loops: the link of record 6 names record 6, which the chain has already "
      "passed", kOffChain4}, Mend::kRebuild},
    {"chain cut short by a link 0",
     [](DamagedListTest& t) { t.set_link(6, 0); },
     {kOffChain4}, Mend::kRebuild},
    // A link that the indexes and the release chain together gainsay.
    {"record in use whose link was set to 0",
     [](DamagedListTest& t) { t.set_link(5, 0); },
     {"MEMBERS.DAT: record 5 has link 0, but every index names it by its key and the release chain does not "
      "reach it: a rebuild takes it as in use"}, Mend::kRebuild},
    {"released record whose link was set to -1",
     [](DamagedListTest& t) { t.set_link(4, -1); },
     {"MEMBERS.DAT: record 4 has link -1, but the release chain names it (the link of record 6) and no index "
      "does: a rebuild takes it as released"}, Mend::kRebuild},
    {"first released record whose link was set to -1",
     [](DamagedListTest& t) { t.set_link(6, -1); },
     {"MEMBERS.DAT: record 6 has link -1, but the release chain names it (free_head) and no index does: a "
      "rebuild takes it as released", kOffChain4}, Mend::kRebuild},
    // Only a link that both gainsay is overruled: a record the chain holds stays released, and one no
    // index names but the chain does not hold stays in use.
    {"released record on the chain that every index names",
     [](DamagedListTest& t) { for (int16_t j = 1; j <= 3; ++j) t.insert_entry(j, 4, t.values(4)[j - 1]); },
     {kKy1 + ": the entry \"JONES\" names record 4, which is not in use",
      kKy2 + ": the entry \"MARY\" names record 4, which is not in use",
      kKy3 + ": the entry \"SHELBYVILLE\" names record 4, which is not in use"}, Mend::kRebuild},
    {"record in use that no index names, off the chain",
     [](DamagedListTest& t) { for (int16_t j = 1; j <= 3; ++j) t.delete_entry(j, 7, t.values(7)[j - 1]); },
     {kKy1 + ": record 7 (key \"CLARK\") is in use but has no entry: it cannot be found by this index",
      kKy2 + ": record 7 (key \"SUE\") is in use but has no entry: it cannot be found by this index",
      kKy3 + ": record 7 (key \"HAVERBROOK\") is in use but has no entry: it cannot be found by this index"},
     Mend::kRebuild},
    {"record in use with a link other than -1",
     [](DamagedListTest& t) { t.set_link(5, -7); },
     {"MEMBERS.DAT: record 5 has link -7; a record in use has -1"}, Mend::kRebuild},
    {"assumed values record with a link",
     [](DamagedListTest& t) { t.set_link(2, 9); },
     {"MEMBERS.DAT: the assumed values record (record 2) has link 9; its link is always 0"}, Mend::kRebuild},
    {"record above high_record with a link",
     [](DamagedListTest& t) { t.set_link(9, 3); },
     {"MEMBERS.DAT: record 9 lies above high_record 7, where no record has been handed out, but has link 3"},
     Mend::kRebuild},
    {"capacity impossible",
     [](DamagedListTest& t) { t.set_capacity(1); },
     {"MEMBERS.DAT: the data header's capacity 1 is impossible (2 to 32767)"}, Mend::kBackup},
    // A size that disagrees with the capacity: the records say which of the two is right.
    {"capacity below the records the file holds",
     [](DamagedListTest& t) { t.set_capacity(11); },
     {"MEMBERS.DAT: holds 12 records of 40 bytes, more than its capacity 11: the records beyond it are the "
      "list's own (they hold the bytes of records never handed out), so its capacity is 12"}, Mend::kRebuild},
    {"capacity below high_record",
     [](DamagedListTest& t) { t.set_capacity(5); },
     {"MEMBERS.DAT: holds 12 records of 40 bytes, more than its capacity 5: the records beyond it are the "
      "list's own (high_record 7 lies among them), so its capacity is 12"}, Mend::kRebuild},
    {"capacity below a record an index names",
     [](DamagedListTest& t) { t.set_capacity(11); t.set_link(12, 0x0101); t.insert_entry(1, 12, ""); },
     {"MEMBERS.DAT: holds 12 records of 40 bytes, more than its capacity 11: the records beyond it are the "
      "list's own (" + kKy1 + " names record 12 among them), so its capacity is 12",
      "MEMBERS.DAT: record 12 lies above high_record 7, where no record has been handed out, but has link 257",
      kKy1 + ": the entry \"\" names record 12, which is not in use"}, Mend::kRebuild},
    {"a record of other bytes added after the last record",
     [](DamagedListTest& t) { t.append_to_file(t.data_file(), std::vector<uint8_t>(40, 'x')); },
     {"MEMBERS.DAT: holds 520 bytes, more than its capacity of 12 records of 40 bytes"}, Mend::kBackup},
    {"bytes added after the last record",
     [](DamagedListTest& t) { t.append_to_file(t.data_file(), std::vector<uint8_t>(88, 0x1A)); },
     {"MEMBERS.DAT: holds 568 bytes, more than its capacity of 12 records of 40 bytes"}, Mend::kBackup},
    {"capacity above the records the file holds",
     [](DamagedListTest& t) { t.set_capacity(13); },
     {"MEMBERS.DAT: holds 12 whole records of its capacity 13: the file was cut short after high_record 7, so "
      "only records never handed out were cut off"}, Mend::kRebuild},
    {"data file cut short after its records handed out",
     [](DamagedListTest& t) { t.cut_file(t.data_file(), 410); },
     {"MEMBERS.DAT: holds 10 whole records of its capacity 12: the file was cut short after high_record 7, so "
      "only records never handed out were cut off"}, Mend::kRebuild},
    {"data file cut short within its records handed out",
     [](DamagedListTest& t) { t.cut_file(t.data_file(), 250); },
     {"MEMBERS.DAT: holds 6 whole records of its capacity 12: the file was cut short within the records "
      "handed out (high_record 7)"}, Mend::kBackup},
    {"data file cut short before a record an index names",
     [](DamagedListTest& t) { t.insert_entry(1, 11, "GHOST"); t.cut_file(t.data_file(), 410); },
     {"MEMBERS.DAT: holds 10 whole records of its capacity 12: the file was cut short, and " + kKy1 +
      " names record 11, which was cut off"}, Mend::kBackup},
    {"data file cut short with high_record impossible",
     [](DamagedListTest& t) { t.set_high_record(13); t.cut_file(t.data_file(), 410); },
     {"MEMBERS.DAT: holds 10 whole records of its capacity 12: the file was cut short, and its high_record 13 "
      "does not tell which records were handed out"}, Mend::kBackup},
    {"data file cut inside the header",
     [](DamagedListTest& t) { t.cut_file(t.data_file(), 6); },
     {"MEMBERS.DAT: holds 6 bytes, not even the data header's counts"}, Mend::kBackup},
    {"data file missing",
     [](DamagedListTest& t) { t.remove_file(t.data_file()); },
     {"MEMBERS.DAT: not found: the list has no data file, so its records are lost"}, Mend::kBackup},
};

// The numbers given to patch_library are byte offsets in the library file, counted from 0. Byte 25
// holds the length of item 1, 26 that of First name and 27 that of City; the name of item 1 starts
// at 45; the primary index's item number is at 39 and cross index 1's at 40. Records are 256 bytes
// long, so offset 256 opens record 2, the directory. Two more items of 250 make the 40-byte record
// 540 bytes long, over the limit of 512.
const DamageCase kLibraryFileDamage[] = {
    {"item lengths giving shorter records than the data file's",  // City 12 -> 8: records of 36 bytes
     [](DamagedListTest& t) { t.patch_library(27, {8}); },
     {"MEMBERS.DAT: its records are 40 bytes long (480 bytes for its capacity of 12), but the item lengths of "
      "the definition give records of 36 bytes",
      kKy3 + ": holds keys of 12 characters, but its item gives keys of 8"}, Mend::kBackup},
    {"item lengths giving longer records than the data file's",  // First name 10 -> 14: records of 44 bytes
     [](DamagedListTest& t) { t.patch_library(26, {14}); },
     {"MEMBERS.DAT: its records are 40 bytes long (480 bytes for its capacity of 12), but the item lengths of "
      "the definition give records of 44 bytes",
      kKy2 + ": holds keys of 10 characters, but its item gives keys of 14"}, Mend::kBackup},
    {"item lengths beyond the longest record",  // items 4 and 5 of 250: 540 bytes
     [](DamagedListTest& t) { t.patch_library(28, {250, 250}); },
     {"MEMBERS.QSB: the item lengths add up to records of 540 bytes, more than 512",
      "MEMBERS.DAT: its records are 40 bytes long (480 bytes for its capacity of 12), but the item lengths of "
      "the definition give records of 540 bytes"}, Mend::kBackup},
    {"item 1 of length 0",
     [](DamagedListTest& t) { t.patch_library(25, {0}); },
     {"MEMBERS.QSB: the definition holds no items: item 1 has length 0"}, Mend::kBackup},
    {"item 1 without a name",
     [](DamagedListTest& t) { t.patch_library(45, std::vector<uint8_t>(14, ' ')); },
     {"MEMBERS.QSB: item 1 has no name"}, Mend::kBackup},
    {"primary index on an item the list does not have",
     [](DamagedListTest& t) { t.patch_library(39, {9}); },
     {"MEMBERS.QSB: the primary index names item 9, but the list has items 1 to 3"}, Mend::kBackup},
    {"primary index on no item",
     [](DamagedListTest& t) { t.patch_library(39, {0}); },
     {"MEMBERS.QSB: the primary index names no item"}, Mend::kBackup},
    {"cross index 2 without cross index 1",
     [](DamagedListTest& t) { t.patch_library(40, {0}); },
     {"MEMBERS.QSB: cross index 2 is on item 3, but cross index 1 names no item"}, Mend::kBackup},
    {"directory entry of a print format without its marker",
     [](DamagedListTest& t) { t.patch_library(256, {'X'}); },
     {"MEMBERS.QSB: directory entry 1 (print format record 3) is neither free nor a name followed by its "
      "marker"}, Mend::kBackup},
    {"directory entry of a report without its marker",
     [](DamagedListTest& t) { t.patch_library(256 + 14 * 9 + 3, {'X'}); },
     {"MEMBERS.QSB: directory entry 15 (report record 17) is neither free nor a name followed by its marker"},
     Mend::kBackup},
    {"a print format with an item on a line after its last",
     [](DamagedListTest& t) {
       // Starts from the sound record that the clean test also stores, so the bytes changed next
       // are the only cause of the fault expected.
       LibraryRecordBytes format = DamagedListTest::format_record();
       // The pair is item 2, First name, at column 5, placed on a line after the format's last.
       // The expected words lack the phrase about not being loaded: the format is still usable,
       // with one pair left out.
       format[17] = 2; format[18] = 5; format[19] = 2;  // line 4: First name at column 5
       t.store_library_record(1, "LABELS", format);
     },
     {"MEMBERS.QSB: print format LABELS (library record 3): line 4: 1 pair(s) left out: past the last "
      "label line"}, Mend::kRebuild},
    {"a print format that cannot be loaded",
     [](DamagedListTest& t) {
       LibraryRecordBytes format = DamagedListTest::format_record();
       // Above the largest width accepted, so the fault tells both the stored value, 80, and the
       // one taken in its place, 75. Unlike the pair left out in the case before, this one counts
       // as a format that cannot be loaded.
       format[5] = 80;  // label width
       // Entry 2 is kept in library record 4, the number the fault names.
       t.store_library_record(2, "WIDE", format);
     },
     {"MEMBERS.QSB: print format WIDE (library record 4), which cannot be loaded: label width 80 taken as "
      "75"}, Mend::kRebuild},
    {"a report with ten criteria and closing code 0, and 10 copies",
     [](DamagedListTest& t) {
       LibraryRecordBytes report = DamagedListTest::report_record();
       // The sound report supplies criterion 1, so the loop starts at 2 and fills up to the tenth.
       for (int c = 2; c <= 10; ++c) {
         // A criterion takes three bytes: its conjunction at 3c + 25, its item at 3c + 26 and one
         // more byte at 3c + 27. Criterion 2 thus fills bytes 31 to 33 and criterion 10 bytes 55
         // to 57.
         report[3 * c + 25] = conjunction::kAnd; report[3 * c + 26] = 1; report[3 * c + 27] = 2;
       }
       // With ten criteria the closing code stands where the conjunction of an eleventh would be:
       // 3 * 11 + 25 = 58. The loop has to fill all ten, or the list of criteria would not lead up
       // to this byte.
       report[58] = 0;
       // Copies are set last here but told first: the expected faults follow the order of the
       // bytes in the record, 24 before 58.
       report[24] = 10;
       t.store_library_record(15, "TEN", report);
     },
     {"MEMBERS.QSB: report TEN (library record 17): copies 10 taken as 1",
      "MEMBERS.QSB: report TEN (library record 17): closing code 0 taken as 5"}, Mend::kRebuild},
    {"a report on an item the list does not have",
     [](DamagedListTest& t) {
       LibraryRecordBytes report = DamagedListTest::report_record();
       // By the same layout criterion 1 has its item at 3 * 1 + 26 = 29. The list has items 1 to
       // 3, so 4 is the lowest number that is out of range. The profile ends before that
       // criterion, which leaves the report impossible to load.
       report[3 + 26] = 4;  // criterion 1 on item 4 of 3
       // Entry 28 is kept in library record 30.
       t.store_library_record(28, "LAST", report);
     },
     {"MEMBERS.QSB: report LAST (library record 30), which cannot be loaded: criterion 1: item 4 is not an "
      "item of the list; the profile ends before it"}, Mend::kRebuild},
    {"library file cut short",
     [](DamagedListTest& t) { t.cut_file(t.library_file(), 4000); },
     {"MEMBERS.QSB: holds 4000 bytes, fewer than its 32 records of 256 (8192)"}, Mend::kBackup},
    {"library file cut inside its definition",
     [](DamagedListTest& t) { t.cut_file(t.library_file(), 100); },
     {"MEMBERS.QSB: holds 100 bytes, fewer than its 32 records of 256 (8192)",
      "MEMBERS.QSB: is too short to hold the list's definition (library record 1)"}, Mend::kBackup},
};

// The root leaf of MEMBERS.KY1 is page 1: its entries BROWN 5, CLARK 7, SMITH 3 are cells of 17 bytes
// from offset 16.
const DamageCase kIndexFileDamage[] = {
    {"index file missing",
     [](DamagedListTest& t) { t.remove_file(t.index_file(3)); },
     {kKy3 + ": not found"}, Mend::kRebuild},
    {"index file of another key length",  // 5 characters where First name gives 10
     [](DamagedListTest& t) { t.create_empty_index(2, 5); },
     {kKy2 + ": holds keys of 5 characters, but its item gives keys of 10"}, Mend::kRebuild},
    {"short foreign file in place of an index",
     [](DamagedListTest& t) { t.replace_file(t.index_file(2), text_bytes("hello")); },
     {kKy2 + ": is not an index file: it holds 5 bytes, less than an index's header page"}, Mend::kRebuild},
    {"foreign file in place of an index",
     [](DamagedListTest& t) { t.replace_file(t.index_file(2), std::vector<uint8_t>(2048, 'x')); },
     {kKy2 + ": is not an index file: it does not begin with the index signature"}, Mend::kRebuild},
    {"index file of another format version",
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 8, {2, 0}); },
     {kKy1 + ": is an index file of format version 2, not 1"}, Mend::kRebuild},
    {"index file cut inside its header page",
     [](DamagedListTest& t) { t.cut_file(t.index_file(1), 100); },
     {kKy1 + ": holds 100 bytes, less than its header page: the file was cut short"}, Mend::kRebuild},
    {"index file cut before its pages",
     [](DamagedListTest& t) { t.cut_file(t.index_file(1), 1024); },
     {kKy1 + ": holds 1 whole page, fewer than the 2 its header counts: the file was cut short"}, Mend::kRebuild},
    {"index header checksum wrong",
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 100, {0xFF}, false); },
     {kKy1 + ": its header page's checksum does not match its bytes"}, Mend::kRebuild},
    {"index header marked as being changed",  // a process died in the middle of a change
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 13, {1}); },
     {kKy1 + ": its header is marked as being changed (state 1): a change was cut off before it was finished"},
     Mend::kRebuild},
    {"index header with an impossible root",
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 20, DamagedListTest::bytes32(5)); },
     {kKy1 + ": its header's counts are impossible (page count 2, root 5, height 1, entries 3, first free page "
      "0)"}, Mend::kRebuild},
    {"index page checksum wrong",
     [](DamagedListTest& t) { t.patch_index_page(1, 1, 16, {'b'}, false); },
     {kKy1 + ": page 1: its checksum does not match its bytes"}, Mend::kRebuild},
    {"index page of an unknown type",
     [](DamagedListTest& t) { t.patch_index_page(1, 1, 0, {'X'}); },
     {kKy1 + ": page 1: its type, count, key order or page numbers are impossible"}, Mend::kRebuild},
    {"index keys out of order in a page",  // BROWN and CLARK change places
     [](DamagedListTest& t) { t.patch_index_page(1, 1, 16, text_bytes("CLARK")); t.patch_index_page(1, 1, 33, text_bytes("BROWN")); },
     {kKy1 + ": page 1: its type, count, key order or page numbers are impossible"}, Mend::kRebuild},
    {"index header counting more entries than its leaves hold",
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 28, DamagedListTest::bytes32(9)); },
     {kKy1 + ": its tree does not hold together: invariant 7: entry count 9, leaves hold 3"}, Mend::kRebuild},
    {"index entry naming a record not in use",
     [](DamagedListTest& t) { t.insert_entry(1, 4, "JONES"); },
     {kKy1 + ": the entry \"JONES\" names record 4, which is not in use"}, Mend::kRebuild},
    {"index entry naming the assumed values record",
     [](DamagedListTest& t) { t.insert_entry(1, 2, "ASSUMED"); },
     {kKy1 + ": the entry \"ASSUMED\" names the assumed values record, which is never in an index"},
     Mend::kRebuild},
    {"index entry naming the header record",
     [](DamagedListTest& t) { t.insert_entry(1, 1, "HEADER"); },
     {kKy1 + ": the entry \"HEADER\" names record 1, which is no data record (3 to 12)"}, Mend::kRebuild},
    {"index entry naming a record beyond the file",
     [](DamagedListTest& t) { t.insert_entry(2, 40, "NOBODY"); },
     {kKy2 + ": the entry \"NOBODY\" names record 40, which is no data record (3 to 12)"}, Mend::kRebuild},
    {"index entry with another key than its record's",  // the record was changed, its key never moved
     [](DamagedListTest& t) { t.delete_entry(3, 5, "CAPITAL CITY"); t.insert_entry(3, 5, "CAPITOL CITY"); },
     {kKy3 + ": the entry \"CAPITOL CITY\" names record 5, whose key is \"CAPITAL CITY\"",
      kKy3 + ": record 5 (key \"CAPITAL CITY\") is in use but has no entry: it cannot be found by this index"},
     Mend::kRebuild},
    {"record in use missing from an index",
     [](DamagedListTest& t) { t.delete_entry(2, 7, "SUE"); },
     {kKy2 + ": record 7 (key \"SUE\") is in use but has no entry: it cannot be found by this index"},
     Mend::kRebuild},
    {"record named twice, once by another key",
     [](DamagedListTest& t) { t.insert_entry(1, 3, "SMYTH"); },
     {kKy1 + ": the entry \"SMYTH\" names record 3, whose key is \"SMITH\""}, Mend::kRebuild},
    {"faults in two files",
     [](DamagedListTest& t) { t.set_used_count(0); t.remove_file(t.index_file(1)); },
     {"MEMBERS.DAT: the data header's used_count is 0, but 3 records are in use", kKy1 + ": not found"},
     Mend::kRebuild},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DataFile, DamageTest, ::testing::ValuesIn(kDataFileDamage),
                         NameBy<&DamageCase::why>());
// The prefix keeps the tables apart in the test names, so one kind of damage can be run by itself
// with a filter on LibraryFile.
INSTANTIATE_TEST_SUITE_P(LibraryFile, DamageTest, ::testing::ValuesIn(kLibraryFileDamage),
                         NameBy<&DamageCase::why>());
// Runs the same test body over the index file rows. A table without such a line would compile and
// yet run none of its cases.
INSTANTIATE_TEST_SUITE_P(IndexFile, DamageTest, ::testing::ValuesIn(kIndexFileDamage),
                         NameBy<&DamageCase::why>());

// The check only reads: a damaged list's files are left byte for byte, and no write reaches the disk.
TEST_F(DamagedListTest, CheckWritesNothing) {
  // Three faults in different places, a header count, a looping chain and a missing index entry,
  // take the check through its fault paths, where a repair made in passing would be most likely to
  // write.
  set_used_count(0);
  set_link(4, 6);
  delete_entry(2, 7, "SUE");
  std::vector<std::vector<uint8_t>> before;
  // Taken after the damage is done, so the comparison at the end shows what the check changed and
  // not what the test did.
  for (int kind = 0; kind < kListFileCount; ++kind) before.push_back(file_bytes(list_file_name(kName, kind)));
  // Wraps the same files and counts the calls that pass through it. Comparing bytes alone would
  // miss a write that put back the same content; the counts catch that too.
  FaultyFileSystem counting(fs_);
  // Asserting the damage guards the rest of the test: a check that gave up early would also write
  // nothing and would prove little.
  EXPECT_EQ(check_list(counting, kName).outcome, CheckOutcome::kDamaged);
  EXPECT_EQ(counting.calls(FaultyFileSystem::Call::kWrite), 0);
  // Reserving room could lengthen a file without a write call, so it is counted separately.
  EXPECT_EQ(counting.calls(FaultyFileSystem::Call::kReserve), 0);
  for (int kind = 0; kind < kListFileCount; ++kind)
    EXPECT_EQ(file_bytes(list_file_name(kName, kind)), before[kind]) << list_file_name(kName, kind);
}

// A list on a read-only disk can be checked.
TEST_F(DamagedListTest, ReadOnlyListCanBeChecked) {
  // The replace option sets the mode to exactly owner read and drops every other bit, so no user
  // keeps write permission through group or others.
  for (int kind = 0; kind < kListFileCount; ++kind) {
    std::filesystem::permissions(host_path(list_file_name(kName, kind)), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
  }
  // Asks the system whether this process may write the file, which has to come after the mode is
  // changed. The superuser passes despite the mode, and the test would then succeed without
  // showing anything, so it is skipped.
  if (::access(host_path(data_file()).c_str(), W_OK) == 0) {
    GTEST_SKIP() << "running as the superuser, who may write a read-only file";
  }
  // Opening a file for writing would be refused here, so a clean result also shows that the check
  // opens the list's files for reading only.
  EXPECT_EQ(lines(check()), Lines{});
  EXPECT_EQ(check().outcome, CheckOutcome::kClean);
}

// One way in which a list cannot be read at all. It differs from a damage case in that no list of
// faults is expected, only the outcome and the reason.
struct UnreadableCase {
  const char* why;
  // Gets both the fixture, to change files on disk, and the faulty file system, to make the host
  // refuse a read. Rows use at most one of the two.
  std::function<void(DamagedListTest&, FaultyFileSystem&)> prepare;
  // The name as a user would give it, with a drive in front if need be. It varies because some
  // rows ask for a list or a drive that does not exist.
  const char* list;
  // Only the beginning is compared: the file and the cause are fixed, and the wording after them
  // is left free.
  std::string unreadable;  // how it begins
};

// Shows the row's reason instead of its bytes in GoogleTest's messages.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.why; }

class UnreadableTest : public DamagedListTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Calls check_list directly instead of the fixture's check(), because both the file system and the
// list's name come from the row.
TEST_P(UnreadableTest, IsToldApartFromDamage) {
  FaultyFileSystem files(fs_);
  // Must run before the check, since the faults it arms act only on later calls through this
  // wrapper.
  GetParam().prepare(*this, files);
  const ListCheck result = check_list(files, GetParam().list);
  EXPECT_EQ(result.outcome, CheckOutcome::kUnreadable);
  // The full text is streamed so that a failure shows what the check really said; starts_with by
  // itself would report only false.
  EXPECT_TRUE(result.unreadable.starts_with(GetParam().unreadable)) << result.unreadable;
}

// A missing library file counts as unreadable, while a missing data or index file is damage in the
// tables above. Without the library there is no definition to check anything against; with it, the
// check can still say what is lost.
const UnreadableCase kUnreadable[] = {
    {"no library file", [](DamagedListTest& t, FaultyFileSystem&) { t.remove_file(t.library_file()); },
     "MEMBERS", "MEMBERS.QSB: not found, so the list's definition cannot be read"},
    {"no such list", [](DamagedListTest&, FaultyFileSystem&) {}, "OTHER",
     "OTHER.QSB: not found, so the list's definition cannot be read"},
    {"drive not mapped", [](DamagedListTest&, FaultyFileSystem&) {}, "B:MEMBERS", "B:MEMBERS.QSB: error 68"},
    {"disk error reading the data file",
     [](DamagedListTest&, FaultyFileSystem& files) {
       // The file exists and its content is sound; only the host's read fails. The check must not
       // take that for damage, as nothing is known about the bytes.
       files.fail({FaultyFileSystem::Call::kRead, 1, FaultyFileSystem::Fault::kDeviceError, "MEMBERS.DAT"});
     },
     "MEMBERS", "MEMBERS.DAT: error 57"},
    {"disk error reading an index file",
     [](DamagedListTest&, FaultyFileSystem& files) {
       // Bound to one index file by name, so the library and data files stay readable. The whole
       // check still ends as unreadable: an index that could not be read must not be told as a
       // fault that a rebuild mends.
       files.fail({FaultyFileSystem::Call::kRead, 2, FaultyFileSystem::Fault::kDeviceError, "MEMBERS.KY2"});
     },
     "MEMBERS", "MEMBERS.KY2: error 57"},
};

INSTANTIATE_TEST_SUITE_P(Lists, UnreadableTest, ::testing::ValuesIn(kUnreadable),
                         NameBy<&UnreadableCase::why>());

// A fault that comes once per record is shown for ten records, and the rest are counted in one line.
class LargeListCheckTest : public DamagedListTest {
 public:
  // The base class is built before the members, so fs_ is ready when large_ takes it. The function
  // literal is called on the spot because the spec needs its name changed before TestList receives
  // it, and an initializer has no room for statements.
  LargeListCheckTest()
      : large_(fs_, [] {
          // The tests below add up to 180 + 180 = 360 records, far beyond the capacity of 12 that
          // MEMBERS has.
          ListSpec spec = DamagedListTest::spec(400);
          // A name of its own keeps these files apart from those of MEMBERS in the same file
          // system.
          spec.name = "LARGE";
          return spec;
        }()) {}

 protected:
  // Only described by the constructor; each test has to call create() before it adds records.
  TestList large_;
};

TEST_F(LargeListCheckTest, FaultsOfOneKindBeyondTenAreCounted) {
  large_.create();
  // Data records are numbered from 3, so the 25 additions fill records 3 to 27. All share the
  // first name FIRST, which is why the expected lines differ only in the record number.
  for (int i = 0; i < 25; ++i) large_.add({"NAME" + std::to_string(100 + i), "FIRST", "CITY"});
  int16_t status = 0;
  const int16_t key_length = 10, last_block = 20;
  // Puts an empty index in place of the filled one, while the records and the other two indexes
  // keep their data. The key length has to stay at First name's 10; another length would be told
  // as a single fault about the key length instead of one for each record.
  keyed_access_.CreateIndex(status, "LARGE.KY2", key_length, last_block);  // cross index 1 emptied
  ASSERT_EQ(status, 0);
  const ListCheck result = check_list(fs_, "LARGE");
  const std::string ky2 = "LARGE.KY2 (cross index 1, First name): ";
  Lines expected;
  // The first ten records without an entry, 3 to 12, are told one by one in record order.
  for (int record = 3; record <= 12; ++record) {
    expected.push_back(ky2 + "record " + std::to_string(record) +
                       " (key \"FIRST\") is in use but has no entry: it cannot be found by this index");
  }
  // Records 13 to 27 remain, 25 - 10 = 15, and are summed up in this one line.
  expected.push_back(ky2 + "and 15 more records in use without an entry");
  EXPECT_EQ(lines(result), expected);
  // Counts the faults and not the lines: 25 faults are told in 11 lines.
  EXPECT_EQ(result.fault_count, 25);
}

// Keys out of order across pages: the first entry of a leaf lies below the separator that leads to it.
TEST_F(LargeListCheckTest, KeysOutOfOrderAcrossPagesAreFound) {
  large_.create();
  // Enough keys that the tree has a root page over its leaves (a few leaves are only chained).
  for (int i = 0; i < 180; ++i) large_.add({"NAME" + std::to_string(100 + i), "FIRST", "CITY"});
  // MAME sorts before NAME, so this second batch goes in to the left of the first. The highest
  // keys stay those of the NAME batch.
  for (int i = 0; i < 180; ++i) large_.add({"MAME" + std::to_string(100 + i), "FIRST", "CITY"});
  const std::vector<uint8_t> bytes = file_bytes("LARGE.KY1");
  IndexHeader header;
  // The decoder returns 0 when the header is sound. The assertion stops the test before the
  // header's numbers are used as offsets.
  ASSERT_EQ(decode_header(bytes.data(), &header), 0);
  // With height 2 the root's children are themselves leaves, which the patch below relies on. With
  // a single leaf there would be no child to pick and no separator to break.
  ASSERT_EQ(header.height, 2u) << "the index must span more than one leaf";
  IndexPage root;
  // Pages lie one after another in the file, so a page starts at its number times kPageSize. The
  // 15 is the key length of the Last name index.
  ASSERT_TRUE(decode_page(bytes.data() + header.root * kPageSize, 15, header.page_count, &root));
  // The last child holds the highest keys. An entry has 17 bytes and a page 1024, so a leaf has
  // room for at most (1024 - 16) / 17 = 59 entries; the 180 NAME keys more than fill it, and all
  // its keys begin with NAME.
  const uint32_t right = root.children.back();
  // Entries start at offset 16 of a leaf, so this turns the first key from NAME and its digits
  // into AAAA and the same digits. Being first, the lower key leaves the order within the page
  // intact; only the comparison with the parent's separator can show the fault.
  patch_file("LARGE.KY1", right * kPageSize + 16, text_bytes("AAAA"));
  // Read again because the bytes taken earlier do not contain the patch.
  const std::vector<uint8_t> patched = file_bytes("LARGE.KY1");
  std::vector<uint8_t> page(patched.begin() + right * kPageSize, patched.begin() + (right + 1) * kPageSize);
  // The checksum is stored in bytes 4 to 7 of the page and is computed with those bytes set to 0.
  // Only this copy is cleared, not the file.
  std::memset(page.data() + 4, 0, 4);
  const uint32_t crc = crc32(page.data(), kPageSize);
  // Stores the matching checksum. Without it the check would stop at the page's checksum fault and
  // never come to the order of keys across pages.
  patch_file("LARGE.KY1", right * kPageSize + 4, bytes32(crc));

  // The altered entry no longer matches its record's key either, yet only the tree's fault is
  // expected: entries are not compared with the records when the tree itself does not hold
  // together.
  EXPECT_EQ(lines(check_list(fs_, "LARGE")),
            Lines{"LARGE.KY1 (primary index, Last name): its tree does not hold together: page " +
                  std::to_string(right) + ": invariant 4: entry outside the range of its parent"});
}

}  // namespace
}  // namespace rd
