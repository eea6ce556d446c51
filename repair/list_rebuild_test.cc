// The rebuild of a list: damaged indexes and a damaged data header or release chain are written anew
// from the records, after which the list checks clean, every record in use is found by every index by
// its key, and the release chain hands out every released record and none in use.

#include "repair/list_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "repair/damaged_list_test_util.h"
#include "storage/list_index_check.h"
#include "testing/faulty_file_system.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

class ListRebuildTest : public DamagedListTest {
 protected:
  ListRebuild rebuild(FileSystem& files) {
    BTreeKeyedAccess keyed_access(files);
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    return rebuild_list(files, keyed_access, kName);
  }
  ListRebuild rebuild() { return rebuild(fs_); }

  /// The entries every index of the list holds when it is sound: records 3, 5 and 7 by their keys.
  std::vector<IndexEntryRead> sound_entries(int16_t j) {
    static const std::array<std::vector<std::pair<std::string, int16_t>>, 3> kSorted = {{
        {{"BROWN", 5}, {"CLARK", 7}, {"SMITH", 3}},
        {{"ANN", 5}, {"JOHN", 3}, {"SUE", 7}},
        {{"CAPITAL CITY", 5}, {"HAVERBROOK", 7}, {"SPRINGFIELD", 3}},
    }};
    std::vector<IndexEntryRead> entries;
    for (const auto& [value, record] : kSorted[j - 1]) entries.push_back({list_.key(j, value), record});
    return entries;
  }

  /// Every record in use found by every index through FindKey, and nothing else in the indexes.
  void expect_every_record_found() {
    for (int16_t j = 1; j <= 3; ++j) EXPECT_EQ(list_.entries(j), sound_entries(j)) << "index " << j;
    for (int16_t j = 1; j <= 3; ++j) {
      int16_t status = 0;
      keyed_access_.OpenIndex(status, index_file(j), j);
      ASSERT_EQ(status, 0);
      for (const IndexEntryRead& entry : sound_entries(j)) {
        std::string key = entry.key;
        int16_t record = 0;
        keyed_access_.FindKey(status, j, record, key);
        EXPECT_EQ(status, 0) << "index " << j << " key " << entry.key;
        EXPECT_EQ(record, entry.record) << "index " << j << " key " << entry.key;
      }
      keyed_access_.CloseIndex(status, j);
    }
  }

  /// The list opens as Update File opens it: the data file, then every index checked by its header.
  void expect_opens_for_update_file() {
    const int used_count = OpenDataFile(fs_, list_.block()).header().used_count;
    const int kKeyLengths[] = {15, 10, 12};
    for (int16_t j = 1; j <= 3; ++j) {
      int16_t status = 0;
      keyed_access_.OpenIndex(status, index_file(j), j);
      ASSERT_EQ(status, 0);
      EXPECT_NO_THROW(check_list_index(keyed_access_, j, kKeyLengths[j - 1], used_count, index_file(j)));
      keyed_access_.CloseIndex(status, j);
    }
  }

  /// The records in use as they were made.
  void expect_records_kept() {
    EXPECT_EQ(list_.values(3), (std::vector<std::string>{"SMITH", "JOHN", "SPRINGFIELD"}));
    EXPECT_EQ(list_.values(5), (std::vector<std::string>{"BROWN", "ANN", "CAPITAL CITY"}));
    EXPECT_EQ(list_.values(7), (std::vector<std::string>{"CLARK", "SUE", "HAVERBROOK"}));
    for (int record : {3, 5, 7}) EXPECT_EQ(list_.record(record).link, -1) << record;
  }

  /// The records the next `count` additions get, through the storage operations.
  std::vector<int> next_allocations(int count) {
    DataFile data = OpenDataFile(fs_, list_.block());
    std::vector<int> records;
    for (int i = 0; i < count; ++i) records.push_back(data.AllocateRecord());
    return records;
  }

  std::vector<std::vector<uint8_t>> all_files() {
    std::vector<std::vector<uint8_t>> files;
    for (int kind = 0; kind < kListFileCount; ++kind)
      files.push_back(file_bytes(list_file_name(kName, kind)));
    return files;
  }
};

struct RebuildCase {
  const char* why;
  std::function<void(DamagedListTest&)> damage;
  int16_t free_head;             // of the mended header: capacity 12, high_record 7, used_count 3
  std::vector<int> allocations;  // what the next three additions get
};

void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.why; }

class RebuildTest : public ListRebuildTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildTest, ListChecksCleanWithEveryRecordFoundAndTheChainWhole) {
  GetParam().damage(*this);
  ASSERT_EQ(check().outcome, CheckOutcome::kDamaged) << "the damage must be one the check finds";
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  EXPECT_EQ(lines(result.after), Lines{});
  EXPECT_EQ(lines(check()), Lines{});
  EXPECT_EQ(list_.header(), (std::array<int16_t, 4>{12, 7, GetParam().free_head, 3}));
  expect_records_kept();
  expect_every_record_found();
  expect_opens_for_update_file();
  EXPECT_EQ(next_allocations(3), GetParam().allocations);
}

// clang-format off
const RebuildCase kRebuildCases[] = {
    // The indexes.
    {"every index file deleted",
     [](DamagedListTest& t) { for (int j = 1; j <= 3; ++j) t.remove_file(t.index_file(j)); }, 6, {6, 4, 8}},
    {"a page checksum wrong", [](DamagedListTest& t) { t.patch_index_page(1, 1, 16, {'b'}, false); }, 6, {6, 4, 8}},
    {"a header marked as being changed", [](DamagedListTest& t) { t.patch_index_page(2, 0, 13, {1}); }, 6, {6, 4, 8}},
    {"a foreign file in place of an index",
     [](DamagedListTest& t) { t.replace_file(t.index_file(3), std::vector<uint8_t>(2048, 'x')); }, 6, {6, 4, 8}},
    {"an index of another key length", [](DamagedListTest& t) { t.create_empty_index(2, 5); }, 6, {6, 4, 8}},
    // Opening refuses it by the count alone (153): the check finds the header against the leaves.
    {"an index header counting an entry too many",
     [](DamagedListTest& t) { t.patch_index_page(1, 0, 28, DamagedListTest::bytes32(4)); }, 6, {6, 4, 8}},
    {"a record missing from an index", [](DamagedListTest& t) { t.delete_entry(2, 7, "SUE"); }, 6, {6, 4, 8}},
    {"an entry naming a record not in use", [](DamagedListTest& t) { t.insert_entry(1, 4, "JONES"); }, 6, {6, 4, 8}},
    {"an entry naming the assumed values record",
     [](DamagedListTest& t) { t.insert_entry(3, 2, "ASSUMED"); }, 6, {6, 4, 8}},
    {"an entry with another key than its record's",
     [](DamagedListTest& t) { t.delete_entry(3, 5, "CAPITAL CITY"); t.insert_entry(3, 5, "CAPITOL CITY"); },
     6, {6, 4, 8}},
    // The data header and the release chain.
    {"used_count 0", [](DamagedListTest& t) { t.set_used_count(0); }, 6, {6, 4, 8}},
    {"high_record below a record in use", [](DamagedListTest& t) { t.set_high_record(5); }, 6, {6, 4, 8}},
    {"high_record beyond the capacity", [](DamagedListTest& t) { t.set_high_record(13); }, 6, {6, 4, 8}},
    {"free_head outside the records", [](DamagedListTest& t) { t.set_free_head(9); }, 4, {4, 6, 8}},
    {"free_head naming a record in use", [](DamagedListTest& t) { t.set_free_head(5); }, 4, {4, 6, 8}},
    {"chain cut by a link outside the file", [](DamagedListTest& t) { t.set_link(6, 50); }, 6, {6, 4, 8}},
    {"chain cut by a link 0", [](DamagedListTest& t) { t.set_link(6, 0); }, 6, {6, 4, 8}},
    {"chain leading into a record in use", [](DamagedListTest& t) { t.set_link(4, 5); }, 6, {6, 4, 8}},
    {"chain that loops", [](DamagedListTest& t) { t.set_link(4, 6); }, 6, {6, 4, 8}},
    {"chain record linking to itself", [](DamagedListTest& t) { t.set_link(6, 6); }, 6, {6, 4, 8}},
    {"record in use with a link other than -1", [](DamagedListTest& t) { t.set_link(5, -7); }, 6, {6, 4, 8}},
    {"assumed values record with a link", [](DamagedListTest& t) { t.set_link(2, 9); }, 6, {6, 4, 8}},
    {"record above high_record with a link", [](DamagedListTest& t) { t.set_link(9, 3); }, 6, {6, 4, 8}},
    // A link that the indexes and the release chain together gainsay.
    {"record in use whose link was set to 0", [](DamagedListTest& t) { t.set_link(5, 0); }, 6, {6, 4, 8}},
    {"released record whose link was set to -1", [](DamagedListTest& t) { t.set_link(4, -1); }, 6, {6, 4, 8}},
    {"first released record whose link was set to -1", [](DamagedListTest& t) { t.set_link(6, -1); }, 6, {6, 4, 8}},
    {"released record on the chain that every index names",
     [](DamagedListTest& t) { for (int16_t j = 1; j <= 3; ++j) t.insert_entry(j, 4, t.values(4)[j - 1]); },
     6, {6, 4, 8}},
    {"record in use that no index names, off the chain",
     [](DamagedListTest& t) { for (int16_t j = 1; j <= 3; ++j) t.delete_entry(j, 7, t.values(7)[j - 1]); },
     6, {6, 4, 8}},
    // A size that disagrees with the capacity.
    {"capacity below the records the file holds", [](DamagedListTest& t) { t.set_capacity(11); }, 6, {6, 4, 8}},
    {"capacity below high_record", [](DamagedListTest& t) { t.set_capacity(5); }, 6, {6, 4, 8}},
    {"data file cut short after its records handed out",
     [](DamagedListTest& t) { t.cut_file(t.data_file(), 410); }, 6, {6, 4, 8}},
    {"data file cut short inside the header of a record never handed out",
     [](DamagedListTest& t) { t.cut_file(t.data_file(), 281); }, 6, {6, 4, 8}},
    {"all of it at once",
     [](DamagedListTest& t) {
       t.set_used_count(0);
       t.set_high_record(5);
       t.set_link(4, 6);
       t.set_link(2, 9);
       t.remove_file(t.index_file(1));
       t.delete_entry(2, 7, "SUE");
       t.insert_entry(3, 4, "SHELBYVILLE");
     },
     6, {6, 4, 8}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Damage, RebuildTest, ::testing::ValuesIn(kRebuildCases),
                         NameBy<&RebuildCase::why>());

TEST_F(ListRebuildTest, SaysWhatItWrote) {
  set_used_count(0);
  set_link(6, 0);
  remove_file(index_file(1));
  const ListRebuild result = rebuild();
  EXPECT_EQ(
      lines(result.before),
      (Lines{"MEMBERS.DAT: the data header's used_count is 0, but 3 records are in use",
             "MEMBERS.DAT: record 4 is not in use but not on the release chain: its room is never handed out "
             "again",
             "MEMBERS.KY1 (primary index, Last name): not found"}));
  EXPECT_EQ(
      result.mends,
      (Lines{"MEMBERS.DAT: the release chain written anew through its 2 released records (1 link written)",
             "MEMBERS.DAT: used_count 0 set to 3",
             "MEMBERS.KY1 (primary index, Last name): written anew with 3 entries",
             "MEMBERS.KY2 (cross index 1, First name): written anew with 3 entries",
             "MEMBERS.KY3 (cross index 2, City): written anew with 3 entries"}));
}

// Where the link and the indexes disagree, the rebuild says for each record what decided it.
TEST_F(ListRebuildTest, SaysWhatDecidedEachRecordItTookAgainstItsLink) {
  set_link(5, 0);
  set_link(4, -1);
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  EXPECT_EQ(
      result.mends,
      (Lines{
          "MEMBERS.DAT: record 5 taken as in use, as every index names it by its key and the release chain "
          "does not reach it: link 0 set to -1",
          "MEMBERS.DAT: record 4 taken as released, as the release chain names it and no index does: link -1 "
          "set to 0",
          "MEMBERS.KY1 (primary index, Last name): written anew with 3 entries",
          "MEMBERS.KY2 (cross index 1, First name): written anew with 3 entries",
          "MEMBERS.KY3 (cross index 2, City): written anew with 3 entries"}));
  expect_records_kept();
  EXPECT_EQ(list_.record(4).link, 0);
}

TEST_F(ListRebuildTest, SaysWhatDecidedEachRecordLeftAsItsLinkSays) {
  for (int16_t j = 1; j <= 3; ++j) insert_entry(j, 4, values(4)[j - 1]);
  for (int16_t j = 1; j <= 3; ++j) delete_entry(j, 7, values(7)[j - 1]);
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  EXPECT_EQ(
      std::vector<std::string>(result.mends.begin(), result.mends.begin() + 2),
      (Lines{"MEMBERS.DAT: record 4 left released, as its link and the release chain say, though every "
             "index names it: its entries are left out of the indexes",
             "MEMBERS.DAT: record 7 kept in use, as its link says and the release chain does not name it, "
             "though no index names it: its keys are written into the indexes"}));
}

// A data file cut short after its last record handed out is grown back to its capacity, byte for byte as
// it was; a capacity below the records the file holds is set to them.
TEST_F(ListRebuildTest, GrowsADataFileCutShortBackByteForByte) {
  const std::vector<uint8_t> whole = file_bytes(data_file());
  cut_file(data_file(), 410);
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  ASSERT_FALSE(result.mends.empty());
  EXPECT_EQ(result.mends[0],
            "MEMBERS.DAT: grown from 410 to 480 bytes, its capacity of 12 records of 40, the records cut off "
            "written as records never handed out");
  EXPECT_EQ(file_bytes(data_file()), whole);
}

TEST_F(ListRebuildTest, SetsACapacityBelowTheRecordsTheFileHolds) {
  const std::vector<uint8_t> whole = file_bytes(data_file());
  set_capacity(5);
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  ASSERT_FALSE(result.mends.empty());
  EXPECT_EQ(result.mends[0], "MEMBERS.DAT: capacity 5 set to 12, the records of 40 bytes its 480 bytes hold");
  EXPECT_EQ(file_bytes(data_file()), whole);
}

// A cut that reached records handed out cannot be mended: nothing is written.
TEST_F(ListRebuildTest, RefusesADataFileCutWithinItsRecords) {
  cut_file(data_file(), 250);
  const auto before = all_files();
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kStillDamaged);
  EXPECT_EQ(result.mends, Lines{});
  EXPECT_EQ(all_files(), before);
}

// A sound list gets new indexes, and its data file stays byte for byte.
TEST_F(ListRebuildTest, SoundListKeepsItsDataFile) {
  const std::vector<uint8_t> data = file_bytes(data_file());
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt);
  EXPECT_EQ(file_bytes(data_file()), data);
  EXPECT_EQ(result.mends.size(), 3u);
  expect_every_record_found();
}

// The new index file is planned as large as the one it replaces: as its header says, else as large as
// the file was.
TEST_F(ListRebuildTest, KeepsThePlannedSizeOfEachIndex) {
  replace_file(index_file(3), std::vector<uint8_t>(4096, 'x'));
  ASSERT_EQ(rebuild().outcome, RebuildOutcome::kRebuilt);
  const std::array<uint32_t, 3> planned = {21, 21, 32};  // last block 20 at creation; 4096 bytes
  for (int j = 1; j <= 3; ++j) {
    IndexHeader header;
    ASSERT_EQ(decode_header(file_bytes(index_file(j)).data(), &header), 0);
    EXPECT_EQ(header.planned_blocks, planned[j - 1]) << j;
    EXPECT_GE(file_bytes(index_file(j)).size(), planned[j - 1] * kIndexBlockSize) << j;
  }
}

// Records whose definition does not fit the data file cannot be read: nothing is written.
TEST_F(ListRebuildTest, RefusesRecordsItCannotRead) {
  patch_library(27, {8});
  remove_file(index_file(1));
  const auto before = all_files();
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kStillDamaged);
  EXPECT_FALSE(result.before.records_readable);
  EXPECT_EQ(result.mends, Lines{});
  EXPECT_EQ(all_files(), before);
}

// A fault a rebuild cannot mend does not keep it from mending the rest, and remains.
TEST_F(ListRebuildTest, MendsWhatItCanBesideWhatNeedsABackup) {
  patch_library(256, {'X'});
  delete_entry(1, 3, "SMITH");
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kStillDamaged);
  EXPECT_EQ(lines(result.after),
            Lines{"MEMBERS.QSB: directory entry 1 (print format record 3) is neither free nor "
                  "a name followed by its marker"});
  expect_every_record_found();
}

// A print format whose faults loading mends is written as it loads; a report that cannot be loaded
// has its directory entry freed, its record left as it is; a sound one is not written.
TEST_F(ListRebuildTest, WritesStoredRecordsAsTheyLoadAndFreesTheEntriesOfThoseThatCannotBeLoaded) {
  LibraryRecordBytes format = format_record();
  format[17] = 2, format[18] = 5, format[19] = 2;  // line 4: First name at column 5
  store_library_record(1, "LABELS", format);
  store_library_record(2, "SOUND", format_record());
  LibraryRecordBytes report = report_record();
  report[3 + 27] = 9;  // criterion 1: comparison code 9
  store_library_record(15, "JUNE", report);
  std::vector<uint8_t> expected = file_bytes(library_file());
  std::fill_n(expected.begin() + 256 + 9 * 14, 9, 0);  // entry 15
  const LibraryRecordBytes loaded = format_record();
  std::copy(loaded.begin(), loaded.end(), expected.begin() + 2 * 256);  // record 3, its line 4 empty

  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  EXPECT_EQ(
      std::vector<std::string>(result.mends.begin(), result.mends.begin() + 2),
      (Lines{"MEMBERS.QSB: print format LABELS (library record 3) written as it loads",
             "MEMBERS.QSB: report JUNE (library record 17) cannot be loaded: its directory entry freed"}));
  EXPECT_EQ(file_bytes(library_file()), expected);
  EXPECT_EQ(lines(result.after), Lines{});
}

TEST_F(ListRebuildTest, ListThatCannotBeReadFails) {
  remove_file(library_file());
  const ListRebuild result = rebuild();
  EXPECT_EQ(result.outcome, RebuildOutcome::kFailed);
  EXPECT_EQ(result.failure, "MEMBERS.QSB: not found, so the list's definition cannot be read");
}

// A disk that fills while an index is written ends the rebuild with the keyed-access status; a second
// rebuild, with room again, writes the list whole.
TEST_F(ListRebuildTest, FullDiskEndsItAndASecondRebuildMends) {
  set_link(4, 6);
  FaultyFileSystem full(fs_);
  full.fail({FaultyFileSystem::Call::kReserve, 1, FaultyFileSystem::Fault::kDiskFull, index_file(2), true});
  const ListRebuild failed = rebuild(full);
  EXPECT_EQ(failed.outcome, RebuildOutcome::kFailed);
  EXPECT_TRUE(failed.failure.starts_with("MEMBERS.KY2: error 108")) << failed.failure;
  EXPECT_EQ(check().outcome, CheckOutcome::kDamaged);

  const ListRebuild again = rebuild();
  EXPECT_EQ(again.outcome, RebuildOutcome::kRebuilt) << again.failure;
  expect_every_record_found();
  expect_records_kept();
}

// Under the list's journal the rebuild is one change: a full disk part way leaves every file of the list
// as it was, so that the next rebuild weighs the same evidence.
TEST_F(ListRebuildTest, FullDiskUnderTheJournalLeavesTheListAsItWas) {
  set_link(5, 0);
  set_link(4, 6);
  remove_file(index_file(1));
  const auto before = all_files();
  FaultyFileSystem full(fs_);
  full.fail({FaultyFileSystem::Call::kReserve, 1, FaultyFileSystem::Fault::kDiskFull, index_file(2), true});
  {
    JournaledFileSystem journaled(full);
    const ListRebuild failed = rebuild(journaled);
    EXPECT_EQ(failed.outcome, RebuildOutcome::kFailed);
    EXPECT_TRUE(failed.failure.starts_with("MEMBERS.KY2: error 108")) << failed.failure;
  }
  EXPECT_EQ(all_files(), before);
  EXPECT_FALSE(fs_.exists("MEMBERS.JNL"));

  JournaledFileSystem journaled(fs_);
  const ListRebuild again = rebuild(journaled);
  EXPECT_EQ(again.outcome, RebuildOutcome::kRebuilt) << again.failure;
  expect_records_kept();
  expect_every_record_found();
}

// An index spanning many pages, with many records of one key: rebuilt in key and record order.
TEST_F(ListRebuildTest, ManyRecordsOfEqualKeysComeBackInOrder) {
  TestList large(fs_, [] {
    ListSpec spec = DamagedListTest::spec(400);
    spec.name = "LARGE";
    return spec;
  }());
  large.create();
  std::mt19937 random(13);
  const std::array<std::string, 5> names = {"OLSEN", "NAGY", "MOREAU", "LI", "KOWALSKI"};
  std::vector<IndexEntryRead> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = names[random() % names.size()];
    const int record = large.add({name, "FIRST" + std::to_string(random() % 1000), "CITY"});
    expected.push_back({large.key(1, name), static_cast<int16_t>(record)});
  }
  std::sort(expected.begin(), expected.end(), [](const IndexEntryRead& a, const IndexEntryRead& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  remove_file("LARGE.KY1");
  remove_file("LARGE.KY3");
  BTreeKeyedAccess keyed_access(fs_);
  int16_t status = 0;
  const int16_t count = 10;
  keyed_access.InitKeyedAccess(status, count);
  const ListRebuild result = rebuild_list(fs_, keyed_access, "LARGE");
  EXPECT_EQ(result.outcome, RebuildOutcome::kRebuilt) << result.failure;
  EXPECT_EQ(large.entries(1), expected);
  EXPECT_EQ(large.entries(3).size(), 300u);
}

}  // namespace
}  // namespace rd
