/*
 * Tests how a report is stored in, loaded from and deleted from a list's library file, how a
 * damaged record is mended, and how a report is handed to the run through a HandoverBlock. Many
 * tests share one ten-criteria report and the same record written out by hand, so that writer and
 * reader are held to fixed bytes as well as to each other. The storage fixture keeps a library
 * open while its tests read and patch the raw file beside it. Slot s of a report ties its two
 * places together: entry 14 + s of the directory in record 2, and data record 16 + s. Record
 * positions count from 1, vector indexes from 0.
 */
#include "labels/report_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/storage_errors.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_names.h"

namespace rd {

// GoogleTest finds this overload through the argument's namespace, so it has to stand in rd and
// not in the unnamed namespace below. A report without a slot prints as slot 0, which no stored
// report can have, since slots run from 1 to 14.
void PrintTo(const ReportDefinition& report, std::ostream* os) {
  *os << "{name " << printable(report.name) << ", slot " << (report.slot ? *report.slot : 0) << ", format "
      << printable(report.format_name) << ", " << printable(report.sort_direction)
      << printable(report.device_letter) << ", file " << printable(report.output_file_name) << ", flags "
      << report.continuous_forms << report.compress_lines << report.compress_spaces << ", reverse "
      << report.reverse_item << ", copies " << report.copies << ", profile";
  for (int16_t entry : report.profile) *os << ' ' << entry;
  *os << ", values";
  for (const std::string& value : report.values) *os << ' ' << printable(value);
  *os << '}';
}

namespace {

constexpr size_t kRecord = 256;
constexpr int kItems = 5;  // the items of the test list

std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

void append(std::vector<uint8_t>& bytes, std::initializer_list<int> values) {
  for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
}
void append(std::vector<uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Criteria count from 1. The profile entries go through the index helpers, while `values` is
// indexed from 0, hence c - 1. For c = 1 the three codes land in profile entries 3 to 5, after the
// three sort items.
void set_criterion(ReportDefinition& report, int c, int16_t conjunction, int16_t item, int16_t comparison,
                   std::string value) {
  report.profile[conjunction_entry(c)] = conjunction;
  report.profile[item_entry(c)] = item;
  report.profile[comparison_entry(c)] = comparison;
  report.values[c - 1] = std::move(value);
}

/// A report using every field: ten criteria with each conjunction and comparison code, and values of
/// several lengths, some empty.
ReportDefinition ten_criteria_report() {
  ReportDefinition report;
  // Names are given at their full width, 8 characters here and 10 for the output file, because the
  // tests compare a loaded report with this one as a whole and the record holds padded text.
  report.name = "MONTHLY ";
  report.format_name = "LABELS  ";
  report.sort_direction = "D";
  report.device_letter = "D";
  report.output_file_name = "MAILOUT   ";
  report.continuous_forms = kNo;
  report.compress_lines = kYes;
  report.compress_spaces = kYes;
  report.reverse_item = 3;
  report.copies = 2;
  // Sort item 3 stays 0, meaning none. Two sort items are enough to force sorting by work files,
  // so the hand-over tests for index choice overwrite all three.
  report.profile[sort_item_entry(1)] = 2;
  report.profile[sort_item_entry(2)] = 3;
  set_criterion(report, 1, conjunction::kForWhich, 2, comparison::kLessThan, "GA");
  set_criterion(report, 2, conjunction::kAnd, 3, comparison::kEquals, "30000");
  set_criterion(report, 3, conjunction::kOr, 4, comparison::kGreaterThan, "SMITH");
  set_criterion(report, 4, conjunction::kGroupAnd, 5, comparison::kEqualOrGreater, "");
  set_criterion(report, 5, conjunction::kGroupOr, 1, comparison::kEqualOrLess, "A?");
  set_criterion(report, 6, conjunction::kAnd, 2, comparison::kContains, "X");
  set_criterion(report, 7, conjunction::kAnd, 3, comparison::kExcludes, "");
  set_criterion(report, 8, conjunction::kAnd, 4, comparison::kLessThan, "");
  set_criterion(report, 9, conjunction::kAnd, 5, comparison::kEquals, "");
  set_criterion(report, 10, conjunction::kAnd, 1, comparison::kGreaterThan, "Z");
  // The closing entry has index 33, after 3 sort items and 10 criteria of 3 entries. It is needed
  // here because all ten criteria are in use; a shorter profile ends at the conjunction entry of
  // the first unused criterion.
  report.profile[kClosingEntry] = conjunction::kDone;
  return report;
}

/// The record of ten_criteria_report, laid out by hand.
std::vector<uint8_t> ten_criteria_record() {
  // Format name in 8 bytes, sort direction in 1, device letter in 1 and output file name in 10.
  std::vector<uint8_t> bytes = bytes_of("LABELS  DDMAILOUT   ");  // bytes 1-20
  // Flags are stored as 0 for no and 1 for yes, unlike the kYes and kNo values in memory. Reverse
  // item 3 and two copies follow.
  append(bytes, {0, 1, 1, 3, 2});                                 // bytes 21-25
  append(bytes, {2, 3, 0});                                       // sort items, bytes 26-28
  // Each criterion is a triple of conjunction, item and comparison, starting at byte 26 + 3c.
  // Criterion 2 stands at bytes 32-34 as 1, 3, 2: AND, item 3, equals.
  append(bytes, {0, 2, 1, 1, 3, 2, 2, 4, 3, 3, 5, 4, 4, 1, 5});   // criteria 1-5, bytes 29-43
  append(bytes, {1, 2, 6, 1, 3, 7, 1, 4, 1, 1, 5, 2, 1, 1, 3});   // criteria 6-10, bytes 44-58
  append(bytes, {5});                                             // closing code, byte 59
  // From byte 60 on the ten values follow as counted strings, a length byte and then the text,
  // with no padding between them. An empty value still takes its length byte: "GA" fills bytes
  // 60-62 and value 4 is the single 0 at byte 75.
  append(bytes, {2});
  append(bytes, "GA");
  append(bytes, {5});
  append(bytes, "30000");
  append(bytes, {5});
  append(bytes, "SMITH");
  append(bytes, {0, 2});
  append(bytes, "A?");
  append(bytes, {1});
  append(bytes, "X");
  // The empty values 7 to 9 at bytes 81-83, then the length byte of value 10 at byte 84, which a
  // damage case below patches by that position.
  append(bytes, {0, 0, 0, 1});
  append(bytes, "Z");  // the last value ends at byte 85
  bytes.resize(kRecord, 0);
  return bytes;
}

FileDefinition test_list_definition() {
  FileDefinition definition;
  definition.title = "CLIENTS";
  definition.title.resize(kTitleWidth, ' ');
  for (int item = 1; item <= kItems; ++item) {
    definition.item_names[item] = "ITEM" + std::to_string(item);
    definition.item_names[item].resize(kItemNameWidth, ' ');
    // Lengths 11 to 15 differ for each item, so a key length in the sort path tests tells which
    // item was taken.
    definition.item_lengths[item] = static_cast<int16_t>(10 + item);
  }
  // Index 1 is the primary index, here on item 1.
  definition.set_index_item(1, 1);
  return definition;
}

// Each test gets a new library file for the five-item test list. The helpers read and write
// CLIENTS.QSB directly while library_ is open, so a check sees what has reached the file, and a
// patch has to be picked up by the next load.
class ReportRecordTest : public TempDriveTest {
 protected:
  ReportRecordTest() : library_(create_library_file(fs_, "CLIENTS", test_list_definition())) {}

  std::vector<uint8_t> record_bytes(int record) const {
    const std::vector<uint8_t> all = file_bytes("CLIENTS.QSB");
    return std::vector<uint8_t>(all.begin() + (record - 1) * kRecord, all.begin() + record * kRecord);
  }
  /// Writes `bytes` over record `record` of the library file from position `at` (from 1).
  void patch_record(int record, int at, const std::vector<uint8_t>& bytes) const {
    patch_file("CLIENTS.QSB", (record - 1) * kRecord + (at - 1), bytes);
  }
  // Stores a report with default contents under the given name and returns it with the slot that
  // StoreReport filled in. Names are passed padded where a test later compares them at full width.
  ReportDefinition stored(std::string name) {
    ReportDefinition report;
    DefaultReport(report, std::string(kOutputFileWidth, ' '));
    report.name = std::move(name);
    EXPECT_TRUE(StoreReport(library_, report));
    return report;
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const ReportListEntry& entry : ListReports(library_)) names.push_back(entry.name);
    return names;
  }

  LibraryFile library_;
};

TEST_F(ReportRecordTest, StoresTenCriteriaByteForByteWithTheClosingCodeAtByte59) {
  ReportDefinition report = ten_criteria_report();
  ASSERT_TRUE(StoreReport(library_, report));
  EXPECT_EQ(report.slot, 1);
  // The library is new, so the report gets slot 1, whose data record is 16 + 1 = 17.
  const std::vector<uint8_t> record = record_bytes(17);
  EXPECT_EQ(record, ten_criteria_record());
  EXPECT_EQ(record[59 - 1], 5);
  // Directory entries take 9 bytes, so entry n starts at byte 9n - 8; for n = 15 that is 127.
  // Eight name bytes are followed by the marker 27 at byte 135, index 134.
  EXPECT_EQ(record_bytes(2)[126], 'M') << "the name stands in entry 15, from byte 127";
  EXPECT_EQ(record_bytes(2)[134], 27);
}

TEST_F(ReportRecordTest, StoresAnEmptyProfileWithCodeFiveAtByte29) {
  ReportDefinition report;
  report.name = "ALL     ";
  DefaultReport(report, "          ");
  ASSERT_TRUE(StoreReport(library_, report));

  std::vector<uint8_t> expected = bytes_of("        AP          ");  // no format name, "A", "P", no file
  append(expected, {1, 1, 0, 1, 1});                                 // flags yes yes no, reverse 1, copies 1
  append(expected, {1, 0, 0});                                       // sort by item 1
  append(expected, {5});                                             // byte 29: the profile ends at once
  // Filled in steps to show the layout: unused criteria and the closing code to byte 59, ten zero
  // length bytes to byte 69, then the rest of the record.
  expected.resize(59, 0);
  expected.resize(69, 0);  // ten empty values, bytes 60-69
  expected.resize(kRecord, 0);
  EXPECT_EQ(record_bytes(17), expected);
}

TEST_F(ReportRecordTest, LoadsWhatItStored) {
  ReportDefinition report = ten_criteria_report();
  ASSERT_TRUE(StoreReport(library_, report));
  ReportDamage damage;
  // A second LibraryFile is opened so that the report has to come from the file and not from
  // anything the storing object may hold.
  LibraryFile reopened = open_library_file(fs_, "CLIENTS");
  EXPECT_EQ(LoadReport(reopened, 1, kItems, &damage), report);
  // The streamed message is evaluated only when the check fails, so findings[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(damage.empty()) << damage.findings[0];
}

// A report that already has a slot is written back to that slot. No new directory entry is made,
// so the directory record must stay the same byte for byte while the copies byte of record 18
// changes.
TEST_F(ReportRecordTest, RewritesAStoredReportInItsOwnRecord) {
  stored("FIRST   ");
  ReportDefinition report = stored("SECOND  ");
  const std::vector<uint8_t> directory = record_bytes(2);
  report.copies = 7;
  ASSERT_TRUE(StoreReport(library_, report));
  EXPECT_EQ(report.slot, 2);
  EXPECT_EQ(record_bytes(18)[25 - 1], 7);
  EXPECT_EQ(record_bytes(2), directory);
}

// The non-zero bytes a flag may hold on disk; only 0 reads as no.
const uint8_t kFlagBytes[] = {0, 1, 2, 27, 255};

TEST_F(ReportRecordTest, ReadsAnyNonZeroFlagByteAsYesAndWritesOne) {
  stored("FLAGS   ");
  for (uint8_t flag : kFlagBytes) {
    patch_record(17, 21, {flag, flag, flag});
    ReportDefinition report = LoadReport(library_, 1, kItems);
    // No is kYes + 1 in memory, so a zero byte must load as that number and not as 0.
    const int16_t expected = flag == 0 ? kYes + 1 : kYes;
    EXPECT_EQ(report.continuous_forms, expected) << int{flag};
    EXPECT_EQ(report.compress_lines, expected) << int{flag};
    EXPECT_EQ(report.compress_spaces, expected) << int{flag};
    // The loaded report carries slot 1, so storing it rewrites record 17. A flag byte of 27 comes
    // back as 1, which shows that the raw byte is not kept.
    ASSERT_TRUE(StoreReport(library_, report));
    const std::vector<uint8_t> record = record_bytes(17);
    const uint8_t written = flag == 0 ? 0 : 1;
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 20, record.begin() + 23),
              std::vector<uint8_t>(3, written))
        << int{flag};
  }
}

/// A profile's values as lengths: each value is that many letters.
struct BudgetCase {
  const char* why;
  std::vector<int> lengths;  // values 1 to 10
  int last_byte;             // where the last counted string ends
};

class ValueBudgetTest : public ReportRecordTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(ValueBudgetTest, TheTenCountedStringsEndWithinTheRecord) {
  ReportDefinition report = ten_criteria_report();
  int total = 0;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    report.values[c - 1] = std::string(GetParam().lengths[c - 1], static_cast<char>('A' + c - 1));
    // One more for the length byte, which an empty value needs too.
    total += GetParam().lengths[c - 1] + 1;
  }
  ASSERT_TRUE(StoreReport(library_, report));

  const std::vector<uint8_t> record = record_bytes(17);
  // The values start at byte 60, so the last one ends at 59 plus their total. In the first case
  // that is 59 + 177 + 10 = 246.
  EXPECT_EQ(59 + total, GetParam().last_byte);
  EXPECT_LE(GetParam().last_byte, 255);
  // Value 10 is filled with 'J', the tenth letter. When it is empty, the last byte of the strings
  // is its own length byte, 0.
  EXPECT_EQ(record[GetParam().last_byte - 1], GetParam().lengths[9] == 0 ? 0 : 'J');
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + GetParam().last_byte, record.end()),
            std::vector<uint8_t>(kRecord - GetParam().last_byte, 0));
  ReportDamage damage;
  EXPECT_EQ(LoadReport(library_, 1, kItems, &damage), report);
  EXPECT_TRUE(damage.empty()) << damage.findings[0];
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, ValueBudgetTest,
    ::testing::Values(
        // 177 characters and ten length bytes: the whole budget of 187.
        BudgetCase{"ten values using the whole budget", {18, 18, 18, 18, 18, 18, 18, 18, 18, 15}, 246},
        // The editor ends the entry when the budget is used, the later values stay empty.
        BudgetCase{"three values using the whole budget", {61, 62, 61, 0, 0, 0, 0, 0, 0, 0}, 253},
        // More than the editor lets through, but still within the record.
        BudgetCase{"values filling the record to byte 255", {100, 86, 0, 0, 0, 0, 0, 0, 0, 0}, 255}),
    NameBy<&BudgetCase::why>());

TEST_F(ReportRecordTest, CutsValuesThatWouldRunPastTheRecordWhenStoring) {
  ReportDefinition report = ten_criteria_report();
  report.values.fill(std::string(30, 'V'));
  ASSERT_TRUE(StoreReport(library_, report));
  // Values 1 to 6 take bytes 60-245; value 7 gets what leaves a length byte for each later value.
  const std::vector<uint8_t> record = record_bytes(17);
  // Value 7 has its length byte at 246, leaving bytes 247-255. Three of those nine are needed for
  // the lengths of values 8 to 10, so 6 characters remain, at bytes 247-252.
  EXPECT_EQ(record[246 - 1], 6);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 252, record.begin() + 256),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  ReportDamage damage;
  const ReportDefinition loaded = LoadReport(library_, 1, kItems, &damage);
  // The cut is made while storing, so the record itself is sound and loading reports no damage.
  EXPECT_TRUE(damage.empty());
  EXPECT_EQ(loaded.value(6), std::string(30, 'V'));
  EXPECT_EQ(loaded.value(7), std::string(6, 'V'));
  EXPECT_EQ(loaded.value(8), "");
  EXPECT_EQ(loaded.value(10), "");
}

TEST_F(ReportRecordTest, ReusesTheSlotOfADeletedReport) {
  for (const char* name : {"A       ", "B       ", "C       ", "D       ", "E       "}) stored(name);
  // The slot passed to LoadReport is the position in the directory, so the third report stored is
  // slot 3 and its data is in record 19.
  ReportDefinition c = LoadReport(library_, 3, kItems);
  ASSERT_EQ(c.name, "C       ");
  const std::vector<uint8_t> record_before = record_bytes(19);
  DeleteReport(library_, c);
  EXPECT_FALSE(c.slot);
  EXPECT_EQ(record_bytes(19), record_before) << "deleting frees the entry only";
  const std::vector<uint8_t> directory = record_bytes(2);
  // Slot 3 is directory entry 17, bytes 145-153. Deleting clears the name and the marker together;
  // the data record keeps its old contents until the slot is used again.
  EXPECT_EQ(std::vector<uint8_t>(directory.begin() + 9 * 17 - 9, directory.begin() + 9 * 17),
            std::vector<uint8_t>(9, 0));
  EXPECT_EQ(FindReport(library_, "C"), std::nullopt);
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"A       ", "B       ", "D       ", "E       "}));

  ReportDefinition f = ten_criteria_report();
  f.name = "F       ";
  // The lowest free slot is taken, not one after the last report, and the stale record is
  // overwritten in full.
  ASSERT_TRUE(StoreReport(library_, f));
  EXPECT_EQ(f.slot, 3);
  EXPECT_EQ(record_bytes(19), ten_criteria_record());
  EXPECT_EQ(ListReports(library_)[2], (ReportListEntry{3, "F       "}));
}

TEST_F(ReportRecordTest, AReportAndAPrintFormatOfOneNameAreEachFoundInTheirOwnHalf) {
  // The formats half comes first, so its first entry belongs to record 3. AddDirectoryEntry gives
  // the record number, whereas FindReport gives a slot.
  ASSERT_EQ(library_.AddDirectoryEntry("MONTHLY", DirectoryHalf::kFormats), 3);
  EXPECT_EQ(FindReport(library_, "MONTHLY"), std::nullopt);
  EXPECT_TRUE(ListReports(library_).empty());

  ReportDefinition report = ten_criteria_report();  // named MONTHLY
  ASSERT_TRUE(StoreReport(library_, report));
  EXPECT_EQ(report.slot, 1) << "the format's entry does not take the report's";
  // The name is looked up without its padding and still matches the stored "MONTHLY ".
  EXPECT_EQ(FindReport(library_, "MONTHLY"), 1);
  EXPECT_EQ(library_.FindDirectoryEntry("MONTHLY", DirectoryHalf::kFormats), 3);

  DeleteReport(library_, report);
  EXPECT_EQ(library_.FindDirectoryEntry("MONTHLY", DirectoryHalf::kFormats), 3);
}

TEST_F(ReportRecordTest, AFifteenthReportIsNotStoredAndNothingIsWritten) {
  // Fills all fourteen slots. The whole file is then compared, since a refused store must touch
  // neither the directory nor a data record.
  for (int n = 1; n <= kMaxReports; ++n) stored("R" + std::to_string(n));
  EXPECT_EQ(ListReports(library_).size(), 14u);
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  ReportDefinition report = ten_criteria_report();
  EXPECT_FALSE(StoreReport(library_, report));
  EXPECT_FALSE(report.slot);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

TEST_F(ReportRecordTest, ATemporaryProcedureIsNeverStored) {
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  ReportDefinition report = ten_criteria_report();
  // A name of blanks marks the temporary procedure. StoreReport must refuse it before it takes a
  // directory entry, so the slot stays empty and the file unchanged.
  report.name = "        ";
  EXPECT_FALSE(StoreReport(library_, report));
  EXPECT_FALSE(report.slot);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

TEST_F(ReportRecordTest, DeletingAReportWithoutASlotWritesNothing) {
  stored("KEPT    ");
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  ReportDefinition report = ten_criteria_report();
  // The report was never stored. Without a slot there is no entry to clear, and the entry of the
  // other report must survive.
  DeleteReport(library_, report);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

TEST_F(ReportRecordTest, ASlotOutsideOneToFourteenIsAnError) {
  // 0 and 15 are the nearest slots on either side of the range. Slot 0 would otherwise lead to
  // record 16, which belongs to a print format.
  EXPECT_RAISES(LoadReport(library_, 0, kItems), error_number::kLibraryRecordOutside);
  EXPECT_RAISES(LoadReport(library_, 15, kItems), error_number::kLibraryRecordOutside);
}

TEST_F(ReportRecordTest, ListsTheNamesOfTheReportsHalfOnly) {
  library_.AddDirectoryEntry("LABELS", DirectoryHalf::kFormats);
  stored("ONE     ");
  stored("TWO     ");
  // A name of zero bytes up to its marker does not count as an entry; a name of blanks does.
  patch_record(2, 9 * 17 - 8, {0, 0, 0, 0, 0, 0, 0, 0, 27});
  patch_record(2, 9 * 18 - 8, bytes_of("        \x1b"));
  EXPECT_EQ(ListReports(library_),
            (std::vector<ReportListEntry>{{1, "ONE     "}, {2, "TWO     "}, {4, "        "}}));
}

TEST(DefaultReportTest, GivesTheValuesOfANewReportAndKeepsTheName) {
  // Starts from a report with every field in use, so that a field DefaultReport failed to reset
  // would show. The name and the slot must survive.
  ReportDefinition report = ten_criteria_report();
  report.slot = 4;
  DefaultReport(report, "          ");
  ReportDefinition expected;
  expected.name = "MONTHLY ";
  expected.slot = 4;
  expected.format_name = "        ";
  expected.sort_direction = "A";
  expected.device_letter = "P";
  expected.output_file_name = "          ";
  expected.continuous_forms = kYes;
  expected.compress_lines = kYes;
  expected.compress_spaces = kNo;
  expected.reverse_item = 1;
  expected.copies = 1;
  expected.profile = Profile{};
  // The default sort is by item 1 alone. The next used entry, index 3, is the conjunction of
  // criterion 1; kDone there gives a profile of length 0.
  expected.profile[0] = 1;
  expected.profile[3] = conjunction::kDone;
  EXPECT_EQ(report, expected);
  EXPECT_EQ(profile_length(report.profile), 0);
}

// --- Damaged report records -------------------------------------------------------------------------

/// A sound record (ten_criteria_record) with bytes written over it, and what loading it gives: the
/// stored report with `mend` applied, the findings, and whether they make it one that cannot be loaded.
struct DamageCase {
  const char* why;
  std::vector<std::pair<int, std::vector<uint8_t>>> patches;  // position from 1, bytes
  void (*mend)(ReportDefinition&);
  std::vector<std::string> findings;
  bool unloadable = false;
};

void PrintTo(const DamageCase& damage_case, std::ostream* os) { *os << damage_case.why; }

std::vector<uint8_t> letters(int count) { return std::vector<uint8_t>(count, 'x'); }

const DamageCase kDamagedRecords[] = {
    {"value 10 running past byte 255",
     {{84, {200}}},  // value 10's length byte: 'Z' at 85, then the zero bytes up to 255
     [](ReportDefinition& r) { r.values[9] = "Z" + std::string(170, '\0'); },
     {"value 10 of 200 characters runs past the record; cut to 171"},
     true},
    {"value 1 running past byte 255",
     {{60, {255}}},
     [](ReportDefinition& r) {
       const std::vector<uint8_t> record = ten_criteria_record();
       r.values.fill("");
       // Text from byte 61 could fill 195 bytes, but nine are held back for the lengths of values
       // 2 to 10, which leaves 186. What is kept are the raw bytes there, old length bytes
       // included.
       r.values[0] = std::string(record.begin() + 60, record.begin() + 60 + 186);
     },
     {"value 1 of 255 characters runs past the record; cut to 186, values 2 to 10 taken as empty"},
     true},
    {"the ninth value ending at byte 255, leaving no length byte for the tenth",
     {{60,
       [] {
         std::vector<uint8_t> values = {0, 0, 0, 0, 0, 0, 0, 0, 187};  // values 1 to 8 empty, bytes 60-67
         const std::vector<uint8_t> text = letters(187);               // value 9, bytes 69-255
         values.insert(values.end(), text.begin(), text.end());
         return values;
       }()}},
     [](ReportDefinition& r) {
       r.values.fill("");
       // The text would reach byte 255 exactly, yet value 10 still needs a length byte, so one
       // character is given up.
       r.values[8] = std::string(186, 'x');
     },
     {"value 9 of 187 characters runs past the record; cut to 186, value 10 taken as empty"},
     true},
    {"an item above the list's items",
     {{3 * 3 + 27, {6}}},
     [](ReportDefinition& r) {
       // The bad item stays in the profile as read. Only the conjunction in front of it changes to
       // kDone, which ends the profile after criterion 2.
       r.profile[item_entry(3)] = 6;
       r.profile[conjunction_entry(3)] = conjunction::kDone;
     },
     {"criterion 3: item 6 is not an item of the list; the profile ends before it"},
     true},
    {"an item above fourteen in criterion 1",
     {{1 * 3 + 27, {200}}},
     [](ReportDefinition& r) {
       r.profile[item_entry(1)] = 200;
       r.profile[conjunction_entry(1)] = conjunction::kDone;
     },
     {"criterion 1: item 200 is not an item of the list; the profile ends before it"},
     true},
    {"item 0 within the profile",
     {{10 * 3 + 27, {0}}},
     [](ReportDefinition& r) {
       r.profile[item_entry(10)] = 0;
       r.profile[conjunction_entry(10)] = conjunction::kDone;
     },
     {"criterion 10: item 0 is not an item of the list; the profile ends before it"},
     true},
    {"comparison code 8",
     {{2 * 3 + 28, {8}}},
     [](ReportDefinition& r) {
       r.profile[comparison_entry(2)] = 8;
       r.profile[conjunction_entry(2)] = conjunction::kDone;
     },
     {"criterion 2: comparison code 8 is not 1 to 7; the profile ends before it"},
     true},
    {"comparison code 0",
     {{5 * 3 + 28, {0}}},
     [](ReportDefinition& r) {
       r.profile[comparison_entry(5)] = 0;
       r.profile[conjunction_entry(5)] = conjunction::kDone;
     },
     {"criterion 5: comparison code 0 is not 1 to 7; the profile ends before it"},
     true},
    {"conjunction code 6",
     {{4 * 3 + 26, {6}}},
     [](ReportDefinition& r) { r.profile[conjunction_entry(4)] = conjunction::kDone; },
     {"criterion 4: conjunction code 6 is not 1 to 5; the profile ends before it"},
     true},
    {"conjunction code 255 at criterion 1",
     {{1 * 3 + 26, {255}}},
     [](ReportDefinition& r) { r.profile[conjunction_entry(1)] = conjunction::kDone; },
     {"criterion 1: conjunction code 255 is not 0 to 5; the profile ends before it"},
     true},
    {"conjunction code 0 after criterion 1",
     {{7 * 3 + 26, {0}}},
     [](ReportDefinition& r) { r.profile[conjunction_entry(7)] = conjunction::kDone; },
     {"criterion 7: conjunction code 0 taken as 5 (the profile ends before it)"}},
    {"criterion 1 joined by OR",
     {{1 * 3 + 26, {4}}},
     [](ReportDefinition&) {},
     {"criterion 1: conjunction code 4 taken as 0 (for which)"}},
    {"closing code 0 after ten criteria",
     {{59, {0}}},
     [](ReportDefinition&) {},
     {"closing code 0 taken as 5"}},
    {"damage after the end of the profile",
     {{4 * 3 + 26, {5}}, {6 * 3 + 26, {9}}, {7 * 3 + 27, {99}}, {59, {77}}},
     [](ReportDefinition& r) {
       r.profile[conjunction_entry(4)] = conjunction::kDone;
       r.profile[conjunction_entry(6)] = 9;
       r.profile[item_entry(7)] = 99;
       r.profile[kClosingEntry] = 77;
     },
     {}},
    {"sort items above fourteen",
     {{26, {15, 200}}},
     [](ReportDefinition& r) {
       r.profile[sort_item_entry(1)] = 0;
       r.profile[sort_item_entry(2)] = 0;
     },
     {"sort item 1 15 taken as 0 (none)", "sort item 2 200 taken as 0 (none)"}},
    {"sort item above the list's items but within fourteen",
     {{28, {14}}},
     [](ReportDefinition& r) { r.profile[sort_item_entry(3)] = 14; },
     {}},  // the options screen's check names it ("Item 14 is not defined!")
    {"reverse item above fourteen and ten copies",
     {{24, {15, 10}}},
     [](ReportDefinition& r) {
       r.reverse_item = 0;
       r.copies = 1;
     },
     {"reverse item 15 taken as 0 (none)", "copies 10 taken as 1"}},
    {"letters that are none of the choices",
     {{9, {'x', 0}}},
     [](ReportDefinition& r) {
       r.sort_direction = "x";
       r.device_letter = std::string(1, '\0');
     },
     {}},  // kept: the options screen refuses them ("Invalid sort description", "Invalid output")
};

class DamagedReportTest : public ReportRecordTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedReportTest, IsReadWithinTheRecordAndMended) {
  ReportDefinition expected = ten_criteria_report();
  // Storing also fills in the slot of `expected`, which the comparison with the loaded report
  // needs.
  ASSERT_TRUE(StoreReport(library_, expected));
  for (const auto& [at, bytes] : GetParam().patches) patch_record(17, at, bytes);
  const std::vector<uint8_t> damaged = record_bytes(17);
  // Applied to the expected report only after the sound one has been stored; done earlier, the
  // mended fields would be written to the record.
  GetParam().mend(expected);

  ReportDamage damage;
  EXPECT_EQ(LoadReport(library_, 1, kItems, &damage), expected);
  EXPECT_EQ(damage.findings, GetParam().findings);
  EXPECT_EQ(damage.unloadable, GetParam().unloadable);
  EXPECT_EQ(record_bytes(17), damaged) << "loading leaves the record as it is";
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedReportTest, ::testing::ValuesIn(kDamagedRecords),
                         NameBy<&DamageCase::why>());

// Whatever byte stands anywhere in a sound record, loading gives a report that the run can carry out,
// and storing that report gives a sound record of the same report.
TEST(DamagedReportBytesTest, EveryByteAtEveryPositionGivesARunnableReport) {
  const std::vector<uint8_t> sound = ten_criteria_record();
  for (int at = 1; at <= kMappedRecordBytes; ++at) {
    // The values lie on both sides of the limits: 4, 5 and 6 for conjunctions and the five items,
    // 7 and 8 for comparisons, 14 and 15 for the fixed item limit, with large bytes for overlong
    // values.
    for (int value : {0, 1, 4, 5, 6, 7, 8, 14, 15, 99, 200, 255}) {
      LibraryRecordBytes bytes;
      std::copy_n(sound.begin(), kMappedRecordBytes, bytes.begin());
      bytes[at - 1] = static_cast<uint8_t>(value);
      const ReportDefinition report = decode_report_record(bytes, kItems);
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));

      const int length = profile_length(report.profile);
      for (int c = 1; c <= length; ++c) {
        // "For which" must stand at criterion 1 and nowhere else within the profile.
        EXPECT_EQ(report.conjunction(c) == conjunction::kForWhich, c == 1) << c;
        EXPECT_LE(report.conjunction(c), conjunction::kGroupOr) << c;
        EXPECT_GE(report.item(c), 1) << c;
        EXPECT_LE(report.item(c), kItems) << c;
        EXPECT_GE(report.comparison(c), comparison::kLessThan) << c;
        EXPECT_LE(report.comparison(c), comparison::kExcludes) << c;
      }
      // The closing entry counts only when all ten criteria are used. After an earlier end it may
      // hold any byte, as the damage cases show.
      if (length == kMaxCriteria) {
        EXPECT_EQ(report.profile[kClosingEntry], conjunction::kDone);
      }
      for (int k = 1; k <= kSortItems; ++k) EXPECT_LE(report.sort_item(k), kMaxItems);
      EXPECT_LE(report.reverse_item, kMaxItems);
      EXPECT_LE(report.copies, kMaxReportCopies);

      ReportDamage damage;
      // Decoding a second time must change nothing and find nothing: once mended, a report stays
      // as it is through storing and loading.
      EXPECT_EQ(decode_report_record(encode_report_record(report), kItems, &damage), report);
      EXPECT_TRUE(damage.empty());
    }
  }
}

// --- The report hand-over ---------------------------------------------------------------------------

/// The test list in the hand-over block as Select File leaves it, with the index items of a case.
HandoverBlock block_for(std::array<int16_t, kMaxIndexes> index_items) {
  FileDefinition definition = test_list_definition();
  definition.item_lengths[2] = 30;  // a key of this item is cut to 23 characters
  for (int j = 1; j <= kMaxIndexes; ++j) definition.set_index_item(j, index_items[j - 1]);
  HandoverBlock block;
  put_definition(definition, block);
  block.max_key_length = kMaxKeyLength;
  // Stale values on purpose. Choosing work files must reset the index to 0 and the key to empty,
  // not leave them standing.
  block.report_index = 3;  // left by an earlier run
  block.report_key = "OLD";
  return block;
}

struct SortPathCase {
  const char* why;
  std::array<int16_t, kMaxIndexes> index_items;
  std::array<int16_t, kSortItems> sort_items;
  int16_t sort_by_work_files;
  int16_t report_index;
  // The report key is expected as this many blanks: the length of the sort item, cut to the
  // longest key. Item 4 gives 14, while item 2 with its 30 characters gives 23.
  size_t key_length;
};

const SortPathCase kSortPaths[] = {
    {"the primary index item", {1, 4, 5}, {1, 0, 0}, kNo, 1, 11},
    {"the item of cross index 1", {1, 4, 5}, {4, 0, 0}, kNo, 2, 14},
    {"the item of cross index 2 only", {1, 4, 5}, {5, 0, 0}, kNo, 3, 15},
    {"an item of two indexes takes the first", {1, 4, 4}, {4, 0, 0}, kNo, 2, 14},
    {"an item longer than a key", {2, 0, 0}, {2, 0, 0}, kNo, 1, 23},
    {"an item of no index", {1, 4, 5}, {3, 0, 0}, kYes, 0, 0},
    {"a second sort item", {1, 4, 5}, {1, 2, 0}, kYes, 0, 0},
    {"a third sort item alone", {1, 4, 5}, {1, 0, 2}, kYes, 0, 0},
    {"no sort item", {1, 0, 0}, {0, 0, 0}, kYes, 0, 0},
    {"a sort item beyond the items, as an index item of a damaged list", {1, 40, 0}, {40, 0, 0}, kYes, 0, 0},
};

void PrintTo(const SortPathCase& sort_path, std::ostream* os) { *os << sort_path.why; }

class SortPathTest : public ::testing::TestWithParam<SortPathCase> {};

TEST_P(SortPathTest, ChoosesTheIndexOrTheWorkFiles) {
  HandoverBlock block = block_for(GetParam().index_items);
  ReportDefinition report = ten_criteria_report();
  for (int k = 1; k <= kSortItems; ++k) report.profile[sort_item_entry(k)] = GetParam().sort_items[k - 1];
  put_report_handover(report, block);
  EXPECT_EQ(block.sort_by_work_files, GetParam().sort_by_work_files);
  EXPECT_EQ(block.report_index, GetParam().report_index);
  EXPECT_EQ(block.report_key, std::string(GetParam().key_length, ' '));
}

INSTANTIATE_TEST_SUITE_P(SortPaths, SortPathTest, ::testing::ValuesIn(kSortPaths),
                         NameBy<&SortPathCase::why>());

struct LetterCase {
  std::string letter;
  int16_t output_device;
  int16_t ascending;
};

void PrintTo(const LetterCase& letter, std::ostream* os) { *os << printable(letter.letter); }

class LetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(LetterTest, GivesTheDeviceAndTheDirection) {
  HandoverBlock block = block_for({1, 0, 0});
  ReportDefinition report = ten_criteria_report();
  report.device_letter = GetParam().letter;
  // One letter serves for both fields, since device and direction are decided independently: "D"
  // gives device 3 and also a direction that is not ascending.
  report.sort_direction = GetParam().letter;
  put_report_handover(report, block);
  EXPECT_EQ(block.output_device, GetParam().output_device);
  EXPECT_EQ(block.ascending, GetParam().ascending);
}

INSTANTIATE_TEST_SUITE_P(Letters, LetterTest,
                         ::testing::Values(LetterCase{"C", 1, kNo}, LetterCase{"P", 2, kNo},
                                           LetterCase{"D", 3, kNo}, LetterCase{"A", 0, kYes},
                                           LetterCase{"c", 0, kNo}, LetterCase{"", 0, kNo},
                                           LetterCase{"CP", 0, kNo}),
                         [](const auto& info) { return spelled_test_name(info.param.letter); });

TEST(ReportHandoverTest, CarriesTheProfileAndTheOptions) {
  HandoverBlock block = block_for({1, 0, 0});
  const ReportDefinition report = ten_criteria_report();
  put_report_handover(report, block);
  EXPECT_EQ(block.profile, report.profile);
  EXPECT_EQ(block.profile_values, report.values);
  EXPECT_EQ(block.output_file_name, "MAILOUT   ");
  EXPECT_EQ(block.continuous_forms, kNo);
  EXPECT_EQ(block.compress_lines, kYes);
  EXPECT_EQ(block.compress_spaces, kYes);
  EXPECT_EQ(block.reverse_item, 3);
  EXPECT_EQ(block.report_copies, 2);
}

TEST(ReportHandoverTest, NeverHandsOnAProfileTheRunCannotEvaluate) {
  HandoverBlock block = block_for({1, 0, 0});
  ReportDefinition report = ten_criteria_report();
  // Changed in memory, so no loading step has mended it. The hand-over has to check the profile
  // against the list in the block and end it before criterion 4.
  report.profile[item_entry(4)] = kItems + 1;
  put_report_handover(report, block);
  EXPECT_EQ(profile_length(block.profile), 3);
  EXPECT_EQ(block.profile[conjunction_entry(4)], conjunction::kDone);
}

TEST_F(ReportRecordTest, LoadsThePrintFormatWithItsStartingColumnsCountedFromZero) {
  PrintFormat format;
  format.name = "LABELS  ";
  // Columns count from 1 and entry 0 is unused. In the block each is one less, so 39 becomes 38
  // and 255 becomes 254.
  format.start_column = {0, 1, 39, 77, 100, 255};  // the last two after records_across, kept as stored
  format.label_width = 35;
  format.label_lines = 3;
  format.skip_lines = 1;
  format.between_chars = 3;
  format.records_across = 3;
  format.extra_lines = 2;
  format.extra_every = 4;
  format.line_items[1] = {{1, 1}};
  format.line_items[3] = {{1, 2}, {12, 3}};
  ASSERT_TRUE(StoreFormat(library_, format));
  patch_record(3, 22, {2, 5, 4});  // a list for line 4, after label_lines
  HandoverBlock block;
  // An old text that the load must clear, because all ten lines of the block are replaced.
  block.format_lines[5] = "old";

  ASSERT_TRUE(load_report_format(library_, ten_criteria_report(), block));
  EXPECT_EQ(std::vector<int16_t>(block.format_numbers.begin() + 1, block.format_numbers.end()),
            (std::vector<int16_t>{0, 38, 76, 99, 254, 35, 3, 1, 3, 3, 2, 4}));
  const std::vector<std::string> lines(block.format_lines.begin() + 1, block.format_lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"\x01\x01", "", "\x01\x02\x0c\x03", "", "", "", "", "", "", ""}));
}

TEST_F(ReportRecordTest, FindsNoPrintFormatWhereOnlyAReportHasTheName) {
  ReportDefinition report = ten_criteria_report();
  report.name = "LABELS  ";  // the report's format name
  ASSERT_TRUE(StoreReport(library_, report));
  HandoverBlock block;
  // Marks the block so that a failed lookup can be seen to leave it alone. The name exists in the
  // reports half only, which the search for a format must not consider.
  block.format_numbers[1] = 7;
  block.format_lines[1] = "kept";
  EXPECT_FALSE(load_report_format(library_, report, block));
  EXPECT_EQ(block.format_numbers[1], 7);
  EXPECT_EQ(block.format_lines[1], "kept");
}

}  // namespace
}  // namespace rd
