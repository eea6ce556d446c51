// The copy of Combine Files: freed records reused first and keyed at once, the rest appended in batches
// and keyed index by index in sorted batches, the items cut, padded and filled from the assumed values,
// the copies kept, unreadable records lost and counted, and the To File current afterwards.

#include "combine/record_copy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "combine/combine_test_fixture.h"
#include "index/btree_keyed_access.h"
#include "storage/storage_errors.h"
#include "testing/file_bytes.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

// The To File: last name, first name and city, filed under last name and city.
ListSpec members_spec() {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  return spec;
}

ListSpec add_spec() {
  ListSpec spec;
  spec.name = "ADD";
  spec.title = "Newcomers";
  spec.items = {{"Surname", 30}, {"Town", 12}, {"Zip", 5}};
  return spec;
}

// Every Add File item to the To File item of the same name: surname to last name, town to city.
constexpr const char* kCopyByName = "CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}0{RET}Y{RET}";

std::vector<KeyedCall> inserts_into(const std::vector<KeyedCall>& inserts, int16_t index) {
  std::vector<KeyedCall> out;
  for (const KeyedCall& c : inserts) {
    if (c.index == index) out.push_back(c);
  }
  return out;
}

std::vector<int16_t> records_of(const std::vector<KeyedCall>& calls) {
  std::vector<int16_t> out;
  for (const KeyedCall& c : calls) out.push_back(c.record);
  return out;
}

class RecordCopyTest : public CombineTest {};

TEST_F(RecordCopyTest, FreedRecordsAreReusedHeadFirstAndKeyedAtOnceTheRestAppendedAndKeyedAfter) {
  TestList members = make_list(
      members_spec(),
      {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}, {"Jones", "Bo", "Ayr"}, {"Away", "", "Rye"}});
  release(members, 4);
  release(members, 6);  // the head of the chain: 6, then 4
  ASSERT_EQ(members.header(), (std::array<int16_t, 4>{12, 6, 6, 2}));
  make_list(add_spec(), {{"Brown", "York"}, {"Adams", "Hull"}, {"Zeta", "Bath"}, {"Cole", "Deal"}});

  run(kCopyByName);
  ASSERT_EQ(system.fatal_error(), std::nullopt);

  EXPECT_EQ(members.header(), (std::array<int16_t, 4>{12, 8, 0, 6})) << "used + 4, high + 2";
  EXPECT_EQ(members.values(6), (std::vector<std::string>{"Brown", "", "York"}));
  EXPECT_EQ(members.values(4), (std::vector<std::string>{"Adams", "", "Hull"}));
  EXPECT_EQ(members.values(7), (std::vector<std::string>{"Zeta", "", "Bath"}));
  EXPECT_EQ(members.values(8), (std::vector<std::string>{"Cole", "", "Deal"}));

  // The reused records into both indexes as they are written, while "Copying" shows their first item;
  // then the appended ones, index by index, sorted, while "Indexing by" shows the key item.
  const std::vector<KeyedCall> inserts = keys_->calls_of("insert");
  ASSERT_EQ(inserts.size(), 8u);
  const std::pair<int16_t, int16_t> kOrder[] = {{1, 6}, {2, 6}, {1, 4}, {2, 4},
                                                {1, 8}, {1, 7}, {2, 7}, {2, 8}};
  for (size_t i = 0; i < inserts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::pair(inserts[i].index, inserts[i].record), kOrder[i]);
  }
  EXPECT_EQ(inserts[0].row5, "    Copying Brown");
  EXPECT_EQ(inserts[2].row5, "    Copying Adams");
  EXPECT_EQ(inserts[4].row5, "Indexing by Last name");
  EXPECT_EQ(inserts[6].row5, "Indexing by City");

  EXPECT_EQ(members.entries(1), (std::vector<IndexEntryRead>{{members.key(1, "Adams"), 4},
                                                             {members.key(1, "Brown"), 6},
                                                             {members.key(1, "Cole"), 8},
                                                             {members.key(1, "Jones"), 5},
                                                             {members.key(1, "Smith"), 3},
                                                             {members.key(1, "Zeta"), 7}}));
  EXPECT_EQ(members.entries(2), (std::vector<IndexEntryRead>{{members.key(2, "Ayr"), 5},
                                                             {members.key(2, "Bath"), 7},
                                                             {members.key(2, "Deal"), 8},
                                                             {members.key(2, "Hull"), 4},
                                                             {members.key(2, "Leeds"), 3},
                                                             {members.key(2, "York"), 6}}));

  // The To File is the current list, with its own title, and the menu shows its new counts.
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.current_file, "MEMBERS");
  EXPECT_EQ(b.item_names[0], "Club members");
  EXPECT_EQ(b.item_names[1], "Last name");
  EXPECT_EQ(b.index_count, 2);
  EXPECT_EQ(b.used_count, 6);
  EXPECT_EQ(b.high_record, 8);
  EXPECT_EQ(b.free_head, 0);
  EXPECT_EQ(system.screen().row_text(22).substr(23, 7), "MEMBERS");
  EXPECT_EQ(system.screen().row_text(22).substr(37, 5), "    6");
  EXPECT_EQ(system.screen().row_text(22).substr(56, 5), "    4");
}

TEST_F(RecordCopyTest, FreedAddFileRecordsAreNeverCopiedAndTheRestGoInRecordOrder) {
  TestList members = make_list(members_spec());
  TestList add = make_list(add_spec(), {{"One", "A"}, {"Two", "B"}, {"Three", "C"}, {"Four", "D"}});
  release(add, 4);
  release(add, 5);
  run(kCopyByName);
  EXPECT_EQ(members.header(), (std::array<int16_t, 4>{12, 4, 0, 2}));
  EXPECT_EQ(members.values(3), (std::vector<std::string>{"One", "", "A"}));
  EXPECT_EQ(members.values(4), (std::vector<std::string>{"Four", "", "D"}));
}

// An Add File with no record in use: nothing is written. With no freed record in the To File the
// "Indexing by" pass still runs for each index; with one, copying ends while reusing and no pass is made.
struct EmptyAddCase {
  const char* what;
  bool add_has_freed_records;
  bool to_has_freed_record;
  const char* row5_at_last_close;
};

void PrintTo(const EmptyAddCase& c, std::ostream* os) { *os << c.what; }

class EmptyAddFileTest : public RecordCopyTest, public ::testing::WithParamInterface<EmptyAddCase> {};

TEST_P(EmptyAddFileTest, WritesNothing) {
  const EmptyAddCase& c = GetParam();
  TestList members = make_list(members_spec(), {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}});
  if (c.to_has_freed_record) release(members, 4);
  TestList add = make_list(add_spec(), {{"One", "A"}});
  release(add, 3);
  if (!c.add_has_freed_records) add = make_list(add_spec());
  const std::array<int16_t, 4> header = members.header();
  const std::vector<uint8_t> data = read_file_bytes(system.drive_c() / "MEMBERS.DAT");
  const int writes = system.files().calls(Call::kWrite);

  run(kCopyByName);
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  EXPECT_EQ(system.files().calls(Call::kWrite), writes) << "no file is written";
  EXPECT_EQ(read_file_bytes(system.drive_c() / "MEMBERS.DAT"), data);
  EXPECT_EQ(system.block().used_count, header[3]);
  EXPECT_TRUE(keys_->calls_of("insert").empty());
  EXPECT_TRUE(keys_->calls_of("begin").empty()) << "no index is marked";
  const std::vector<KeyedCall> closes = keys_->calls_of("close");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes.back().row5, c.row5_at_last_close);
}

const EmptyAddCase kEmptyAddCases[] = {
    {"an Add File never used, into a To File without freed records", false, false, "Indexing by City"},
    {"an Add File whose records are all freed", true, false, "Indexing by City"},
    {"into a To File with a freed record", false, true, "    Copying ..."},
};

INSTANTIATE_TEST_SUITE_P(Empty, EmptyAddFileTest, ::testing::ValuesIn(kEmptyAddCases),
                         [](const auto& info) { return test_name(info.param.what); });

// How an Add File record (surname of 30, town of 12, zip of 5, copies 7) becomes a To File record (last
// name of 15, first name of 10, city of 12) for a correspondence; what no item fills comes from the
// assumed values ("", "Pat", "Nowhere").
struct ItemValuesCase {
  const char* what;
  const char* typed;  // the three "To" fields
  std::vector<std::string> values;
};

void PrintTo(const ItemValuesCase& c, std::ostream* os) { *os << c.what; }

class ItemValuesTest : public RecordCopyTest, public ::testing::WithParamInterface<ItemValuesCase> {};

TEST_P(ItemValuesTest, BuildTheToFileRecord) {
  const ItemValuesCase& c = GetParam();
  TestList members = make_list(members_spec(), {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}});
  release(members, 4);  // the first copy goes to a reused record, the second is appended
  members.set_assumed_values({"", "Pat", "Nowhere"}, 5);
  TestList add = make_list(add_spec());
  const std::string surname = "Featherstonehaugh-Cholmondeley";
  ASSERT_EQ(surname.size(), 30u);
  add.add({surname, "York", "12345"}, 7);
  add.add({surname, "York", "12345"}, 0);

  run(std::string("CF{RET}ADD{RET}MEMBERS{RET}") + c.typed + "Y{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  for (const auto& [record, copies] : {std::pair{4, 7}, std::pair{5, 0}}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(members.values(record), c.values);
    EXPECT_EQ(members.record(record).copies, copies) << "copies kept";
    EXPECT_EQ(members.record(record).link, -1);
    EXPECT_EQ(members.record(record).values[1].size(), 15u) << "blank-padded to the item";
  }
}

const ItemValuesCase kItemValuesCases[] = {
    {"surname cut to the last name, town padded to the city",
     "1{RET}3{RET}0{RET}",
     {"Featherstonehau", "Pat", "York"}},
    {"two items on the city: the highest-numbered wins",
     "1{RET}3{RET}3{RET}",
     {"Featherstonehau", "Pat", "12345"}},
    {"nothing copied: the assumed values", "{RET}{RET}{RET}", {"", "Pat", "Nowhere"}},
    {"surname to the first name, town to the last name",
     "2{RET}1{RET}0{RET}",
     {"York", "Feathersto", "Nowhere"}},
};

INSTANTIATE_TEST_SUITE_P(Items, ItemValuesTest, ::testing::ValuesIn(kItemValuesCases),
                         [](const auto& info) { return test_name(info.param.what); });

TEST_F(RecordCopyTest, AKeyItemOfThirtyCharactersIsKeyedOnItsFirst23) {
  ListSpec spec;
  spec.name = "LONG";
  spec.items = {{"Full name", 30}, {"Town", 12}};
  spec.index_items = {1, 0, 0};
  TestList to = make_list(spec, {{"Kept", "A"}, {"Freed", "B"}});
  release(to, 4);
  make_list(add_spec(),
            {{"Abcdefghijklmnopqrstuvwxyz0123", "York"}, {"Zyxwvutsrqponmlkjihgfedcba9876", "Hull"}});
  run("CF{RET}ADD{RET}LONG{RET}1{RET}2{RET}0{RET}Y{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  EXPECT_EQ(to.entries(1),
            (std::vector<IndexEntryRead>{
                {"Abcdefghijklmnopqrstuvw", 4}, {to.key(1, "Kept"), 3}, {"Zyxwvutsrqponmlkjihgfed", 5}}));
}

// Records 4, 6 and 7 of the Add File cannot be read (error 57): each is lost and counted, the records
// after it are copied as usual, and the count is reported at the end.
TEST_F(RecordCopyTest, UnreadableRecordsAreLostCountedAndReported) {
  TestList members = make_list(members_spec());
  make_list(add_spec(), {{"R3", "A"}, {"R4", "B"}, {"R5", "C"}, {"R6", "D"}, {"R7", "E"}, {"R8", "F"}});
  // The reads of ADD.DAT up to the Accept prompt; the copy then reads records 3 on, one read each.
  const int reads_before = system.files().calls(Call::kRead, "ADD.DAT");
  run("CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}0{RET}");
  const int before_copy = system.files().calls(Call::kRead, "ADD.DAT") - reads_before;
  for (int record : {4, 6, 7}) {
    system.files().fail({.call = Call::kRead,
                         .nth = before_copy + record - 2,
                         .fault = Fault::kDeviceError,
                         .file = "ADD.DAT"});
  }
  run(std::string(kCopyByName) + "{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  const VirtualScreen& report = screen_at_wait(1);
  EXPECT_EQ(report.row_text(7).substr(0, 39), " 3 Records lost due to disk read errors") << report.dump();
  EXPECT_EQ(report.row_text(24).substr(0, 39), "Press RETURN to continue or ESC to stop");
  EXPECT_EQ(system.files().failures(), 3);
  EXPECT_EQ(members.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(members.values(3), (std::vector<std::string>{"R3", "", "A"}));
  EXPECT_EQ(members.values(4), (std::vector<std::string>{"R5", "", "C"}));
  EXPECT_EQ(members.values(5), (std::vector<std::string>{"R8", "", "F"}));
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:") << "RETURN ends the command";
}

// The values a copy cut short to fit their To File item, trailing blanks aside, are counted and told
// after the copy, before the menu: only the values that stay in a record count.
struct CutCountCase {
  const char* what;
  const char* typed;  // the three "To" fields
  int cut;            // 0: nothing is told, the menu follows at once
};

void PrintTo(const CutCountCase& c, std::ostream* os) { *os << c.what; }

class CutCountTest : public RecordCopyTest, public ::testing::WithParamInterface<CutCountCase> {};

TEST_P(CutCountTest, ValuesCutShortAreCountedAndTold) {
  const CutCountCase& c = GetParam();
  make_list(members_spec());
  // Surnames of 30, 5 and 16 characters onto a last name of 15: two are cut.
  make_list(add_spec(),
            {{"Featherstonehaugh-Cholmondeley", "York"}, {"Short", "Hull"}, {"Abcdefghijklmnop", "Ely"}});
  run(std::string("CF{RET}ADD{RET}MEMBERS{RET}") + c.typed + "Y{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  if (c.cut == 0) {
    EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:") << system.screen().dump();
    return;
  }
  const VirtualScreen& report = system.screen();
  const std::string told = " " + std::to_string(c.cut) + " Values truncated in items marked *";
  EXPECT_EQ(report.row_text(7).substr(0, told.size()), told) << report.dump();
  EXPECT_EQ(report.row_text(7).find_first_not_of(' ', told.size()), std::string::npos);
  EXPECT_EQ(report.row_text(24).substr(0, 39), "Press RETURN to continue or ESC to stop");
}

const CutCountCase kCutCountCases[] = {
    {"surnames onto the last name", "1{RET}3{RET}0{RET}", 2},
    {"surnames onto the city, replaced by the towns", "3{RET}3{RET}0{RET}", 0},
    {"surnames onto the first name", "2{RET}0{RET}0{RET}", 2},
    {"towns onto the city: nothing longer", "0{RET}3{RET}0{RET}", 0},
};

INSTANTIATE_TEST_SUITE_P(Items, CutCountTest, ::testing::ValuesIn(kCutCountCases),
                         [](const auto& info) { return test_name(info.param.what); });

// A To File whose city index holds an entry more than the records in use (a file put back from another
// time): the copy is refused as its indexes are opened, before anything of the To File is written.
TEST_F(RecordCopyTest, AToFileIndexHoldingOtherThanTheRecordsInUseIsRefusedBeforeAnyWrite) {
  make_list(members_spec(), {{"Smith", "Ann", "Leeds"}});
  make_list(add_spec(), {{"Brown", "York"}});
  {
    BTreeKeyedAccess keys(system.files());
    int16_t status = 0;
    keys.InitKeyedAccess(status, 3);
    keys.OpenIndex(status, "MEMBERS.KY2", 1);
    ASSERT_EQ(status, 0);
    keys.InsertKey(status, 1, 9, std::string(keys.tree(1)->header().key_length, 'E'));
    ASSERT_EQ(status, 0);
    keys.CloseIndex(status, 1);
    ASSERT_EQ(status, 0);
  }
  const std::vector<uint8_t> data = read_file_bytes(system.drive_c() / "MEMBERS.DAT");
  system.type(std::string(kCopyByName) + "{RET}");  // RETURN at the fatal-error screen ends the run
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_EQ(system.fatal_error(), (FatalError{error_number::kIndexCountDiffers, 7302,
                                              "MEMBERS.KY2 holds 2 entries, used_count is 1"}));
  EXPECT_EQ(read_file_bytes(system.drive_c() / "MEMBERS.DAT"), data);
}

TEST_F(RecordCopyTest, AnyOtherReadFailureGoesToTheErrorTrap) {
  make_list(members_spec());
  make_list(add_spec(), {{"R3", "A"}, {"R4", "B"}});
  const int reads_before = system.files().calls(Call::kRead, "ADD.DAT");
  run("CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}0{RET}");
  const int before_copy = system.files().calls(Call::kRead, "ADD.DAT") - reads_before;
  system.files().fail(
      {.call = Call::kRead, .nth = before_copy + 2, .fault = Fault::kDiskFull, .file = "ADD.DAT"});
  system.type(std::string(kCopyByName) + "{RET}");
  system.run();
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(system.fatal_error()->number, 61);
  EXPECT_EQ(system.fatal_error()->location, 7320);
}

// The batches follow the working memory: a record batch of n + 1 records with
// n = (memory - 2 x 40 - 500) / (50 - 2) - 1 (MEMBERS' records are 40 bytes, ADD's 50), at most 51 and
// at least 1, one header write each; a key batch of (memory - 40 - 500) / 15 keys, at most 100 and at
// least 1, each sorted before it goes in.
struct BatchCase {
  const char* what;
  int working_memory;
  int header_writes;
  std::vector<int16_t> last_name_order;  // the appended records in the order index 1 takes them
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.what; }

class BatchTest : public RecordCopyTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, RecordsAndKeysGoInBatchesOfTheWorkingMemory) {
  const BatchCase& c = GetParam();
  TestList members = make_list(members_spec(), {{"Smith", "Ann", "Leeds"}});
  // Appended as records 4 to 8, their last names in descending order.
  make_list(add_spec(), {{"E", "V"}, {"D", "W"}, {"C", "X"}, {"B", "Y"}, {"A", "Z"}});
  const int writes = system.files().calls(Call::kWrite, "MEMBERS.DAT");
  run_with_memory(c.working_memory, kCopyByName);
  EXPECT_EQ(system.files().calls(Call::kWrite, "MEMBERS.DAT") - writes, 5 + c.header_writes);
  EXPECT_EQ(records_of(inserts_into(keys_->calls_of("insert"), 1)), c.last_name_order);
  EXPECT_EQ(members.header(), (std::array<int16_t, 4>{12, 8, 0, 6}));
  EXPECT_EQ(members.entries(1).size(), 6u);
  EXPECT_EQ(members.entries(2).size(), 6u);
}

const BatchCase kBatchCases[] = {
    {"the fixed budget: one batch of each", kCombineWorkingMemory, 1, {8, 7, 6, 5, 4}},
    {"records two at a time, keys nine", 676, 3, {8, 7, 6, 5, 4}},
    {"records one at a time, keys three", 590, 5, {6, 5, 4, 8, 7}},
    {"no memory at all: one record and one key at a time", 0, 5, {4, 5, 6, 7, 8}},
};

INSTANTIATE_TEST_SUITE_P(Batches, BatchTest, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return test_name(info.param.what); });

// The bytes a copy that reuses freed records has always written: the data file whole, record by record
// (the header; the assumed values; Smith; Adams in freed record 4; Jones; Brown in freed record 6, the
// head of the chain; Zeta and Cole appended; four records never used), and the index files by their
// size and FNV-1a digest.
TEST_F(RecordCopyTest, ACopyReusingFreedRecordsWritesTheBytesItAlwaysWrote) {
  TestList members = make_list(
      members_spec(),
      {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}, {"Jones", "Bo", "Ayr"}, {"Away", "", "Rye"}});
  release(members, 4);
  release(members, 6);
  make_list(add_spec(), {{"Brown", "York"}, {"Adams", "Hull"}, {"Zeta", "Bath"}, {"Cole", "Deal"}});
  run(kCopyByName);
  ASSERT_EQ(system.fatal_error(), std::nullopt);

  const std::string data_file =
      "0c000108000000060000000000000000000000000000000000000000000000000000000000000000"
      "00000120202020202020202020202020202020202020202020202020202020202020202020202020"
      "ffff01536d69746820202020202020202020416e6e202020202020204c6565647320202020202020"
      "ffff014164616d73202020202020202020202020202020202020202048756c6c2020202020202020"
      "ffff014a6f6e657320202020202020202020426f2020202020202020417972202020202020202020"
      "ffff0142726f776e2020202020202020202020202020202020202020596f726b2020202020202020"
      "ffff015a657461202020202020202020202020202020202020202020426174682020202020202020"
      "ffff01436f6c652020202020202020202020202020202020202020204465616c2020202020202020"
      "00000120202020202020202020202020202020202020202020202020202020202020202020202020"
      "00000120202020202020202020202020202020202020202020202020202020202020202020202020"
      "00000120202020202020202020202020202020202020202020202020202020202020202020202020"
      "00000120202020202020202020202020202020202020202020202020202020202020202020202020";
  std::string written;
  for (const uint8_t byte : read_file_bytes(system.drive_c() / "MEMBERS.DAT")) {
    const char* digits = "0123456789abcdef";
    written += digits[byte >> 4];
    written += digits[byte & 15];
  }
  EXPECT_EQ(written, data_file);

  const auto digest = [](const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
  };
  const struct {
    const char* file;
    size_t size;
    uint64_t digest;
  } indexes[] = {{"MEMBERS.KY1", 2688, 0xe4c54982771773a5ull}, {"MEMBERS.KY2", 2688, 0xea1e11397afb5d68ull}};
  for (const auto& index : indexes) {
    const std::vector<uint8_t> bytes = read_file_bytes(system.drive_c() / index.file);
    EXPECT_EQ(bytes.size(), index.size) << index.file;
    EXPECT_EQ(digest(bytes), index.digest) << index.file;
  }
}

}  // namespace
}  // namespace rd
