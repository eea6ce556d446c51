// The resize of a list's items: the data file written anew with the new record length, every record at
// its own number, the indexes on the items changed written anew, all as one change; values that would
// be cut refused unless cutting is asked for; the lengths, the record length and the drive's room
// checked before anything is written.

#include "repair/list_resize.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "repair/damaged_list_test_util.h"
#include "storage/list_change.h"
#include "testing/failed_call_kinds.h"
#include "testing/fake_disk_services.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

class ListResizeTest : public DamagedListTest {
 protected:
  ListResizeTest() : disks_(drives_) {}

  ListResize resize(FileSystem& files, std::vector<ItemLength> lengths, bool truncate = false,
                    std::string_view base = kName) {
    BTreeKeyedAccess keyed_access(files);
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    return resize_list(files, keyed_access, disks_, base, lengths, truncate);
  }
  ListResize resize(std::vector<ItemLength> lengths, bool truncate = false) {
    return resize(fs_, lengths, truncate);
  }

  Files list_bytes() {
    Files bytes;
    for (const std::string& name : {library_file(), data_file(), index_file(1), index_file(2), index_file(3)})
      bytes[name] = file_bytes(name);
    return bytes;
  }

  /// The data file a list defined with these item lengths from the start holds after the same records
  /// were added and 4 and 6 released: the resized data file must be byte for byte that.
  std::vector<uint8_t> data_file_defined_as(std::array<int, 3> lengths) {
    ListSpec spec = DamagedListTest::spec();
    spec.name = "EXPECTED";
    for (int i = 0; i < 3; ++i) spec.items[i].second = lengths[i];
    TestList expected(fs_, spec);
    expected.create();
    expected.add({"SMITH", "JOHN", "SPRINGFIELD"});
    expected.add({"JONES", "MARY", "SHELBYVILLE"});
    expected.add({"BROWN", "ANN", "CAPITAL CITY"});
    expected.add({"ADAMS", "TOM", "OGDENVILLE"});
    expected.add({"CLARK", "SUE", "HAVERBROOK"});
    for (int record : {4, 6}) {
      DataFile data = OpenDataFile(fs_, expected.block());
      data.ReleaseRecord(record);
      put_data_header(data.header(), expected.block());
    }
    return file_bytes("EXPECTED.DAT");
  }

  /// The entries of index `j` as the resized list's definition reads them: records 3, 5 and 7 by keys
  /// of its new key length.
  std::vector<IndexEntryRead> entries_of(int16_t j,
                                         const std::vector<std::pair<std::string, int16_t>>& sorted) {
    std::vector<IndexEntryRead> entries;
    for (const auto& [value, record] : sorted) entries.push_back({list_.key(j, value), record});
    return entries;
  }

  /// Stores a print format LABELS: 30 wide, 3 lines, Last name at line 1 column 1, First name at line 2
  /// column 1 and City at line 2 column 12.
  void store_labels_format() {
    PrintFormat format;
    format.records_across = 1;
    format.label_width = 30;
    format.label_lines = 3;
    DefaultStartColumns(format);
    format.line_items[1] = {{1, 1}};
    format.line_items[2] = {{1, 2}, {12, 3}};
    store_library_record(1, "LABELS", encode_format_record(format));
  }

  /// What the next open of the list does first: a journal a failed change left is rolled back.
  void roll_back_as_the_next_open_does() {
    JournaledFileSystem next(fs_);
    next.roll_back(list_journal_name(kName));
  }

  FakeDiskServices disks_;
};

TEST_F(ListResizeTest, LengthenedAndShortenedItems_EveryRecordAtItsNumberIndexesAnew) {
  const ListResize result = resize({{1, 20}, {2, 4}, {3, 30}});
  ASSERT_EQ(result.outcome, ResizeOutcome::kResized) << result.refusal << result.failure;
  EXPECT_TRUE(result.changed);
  EXPECT_TRUE(result.cuts.empty()) << "JOHN, MARY, ANN, TOM and SUE fit 4 characters";
  EXPECT_EQ(result.indexes_rebuilt, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(check().outcome, CheckOutcome::kClean) << ::testing::PrintToString(lines(check()));

  const FileDefinition definition = open_library_file(fs_, kName).ReadFileDefinition();
  EXPECT_EQ(definition.item_lengths[1], 20);
  EXPECT_EQ(definition.item_lengths[2], 4);
  EXPECT_EQ(definition.item_lengths[3], 30);
  EXPECT_EQ(definition.record_length(), 57);
  EXPECT_EQ(file_bytes(data_file()), data_file_defined_as({20, 4, 30}))
      << "header, assumed values, records in use and released ones, links and copies kept";

  list_.open_definition();
  EXPECT_EQ(list_.entries(1), entries_of(1, {{"BROWN", 5}, {"CLARK", 7}, {"SMITH", 3}}));
  EXPECT_EQ(list_.entries(2), entries_of(2, {{"ANN", 5}, {"JOHN", 3}, {"SUE", 7}}));
  EXPECT_EQ(list_.entries(3), entries_of(3, {{"CAPITAL CITY", 5}, {"HAVERBROOK", 7}, {"SPRINGFIELD", 3}}));
  EXPECT_EQ(list_.entries(3).front().key.size(), 23u) << "a key is at most 23 characters";
}

TEST_F(ListResizeTest, ValuesThatWouldBeCut_AreEachToldAndNothingIsWritten) {
  list_.set_assumed_values({"", "", "SPRINGFIELD"}, 1);
  const Files before = list_bytes();
  const ListResize result = resize({{3, 10}});
  EXPECT_EQ(result.outcome, ResizeOutcome::kRefused);
  EXPECT_FALSE(result.changed);
  // Record 2 (the assumed values), 3 and 5 hold longer cities; 7's HAVERBROOK fits; the released
  // records 4 and 6 are not the list's.
  ASSERT_EQ(result.cuts.size(), 3u);
  EXPECT_EQ(result.cuts[0].record, 2);
  EXPECT_EQ(result.cuts[0].value, "SPRINGFIELD");
  EXPECT_EQ(result.cuts[1].record, 3);
  EXPECT_EQ(result.cuts[2].record, 5);
  EXPECT_EQ(result.cuts[2].value, "CAPITAL CITY");
  EXPECT_EQ(result.cuts[2].item, 3);
  EXPECT_EQ(result.cuts[2].length, 10);
  EXPECT_EQ(list_bytes(), before);
}

TEST_F(ListResizeTest, CutWhenAskedFor_ValuesCutAndKeysOfTheCutValues) {
  const ListResize result = resize({{1, 4}, {3, 10}}, /*truncate=*/true);
  ASSERT_EQ(result.outcome, ResizeOutcome::kResized) << result.refusal << result.failure;
  EXPECT_EQ(result.cuts.size(), 5u) << "SMITH, BROWN, CLARK; SPRINGFIELD, CAPITAL CITY";
  EXPECT_EQ(file_bytes(data_file()), data_file_defined_as({4, 10, 10}));
  EXPECT_EQ(check().outcome, CheckOutcome::kClean) << ::testing::PrintToString(lines(check()));
  list_.open_definition();
  EXPECT_EQ(list_.values(5), (std::vector<std::string>{"BROW", "ANN", "CAPITAL CI"}));
  EXPECT_EQ(list_.entries(1), entries_of(1, {{"BROW", 5}, {"CLAR", 7}, {"SMIT", 3}}));
  EXPECT_EQ(list_.entries(2), entries_of(2, {{"ANN", 5}, {"JOHN", 3}, {"SUE", 7}})) << "not written anew";
}

TEST_F(ListResizeTest, LengthsTheListCannotTake_AreRefusedWithTheReason) {
  const struct {
    const char* what;
    std::vector<ItemLength> lengths;
    const char* refusal;
  } kCases[] = {
      {"no item 0", {{0, 5}}, "the list has no item 0: its items are 1 to 3"},
      {"no item 4", {{4, 5}}, "the list has no item 4: its items are 1 to 3"},
      {"an item twice", {{2, 5}, {2, 6}}, "item 2 is given two lengths"},
      {"length 0", {{2, 0}}, "item 2 can be 1 to 66 characters long, not 0"},
      // The longest name, "First name", is 10: 76 - 10, and 10 less for item 1 beside the title.
      {"past the limit", {{2, 67}}, "item 2 can be 1 to 66 characters long, not 67"},
      {"item 1 past its limit", {{1, 57}}, "item 1 can be 1 to 56 characters long, not 57"},
  };
  const Files before = list_bytes();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ListResize result = resize(c.lengths);
    EXPECT_EQ(result.outcome, ResizeOutcome::kRefused);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(list_bytes(), before);
  }
}

TEST_F(ListResizeTest, ARecordLengthPast512_IsRefused) {
  ListSpec spec;
  spec.name = "WIDE";
  spec.items.clear();
  for (int i = 1; i <= 14; ++i) spec.items.push_back({"Item" + std::to_string(i), 30});
  TestList wide(fs_, spec);
  wide.create();
  // 3 + 14 * 30 = 423; two items of 66 make 495, three 531.
  EXPECT_EQ(resize(fs_, {{2, 66}, {3, 66}}, false, "WIDE").outcome, ResizeOutcome::kResized);
  const ListResize result = resize(fs_, {{4, 66}}, false, "WIDE");
  EXPECT_EQ(result.outcome, ResizeOutcome::kRefused);
  EXPECT_EQ(result.refusal, "the items would make records of 531 bytes, more than 512");
}

TEST_F(ListResizeTest, ADriveWithoutRoomForTheFilesAndTheJournal_IsRefusedFirst) {
  const Files before = list_bytes();
  disks_.set_free_space('C', 0, 512);
  const ListResize refused = resize({{3, 40}});
  EXPECT_EQ(refused.outcome, ResizeOutcome::kRefused);
  ASSERT_GT(refused.room_needed, 12u * 68u) << "the new data file's growth and the journal";
  EXPECT_EQ(disks_.free_space_drives(), std::vector<int16_t>{2}) << "drive C, the list's";
  EXPECT_EQ(list_bytes(), before);
  // One unit of 1 byte short, then exactly the room.
  ASSERT_LT(refused.room_needed, 32767u * 16u);
  const int16_t units = static_cast<int16_t>((refused.room_needed + 15) / 16);
  disks_.set_free_space('C', static_cast<int16_t>(units - 1), 16);
  EXPECT_EQ(resize({{3, 40}}).outcome, ResizeOutcome::kRefused);
  EXPECT_EQ(list_bytes(), before);
  disks_.set_free_space('C', units, 16);
  EXPECT_EQ(resize({{3, 40}}).outcome, ResizeOutcome::kResized);
}

TEST_F(ListResizeTest, TheJournalOfTheChange_IsNeverLongerThanTheRoomTold) {
  FaultyFileSystem faulty(fs_);
  JournaledFileSystem journaled(faulty);
  uint64_t longest = 0;
  faulty.watch([&](FaultyFileSystem::Call, const std::filesystem::path& file) {
    if (file.extension() == ".JNL" && std::filesystem::exists(file))
      longest = std::max<uint64_t>(longest, std::filesystem::file_size(file));
  });
  const ListResize result = resize(journaled, {{1, 40}, {3, 5}}, /*truncate=*/true);
  ASSERT_EQ(result.outcome, ResizeOutcome::kResized) << result.failure;
  EXPECT_GT(longest, 0u);
  EXPECT_LE(longest, result.room_needed);
}

TEST_F(ListResizeTest, AFormatWhoseItemNoLongerFits_IsNamedAndKeptAsItIs) {
  store_labels_format();
  const Files before = list_bytes();
  const ListResize result = resize({{2, 12}, {3, 25}});
  ASSERT_EQ(result.outcome, ResizeOutcome::kResized) << result.refusal << result.failure;
  // First name (columns 1 to 12) now reaches City at column 12; City ends at column 36 of 30.
  ASSERT_EQ(result.misfits.size(), 2u);
  EXPECT_EQ(result.misfits[0].format, "LABELS");
  EXPECT_EQ(result.misfits[0].item, 2);
  EXPECT_EQ(result.misfits[0].runs_into, 3);
  EXPECT_EQ(result.misfits[1].item, 3);
  EXPECT_EQ(result.misfits[1].line, 2);
  EXPECT_EQ(result.misfits[1].column, 12);
  EXPECT_EQ(result.misfits[1].ends_at, 36);
  EXPECT_EQ(result.misfits[1].label_width, 30);
  EXPECT_EQ(result.misfits[1].runs_into, 0);
  const std::vector<uint8_t>& was = before.at(library_file());
  const std::vector<uint8_t> now = file_bytes(library_file());
  EXPECT_TRUE(std::equal(was.begin() + 256, was.end(), now.begin() + 256)) << "only record 1 written";
  EXPECT_EQ(check().outcome, CheckOutcome::kClean) << ::testing::PrintToString(lines(check()));
}

TEST_F(ListResizeTest, AListThatDoesNotCheckClean_IsRefused) {
  set_used_count(2);
  const Files before = list_bytes();
  const ListResize result = resize({{3, 20}});
  EXPECT_EQ(result.outcome, ResizeOutcome::kRefused);
  EXPECT_EQ(result.refusal, "the list does not check clean (rdtool check tells its faults)");
  EXPECT_EQ(list_bytes(), before);
}

// Every kind of failed call, at every call of the resize: the list is as before it once the next open
// has rolled its journal back, or (when the failure came after the commit) as after it; it checks clean.
class FailedResizeTest : public ListResizeTest, public ::testing::WithParamInterface<FailedCallKind> {};

TEST_P(FailedResizeTest, LeavesTheListAsBeforeOrAsAfter) {
  const FailedCallKind& kind = GetParam();
  const Files before = list_bytes();
  ASSERT_EQ(resize({{1, 30}, {3, 6}}, true).outcome, ResizeOutcome::kResized);
  const Files after = list_bytes();
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    for (const auto& [name, bytes] : before) set_file_bytes(name, bytes);
    FaultyFileSystem faulty(fs_);
    JournaledFileSystem journaled(faulty);
    faulty.fail({.call = kind.call, .nth = n, .fault = kind.fault});
    const ListResize result = resize(journaled, {{1, 30}, {3, 6}}, true);
    const bool failed = faulty.failures() > 0;
    if (!failed) {
      EXPECT_EQ(result.outcome, ResizeOutcome::kResized) << result.failure;
    }
    roll_back_as_the_next_open_does();
    const Files now = list_bytes();
    EXPECT_TRUE(now == before || now == after) << result.failure;
    EXPECT_EQ(now == after, result.changed) << result.failure;
    EXPECT_FALSE(fs_.exists(list_journal_name(kName)));
    EXPECT_EQ(check().outcome, CheckOutcome::kClean);
    if (!failed) break;
  }
  if (kind.call == FaultyFileSystem::Call::kWrite) {
    EXPECT_GT(n, 5) << "the resize writes more than that";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FailedResizeTest, each_failed_call_kind(),
                         [](const ::testing::TestParamInfo<FailedCallKind>& info) {
                           return test_name({info.param.what});
                         });

// A process killed after any step of the resize (the host's cache kept, or lost for every file not
// flushed): once the list is next opened it is as before the resize or as after it, and checks clean.
TEST_F(ListResizeTest, ADeathAfterAnyStepLeavesTheListAsBeforeOrAsAfter) {
  const Files before = list_bytes();
  FaultyFileSystem faulty(fs_);
  {
    JournaledFileSystem journaled(faulty);
    faulty.start_journal();
    ASSERT_EQ(resize(journaled, {{1, 30}, {3, 6}}, true).outcome, ResizeOutcome::kResized);
  }
  const Files after = list_bytes();
  ASSERT_NE(after, before);
  std::set<std::filesystem::path> every_file;
  for (const auto& [name, bytes] : before) every_file.insert(host_path(name));
  every_file.insert(host_path(list_journal_name(kName)));
  const int steps = faulty.journal_steps();
  for (int k = 0; k <= steps; ++k) {
    for (const bool cache_lost : {false, true}) {
      SCOPED_TRACE("after step " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
      faulty.restore_after_step(k, cache_lost ? every_file : std::set<std::filesystem::path>{});
      roll_back_as_the_next_open_does();
      const Files now = list_bytes();
      EXPECT_TRUE(now == before || now == after);
      if (k == steps && !cache_lost) {
        EXPECT_EQ(now, after) << "committed";
      }
      EXPECT_EQ(check().outcome, CheckOutcome::kClean);
    }
  }
}

}  // namespace
}  // namespace rd
