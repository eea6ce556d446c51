/*
 * Runs a report's record source over small lists and checks which record numbers it delivers, in
 * what order, and which errors it raises. A test makes a list, sets the sort, index and profile
 * fields of its hand-over block, then opens, prepares, reads and finishes the source; preparation
 * sorts the selected records through two work files or opens an index. The fixture owns the list,
 * the data file and the source, and its interrupt callback counts the checks and can cancel at a
 * chosen one. Later tests inject disk faults, overwrite the sorted result between preparation and
 * reading, or replace the keyed access by one with scripted statuses.
 */
#include "reports/record_source.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/raised_error.h"
#include "storage/storage_errors.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Records = std::vector<int>;

// A list of members filed under NAME (30 characters, so that only 23 of them sort) and CITY:
//   record 3  Smith     York
//   record 4  Adams     Leeds
//   record 5  Young     York
//   record 6  Brown     Bath     (released)
//   record 7  Adams     Bath
class RecordSourceTest : public ::testing::Test {
 protected:
  // The resident is held in an optional so that a derived fixture can replace it with one that
  // uses another keyed access. The source is built over this one, while make_list works with the
  // system's own.
  RecordSourceTest() {
    system.start_up();
    resident_.emplace(system.resident());
  }

  // Must run before block() or any helper that uses it, because the hand-over block belongs to the
  // list made here. Added members are numbered from 3 upward. The list is left sorting by item 1,
  // ascending, through the work files, with no selection, so a test sets just what differs.
  TestList& make_list(bool with_members = true, int reserved = 10) {
    ListSpec spec;
    spec.items = {{"Name", 30}, {"City", 10}};
    spec.index_items = {1, 2, 0};
    spec.reserved = reserved;
    list_.emplace(system.files(), spec);
    list_->create();
    if (with_members) {
      list_->add({"Smith", "York"});
      list_->add({"Adams", "Leeds"});
      list_->add({"Young", "York"});
      const int brown = list_->add({"Brown", "Bath"});
      list_->add({"Adams", "Bath"});
      DataFile data = OpenDataFile(system.files(), list_->block());
      data.ReleaseRecord(brown);
      // Copies the header as it stands after the release into the block, so that the block's count
      // of records in use is 4 and not 5. The index header is later compared with that count.
      put_data_header(data.header(), list_->block());
      // As Update File deletes a record: its keys go from the indexes too.
      KeyedAccess& keyed = system.resident().keyed_access;
      // Index 1 is on the name and index 2 on the city, as index_items says. Both keys of record 6
      // must go: an entry left behind would lead an index-order run to a released record and make
      // the entry count differ from the records in use.
      for (int16_t j = 1; j <= 2; ++j) {
        int16_t status = 0;
        const int16_t record = static_cast<int16_t>(brown);
        keyed.OpenIndex(status, j == 1 ? "MEMBERS.KY1" : "MEMBERS.KY2", j);
        keyed.DeleteKey(status, j, record, j == 1 ? list_->key(1, "Brown") : list_->key(2, "Bath"));
        EXPECT_EQ(status, 0);
        keyed.CloseIndex(status, j);
      }
    }
    // The list has a hand-over block of its own, so the prompt texts are taken over from the
    // system's block; the disk-full tests look for the continue prompt on the screen.
    HandoverBlock& b = block();
    b.continue_prompt = system.block().continue_prompt;
    b.blank_answer = system.block().blank_answer;
    b.profile[3] = conjunction::kDone;  // an empty profile
    sort_by({1, 0, 0}, /*ascending=*/true);
    return *list_;
  }

  HandoverBlock& block() { return list_->block(); }

  // The report sorts by these items through the work files.
  void sort_by(std::array<int16_t, 3> items, bool ascending) {
    // Profile entries 0 to 2 hold the sort items, the most significant first, and 0 stands for no
    // item. The selection starts at entry 3, so changing the sort leaves it alone. Flags are -1
    // for true and 0 for false.
    for (int s = 0; s < 3; ++s) block().profile[s] = items[s];
    block().sort_by_work_files = -1;
    block().ascending = ascending ? -1 : 0;
  }
  // The report follows index `index` (its key `key_length` long).
  void follow_index(int16_t index, int key_length, bool ascending) {
    block().sort_by_work_files = 0;
    block().report_index = index;
    // The blanks matter by their number, which gives the key length: 23 for the name index, 10 for
    // the city index. A length other than the one in the index's header is refused when the index
    // is opened.
    block().report_key = std::string(key_length, ' ');
    block().ascending = ascending ? -1 : 0;
  }
  // Criterion 1 of the profile.
  void select(int16_t item, int16_t comparison, const std::string& value) {
    // Entry 3 opens the selection, entries 4 and 5 hold the item and the comparison, and entry 6
    // ends the profile after this one criterion. The value to compare with is kept apart, in
    // profile_values.
    block().profile[3] = conjunction::kForWhich;
    block().profile[4] = item;
    block().profile[5] = comparison;
    block().profile[6] = conjunction::kDone;
    block().profile_values[0] = value;
  }

  // Opens the data file and the record source over it.
  RecordSource& open_source(int run_length = kRunLength) {
    // The data file comes first because the source is built over it. Emplacing it again destroys
    // the old one, so a test that opens a second source resets source_ beforehand; otherwise the
    // old source would outlive its data file.
    data_.emplace(OpenDataFile(system.files(), block()));
    source_.emplace(
        block(), *resident_, *data_, [this] { return interrupt(); }, run_length);
    return *source_;
  }
  // Every record the source delivers, in order.
  Records all_records() {
    Records records;
    while (std::optional<int> record = source_->NextReportRecord()) records.push_back(*record);
    return records;
  }
  // Prepared, read to the end and finished.
  Records run_source(int run_length = kRunLength) {
    RecordSource& source = open_source(run_length);
    EXPECT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
    Records records = all_records();
    source.FinishRecordSource();
    return records;
  }

  // Returning true lets the run go on. Just the check whose number equals cancel_at_check_ returns
  // false: with 3, checks 1 and 2 pass and the third cancels. The count is not reset between
  // sources.
  bool interrupt() {
    ++interrupt_checks_;
    if (cancel_at_check_ && interrupt_checks_ == *cancel_at_check_) return false;
    return true;
  }

  bool has(std::string_view name) const {
    return std::filesystem::exists(system.drive_c() / std::string(name));
  }
  std::string bytes(std::string_view name) const {
    const std::vector<uint8_t> b = read_file_bytes(system.drive_c() / std::string(name));
    return std::string(b.begin(), b.end());
  }
  void set_bytes(std::string_view name, const std::string& text) const {
    write_file_bytes(system.drive_c() / std::string(name), std::vector<uint8_t>(text.begin(), text.end()));
  }

  // The order of declaration matters: members are destroyed in reverse, so the source goes before
  // the data file, the list, the resident and the system it was built from.
  SystemHarness system;
  std::optional<Resident> resident_;
  std::optional<TestList> list_;
  std::optional<DataFile> data_;
  std::optional<RecordSource> source_;
  int interrupt_checks_ = 0;
  std::optional<int> cancel_at_check_;
};

TEST_F(RecordSourceTest, WorkFilesDeliverTheRecordsInUseInKeyOrder) {
  make_list();
  EXPECT_EQ(run_source(), (Records{4, 7, 3, 5})) << "Adams 4, Adams 7, Smith, Young; Brown was released";
  // The message is still on row 20 after the source has been read and finished.
  EXPECT_EQ(system.row(20), "Sorting ...");
  EXPECT_FALSE(has(kSortInputFile));
  EXPECT_FALSE(has(kSortOutputFile));
}

TEST_F(RecordSourceTest, WorkFilesDescendingPutTheLargestKeyFirst) {
  make_list();
  sort_by({1, 0, 0}, /*ascending=*/false);
  // Descending is the exact reverse of the ascending order 4, 7, 3, 5, ties included.
  EXPECT_EQ(run_source(), (Records{5, 3, 7, 4})) << "equal names: the larger record number first";
}

TEST_F(RecordSourceTest, WorkFilesSortBySeveralItemsInTheirOrder) {
  make_list();
  sort_by({2, 1, 0}, /*ascending=*/true);
  EXPECT_EQ(run_source(), (Records{7, 4, 3, 5})) << "Bath Adams, Leeds Adams, York Smith, York Young";
}

TEST_F(RecordSourceTest, WorkFilesDeliverOnlyTheRecordsThatPassTheProfile) {
  make_list();
  select(2, comparison::kEquals, "YORK");
  // The value is in capitals and the records hold "York", so this also shows that the comparison
  // ignores case.
  EXPECT_EQ(run_source(), (Records{3, 5}));
}

// The first work file is created before any key is known and stays empty; the second appears when
// a run is written, which never happens here. The interrupt count stays 0 because a check needs a
// record number.
TEST_F(RecordSourceTest, NoRecordPassingLeavesQssiEmptyUntilTheEnd) {
  make_list();
  select(2, comparison::kEquals, "PARIS");
  RecordSource& source = open_source();
  ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
  EXPECT_TRUE(has(kSortInputFile));
  EXPECT_EQ(bytes(kSortInputFile), "");
  EXPECT_FALSE(has(kSortOutputFile));
  EXPECT_EQ(all_records(), Records{});
  source.FinishRecordSource();
  EXPECT_FALSE(has(kSortInputFile));
  EXPECT_EQ(interrupt_checks_, 0);
}

// Each line is a quoted key text of fixed width, a comma, the record number and a line end. The
// text is 23 + 10 = 33 characters here: "O!Brien" is 7 characters and 16 blanks, then the padded
// city. The fixed width is what lets values contain commas and line ends.
TEST_F(RecordSourceTest, TheResultFileHoldsTheKeyTextsAndRecordNumbers) {
  make_list(false);
  list_->add({"O\"Brien", "Cork"});
  list_->add({"Smith, J", "York"});
  list_->add({"Line\r\nfeed", "Hull"});
  sort_by({1, 2, 0}, /*ascending=*/true);
  RecordSource& source = open_source();
  ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
  // One run: the result is QSSO.$$$. Name cut to 23 characters, then the city's 10; the double quote "!".
  EXPECT_EQ(bytes(kSortOutputFile), "\"Line\r\nfeed" + std::string(13, ' ') + "Hull      \",5\r\n" +
                                        "\"O!Brien" + std::string(16, ' ') + "Cork      \",3\r\n" +
                                        "\"Smith, J" + std::string(15, ' ') + "York      \",4\r\n");
  EXPECT_EQ(all_records(), (Records{5, 3, 4}))
      << "a line end and a comma inside values move no record number";
  source.FinishRecordSource();
}

TEST_F(RecordSourceTest, OnlyTheFirst23CharactersOfAnItemDecide) {
  make_list(false);
  // Record 3 has "B" and record 4 has "A" as the 24th character. If that character counted, the
  // order would be 4, 3.
  const std::string same(23, 'X');
  list_->add({same + "B", "York"});
  list_->add({same + "A", "York"});
  EXPECT_EQ(run_source(), (Records{3, 4})) << "equal keys: by record number, not by the 24th character";
}

TEST_F(RecordSourceTest, ASortItemOfZeroBetweenOthersAddsNothing) {
  make_list();
  sort_by({1, 0, 2}, /*ascending=*/true);
  // The name takes part with 23 of its 30 characters, the zero with none, and the city with 10.
  // The city must still decide between the two Adams records: by record number alone, 4 would come
  // before 7.
  EXPECT_EQ(sort_key_text_length(block()), 23 + 10);
  EXPECT_EQ(run_source(), (Records{7, 4, 3, 5})) << "Adams Bath before Adams Leeds";
}

TEST_F(RecordSourceTest, EqualKeysOfOneRunGoByTheLowByteOfTheRecordNumber) {
  make_list(false, 300);
  {
    // Records 3 to 258 with the same name; written directly, as only the data file takes part.
    DataFile data = OpenDataFile(system.files(), block());
    // The first and the last record get the same name, and those between get one that sorts after
    // it, so the two equal keys come out first and side by side. Records 3 to 258 are 256 keys,
    // which exactly fill one run of 256.
    for (int r = 3; r <= 258; ++r) {
      const int record = data.AllocateRecord(HeaderWrite::kLater);
      data.record().copies = 1;
      data.record().values[1] = std::string(30, ' ');
      data.record().values[1].replace(0, 4, r == 3 || r == 258 ? "Same" : "Zed ");
      data.record().values[2] = std::string(10, ' ');
      data.WriteRecord(record);
    }
    data.WriteDataHeader();
  }
  // Runs of 300 keys would not exist; runs of 100 put records 3 and 258 in different runs, so a run of
  // all 256 shows the order within a run.
  Records records = run_source(/*run_length=*/256);
  ASSERT_EQ(records.size(), 256u);
  EXPECT_EQ(records[0], 258) << "258 is the bytes 2, 1: before 3, the bytes 3, 0";
  EXPECT_EQ(records[1], 3);
}

// Index order.
TEST_F(RecordSourceTest, IndexOrderReadsTheIndexForward) {
  make_list();
  follow_index(1, 23, /*ascending=*/true);
  const Records records = run_source();
  EXPECT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2], 3);
  EXPECT_EQ(records[3], 5);
  // The two Adams entries have equal keys, and the test leaves their order in the index open.
  EXPECT_TRUE((records[0] == 4 && records[1] == 7) || (records[0] == 7 && records[1] == 4));
  EXPECT_FALSE(has(kSortInputFile)) << "no work file";
}

TEST_F(RecordSourceTest, IndexOrderDescendingReadsFromTheLastEntryBackward) {
  make_list();
  follow_index(2, 10, /*ascending=*/false);
  select(1, comparison::kExcludes, "SMITH");
  // Leaving out Smith also removes the tie between the two York entries, so the expected order is
  // definite. Four entries are read and three delivered; reaching the end of the index adds no
  // check.
  EXPECT_EQ(run_source(), (Records{5, 4, 7})) << "York (Young), Leeds, Bath; Smith fails the profile";
  EXPECT_EQ(interrupt_checks_, 4) << "checked for every entry, the one that fails too";
}

// The index is opened during preparation, so the missing file shows there and not at the first
// record. The keyed-access status becomes the number of the raised error.
TEST_F(RecordSourceTest, IndexOrderWithAMissingIndexFileRaisesItsStatus) {
  make_list();
  follow_index(2, 10, /*ascending=*/true);
  std::filesystem::remove(system.drive_c() / "MEMBERS.KY2");
  RecordSource& source = open_source();
  try {
    source.PrepareRecordSource();
    ADD_FAILURE() << "nothing raised";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), keyed_status::kFileMissing);
  }
}

// The interrupt check comes once a record number is known and before the record is read.
class InterruptTest : public RecordSourceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InterruptTest, ACancelEndsTheRecordsBeforeTheRecordIsRead) {
  make_list();
  if (GetParam()) follow_index(1, 23, true);
  // Two records are delivered and the third check cancels, with records still left in either
  // order. The count of reads is taken just before that call, so a read of the data file after the
  // cancel would show. Finishing must still delete the work files.
  cancel_at_check_ = 3;
  RecordSource& source = open_source();
  ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
  EXPECT_TRUE(source.NextReportRecord());
  EXPECT_TRUE(source.NextReportRecord());
  const int reads = system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.DAT");
  EXPECT_FALSE(source.NextReportRecord());
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.DAT"), reads) << "no record read";
  EXPECT_FALSE(source.NextReportRecord()) << "no more after a cancel";
  EXPECT_EQ(interrupt_checks_, 3);
  source.FinishRecordSource();
  EXPECT_FALSE(has(kSortInputFile));
  EXPECT_FALSE(has(kSortOutputFile));
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IndexOrder" : "WorkFiles"; });

// A full disk while the work files are written: the message, the prompt, and no work file left.
struct DiskFullCase {
  // Serves both as the printed form of the case and as the source of the test's name.
  std::string why;
  std::string file;  // the work file whose write fails
  std::string answer;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.why; }

class SortDiskFullTest : public RecordSourceTest, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(SortDiskFullTest, AbandonsTheSortAndDeletesBothWorkFiles) {
  const DiskFullCase& c = GetParam();
  make_list();
  // The fault is tied to one work file by its name: QSSO.$$$ receives the runs first, and QSSI.$$$
  // is written when they are merged.
  system.files().fail({FaultyFileSystem::Call::kWrite, 1, FaultyFileSystem::Fault::kDiskFull, c.file, true});
  // The key is queued beforehand because the prompt is asked and answered inside
  // PrepareRecordSource.
  system.type(c.answer);
  // Four selected keys in runs of 2 make two runs, so a merge is needed. With the default run
  // length there would be a single run, its result would stay in QSSO.$$$, and the merge case
  // would never meet its fault.
  RecordSource& source = open_source(/*run_length=*/2);  // two runs: merged into QSSI.$$$
  EXPECT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kSortAbandoned);
  EXPECT_EQ(system.files().failures(), 1);
  const auto& waits = system.terminal().screens_at_waits();
  ASSERT_EQ(waits.size(), 1u) << "the continue prompt was asked";
  EXPECT_NE(waits[0].row_text(20).find("** Insufficient disk space to complete sort"), std::string::npos);
  EXPECT_NE(waits[0].row_text(24).find("Press RETURN to continue or ESC to stop:"), std::string::npos);
  EXPECT_EQ(system.terminal().keys_left(), 0u);
  EXPECT_FALSE(has(kSortInputFile));
  EXPECT_FALSE(has(kSortOutputFile));
  // An abandoned source delivers nothing, and it may still be finished.
  EXPECT_EQ(source.NextReportRecord(), std::nullopt);
  source.FinishRecordSource();
}

INSTANTIATE_TEST_SUITE_P(Failures, SortDiskFullTest,
                         ::testing::Values(DiskFullCase{"while the runs are written", "QSSO.$$$", "{RET}"},
                                           DiskFullCase{"while the runs are merged", "QSSI.$$$", "{RET}"},
                                           DiskFullCase{"ESC at the prompt goes on too", "QSSO.$$$",
                                                        "{ESC}"}),
                         NameBy<&DiskFullCase::why>());

// Here the fault strikes when the file is opened, before any key is written, and must lead to the
// same abandoned sort as a failed write.
TEST_F(RecordSourceTest, AFullDiskAsTheFirstWorkFileIsCreatedAbandonsTheSortToo) {
  make_list();
  system.files().fail({FaultyFileSystem::Call::kOpen, 1, FaultyFileSystem::Fault::kDiskFull, "QSSI.$$$"});
  system.type("{RET}");
  RecordSource& source = open_source();
  EXPECT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kSortAbandoned);
  EXPECT_FALSE(has(kSortInputFile));
}

// Only a full disk is turned into a message and an abandoned sort. A device error passes through
// PrepareRecordSource to the caller, so no key is queued for a prompt.
TEST_F(RecordSourceTest, AnotherFailureWhileSortingIsRaised) {
  make_list();
  system.files().fail({FaultyFileSystem::Call::kWrite, 1, FaultyFileSystem::Fault::kDeviceError, "QSSO.$$$"});
  RecordSource& source = open_source();
  try {
    source.PrepareRecordSource();
    ADD_FAILURE() << "nothing raised";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kDeviceIo);
  }
}

// A result line that names another record than the one it was written for ends in error 147, never in
// that record (lines that are not as written at all: work_file_format_test.cc). The result of the
// members list, one run in QSSO.$$$, begins with the line of Adams (record 4).
struct DamageCase {
  std::string why;
  std::string first_line;  // in place of "\"Adams...\",4\r\n"
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.why << ": " << printable(c.first_line); }

class DamagedResultTest : public RecordSourceTest, public ::testing::WithParamInterface<DamageCase> {};

// Padded to 5 + 18 = 23 characters, the part of the name that sorts.
const std::string kAdams = "Adams" + std::string(18, ' ');

TEST_P(DamagedResultTest, RaisesError147) {
  make_list();
  RecordSource& source = open_source();
  ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
  // The result is changed after preparation and before the first record is asked for, so the
  // damaged line is the first one read. The comparison with the expected line makes sure that the
  // right bytes are replaced.
  std::string result = bytes(kSortOutputFile);
  const std::string first = "\"" + kAdams + "\",4\r\n";
  ASSERT_EQ(result.substr(0, first.size()), first);
  set_bytes(kSortOutputFile, GetParam().first_line + result.substr(first.size()));
  try {
    source.NextReportRecord();
    ADD_FAILURE() << "a record was delivered";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kWorkFileDamaged) << error.what();
  }
}

// The list has records 3 to 7, with 6 released. Record 3 is in use, so its number alone looks
// right; it is the key text, Adams against Smith, that gives it away. In the last case the text is
// still 7 + 16 = 23 characters and the number is still 4, but the text no longer agrees with
// record 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedResultTest,
    ::testing::Values(DamageCase{"another record in use", "\"" + kAdams + "\",3\r\n"},
                      DamageCase{"a record not in use", "\"" + kAdams + "\",6\r\n"},
                      DamageCase{"a record above the highest", "\"" + kAdams + "\",8\r\n"},
                      DamageCase{"the assumed values record", "\"" + kAdams + "\",2\r\n"},
                      DamageCase{"a comma inside the key text moves the record number",
                                 "\"Adams,4" + std::string(16, ' ') + "\",4\r\n"}),
    NameBy<&DamageCase::why>());

TEST_F(RecordSourceTest, AResultCutShortInALineRaisesError147) {
  make_list();
  RecordSource& source = open_source();
  ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
  const std::string result = bytes(kSortOutputFile);
  // The last line ends in the digit 5 and a line end; cutting 3 bytes leaves it ending at the
  // comma, without a record number. The lines before it are whole, so the error comes after three
  // records.
  set_bytes(kSortOutputFile, result.substr(0, result.size() - 3));
  try {
    all_records();
    ADD_FAILURE() << "every record was delivered";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kWorkFileDamaged) << error.what();
  }
}

// Every single byte of a result changed: the reading stops with 147, or the byte did not matter (the
// records delivered are still those of the result, in its order). The members' keys are all different,
// so a record number changed into another is noticed too.
TEST_F(RecordSourceTest, NoChangedByteOfTheResultDeliversAWrongRecord) {
  // A line has 39 bytes: two quotes, 33 characters of key, a comma, a digit and the line end. Five
  // lines with four changes to each byte make 780 runs.
  make_list(false);
  for (const char* name : {"Adams", "Brown", "Clark", "Dixon", "Evans"}) list_->add({name, "York"});
  sort_by({1, 2, 0}, true);
  RecordSource& clean = open_source();
  ASSERT_EQ(clean.PrepareRecordSource(), RecordSource::Preparation::kReady);
  const std::string result = bytes(kSortOutputFile);
  const Records expected = all_records();
  ASSERT_EQ(expected, (Records{3, 4, 5, 6, 7}));
  source_.reset();
  for (size_t at = 0; at < result.size(); ++at) {
    // Each value flips one bit. Flipping 0x01 in the digit 4 gives 5, so Brown's line then names
    // Clark's record, which is in use and is noticed because the names differ.
    for (uint8_t change : {0x01, 0x10, 0x20, 0x80}) {
      std::string damaged = result;
      damaged[at] = static_cast<char>(static_cast<uint8_t>(damaged[at]) ^ change);
      // Preparing again sorts afresh and writes a whole result, so the changes do not add up from
      // one round to the next.
      RecordSource& source = open_source();
      ASSERT_EQ(source.PrepareRecordSource(), RecordSource::Preparation::kReady);
      set_bytes(kSortOutputFile, damaged);
      Records got;
      try {
        got = all_records();
      } catch (const RaisedError& error) {
        EXPECT_EQ(error.number(), error_number::kWorkFileDamaged);
        source_.reset();
        continue;
      }
      EXPECT_EQ(got, expected) << "byte " << at << " changed by " << int{change} << ": "
                               << printable(damaged.substr(at > 10 ? at - 10 : 0, 20));
      source_.reset();
    }
  }
}

// A keyed-access module that answers with the statuses a test gives it.
class ScriptedKeyedAccess : public KeyedAccess {
 public:
  struct Entry {
    int16_t status;
    int16_t record;
  };
  // Both reading directions take from the front of this one queue, so a test lists the answers in
  // the order of the calls, whatever the direction.
  std::deque<Entry> entries;
  int16_t open_status = 0;
  int16_t close_status = 0;
  int seeks = 0;

  void InitKeyedAccess(int16_t& status, const int16_t&) override { status = 0; }
  void CreateIndex(int16_t& status, const std::string&, const int16_t&, const int16_t&) override {
    status = 0;
  }
  void OpenIndex(int16_t& status, const std::string&, const int16_t&) override { status = open_status; }
  void CloseIndex(int16_t& status, const int16_t&) override { status = close_status; }
  void InsertKey(int16_t& status, const int16_t&, const int16_t&, const std::string&) override { status = 0; }
  void InsertSortedKeys(int16_t& status, const int16_t&, const std::vector<IndexEntry>&) override {
    status = 0;
  }
  void DeleteKey(int16_t& status, const int16_t&, const int16_t&, const std::string&) override { status = 0; }
  void RewindIndex(int16_t& status, const int16_t&) override { status = 0; }
  // Answers with an error status on purpose: a run that tested it would fail in the descending
  // tests below.
  void SeekIndexEnd(int16_t& status, const int16_t&) override {
    ++seeks;
    status = 106;  // not tested by the report run
  }
  void NextKey(int16_t& status, const int16_t&, int16_t& record, std::string&) override {
    take(status, record);
  }
  void PreviousKey(int16_t& status, const int16_t&, int16_t& record, std::string&) override {
    take(status, record);
  }
  void FindKey(int16_t& status, const int16_t&, int16_t&, std::string&) override { status = 101; }
  void begin_long_change(int16_t& status, const int16_t&) override { status = 0; }
  void end_long_change(int16_t& status, const int16_t&) override { status = 0; }
  // What the index's header holds; a test sets them as its list has them.
  int16_t header_key_length = 0;
  int32_t header_entries = 0;
  void index_header(int16_t& status, const int16_t&, int16_t& key_length, int32_t& entries) override {
    status = 0;
    key_length = header_key_length;
    entries = header_entries;
  }

 private:
  // An empty queue answers 101, the end of the index. The record number is set for statuses up to
  // 100 and for 102; for others the caller's variable keeps its old value, as no entry was found.
  void take(int16_t& status, int16_t& record) {
    if (entries.empty()) {
      status = 101;
      return;
    }
    status = entries.front().status;
    if (status <= 100 || status == 102) record = entries.front().record;
    entries.pop_front();
  }
};

class IndexStatusTest : public RecordSourceTest {
 protected:
  // Keeps the other services of the system and exchanges just the keyed access. The list's real
  // index files are still made through the system's module.
  IndexStatusTest() {
    Resident base = system.resident();
    resident_.emplace(Resident{base.screen, keyed, base.disk, base.files, base.terminal});
  }
  // The scripted module belongs to this class and is destroyed before the base's members, so the
  // source that uses it has to go first, while the module still exists.
  ~IndexStatusTest() override { source_.reset(); }
  // Descending order makes the run call SeekIndexEnd and PreviousKey. The header values agree with
  // the list, 23 characters and 4 entries, so that a test meets no refusal except the one it sets
  // up.
  void SetUp() override {
    make_list();
    follow_index(1, 23, /*ascending=*/false);
    keyed.header_key_length = 23;
    keyed.header_entries = block().used_count;
  }
  // Gives 0 when nothing is raised, so one comparison covers both outcomes. Exceptions of other
  // types pass through and fail the test.
  int16_t raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const RaisedError& error) {
      return error.number();
    }
    return 0;
  }

  ScriptedKeyedAccess keyed;
};

// 103 and 104 are the two sides of the limit. The source is reset before the second opening
// because that replaces the data file under it.
TEST_F(IndexStatusTest, AnOpenIndexStatusUpTo103IsAcceptedAndAboveItRaised) {
  keyed.open_status = 103;
  EXPECT_EQ(raised([&] { open_source().PrepareRecordSource(); }), 0);
  EXPECT_EQ(keyed.seeks, 1) << "descending: the position after the last entry; its status not tested";
  source_.reset();
  keyed.open_status = 104;
  EXPECT_EQ(raised([&] { open_source().PrepareRecordSource(); }), 104);
}

// The index the run follows is checked against the list by its header as it is opened: keys of another
// length, or entries other than the records in use, would give a wrong run.
TEST_F(IndexStatusTest, AnIndexThatDisagreesWithTheListIsRefusedAsItIsOpened) {
  // Five entries against 4 records in use. The count is put right before the key length is
  // changed, so each refusal has a single cause, and the last opening shows that matching values
  // are accepted.
  keyed.header_entries = block().used_count + 1;
  EXPECT_EQ(raised([&] { open_source().PrepareRecordSource(); }), error_number::kIndexCountDiffers);
  source_.reset();
  keyed.header_entries = block().used_count;
  keyed.header_key_length = 10;
  EXPECT_EQ(raised([&] { open_source().PrepareRecordSource(); }), error_number::kIndexKeyLengthDiffers);
  source_.reset();
  keyed.header_key_length = 23;
  EXPECT_EQ(raised([&] { open_source().PrepareRecordSource(); }), 0);
}

TEST_F(IndexStatusTest, AKeyStatusAbove101IsRaisedAnd101EndsTheRecords) {
  // The 102 entry carries a record number, 4, and must still be raised and not delivered. The
  // queue is filled again for the second source, where 101 ends the records without an error.
  keyed.entries = {{0, 3}, {102, 4}};
  RecordSource& source = open_source();
  source.PrepareRecordSource();
  EXPECT_EQ(source.NextReportRecord(), 3);
  EXPECT_EQ(raised([&] { source.NextReportRecord(); }), 102);
  keyed.entries = {{0, 5}, {101, 0}};
  source_.reset();
  RecordSource& again = open_source();
  again.PrepareRecordSource();
  EXPECT_EQ(again.NextReportRecord(), 5);
  EXPECT_EQ(again.NextReportRecord(), std::nullopt);
}

// Closing is stricter than opening: even 1 is raised, where opening accepts up to 103. The index
// is closed in FinishRecordSource, so the error appears there, after the preparation has
// succeeded.
TEST_F(IndexStatusTest, ACloseIndexStatusOtherThan0IsRaised) {
  keyed.close_status = 1;
  RecordSource& source = open_source();
  source.PrepareRecordSource();
  EXPECT_EQ(raised([&] { source.FinishRecordSource(); }), 1);
}

}  // namespace
}  // namespace rd
