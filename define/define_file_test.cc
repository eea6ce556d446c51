// Define File driven through the screen from the main menu: the screens and messages it shows, and the
// files it leaves on drive C.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "define/record_capacity.h"
#include "host/raised_error.h"
#include "index/btree_keyed_access.h"
#include "repair/list_check.h"
#include "storage/data_file.h"
#include "storage/list_change.h"
#include "testing/file_bytes.h"
#include "testing/locking_child.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"
#include "testing/tmpfs_drive.h"

namespace rd {
namespace {

// The keyed-access module of the system, recording what CreateIndex was asked and failing on request.
class RecordingKeyedAccess : public BTreeKeyedAccess {
 public:
  struct Creation {
    std::string file_name;
    int key_length;
    int last_block;
  };
  using BTreeKeyedAccess::BTreeKeyedAccess;

  void CreateIndex(int16_t& status, const std::string& file_name, const int16_t& key_length,
                   const int16_t& last_block) override {
    creations.push_back({file_name, key_length, last_block});
    if (fail_with != 0) {
      status = fail_with;
      return;
    }
    BTreeKeyedAccess::CreateIndex(status, file_name, key_length, last_block);
  }

  std::vector<Creation> creations;
  int16_t fail_with = 0;
};

struct Item {
  std::string name;    // typed into the name field; empty: the field is left as it is
  std::string length;  // typed into the length field; empty: left as it is
};

// Keys that fill the items screen: the title, then name and length of items 1 to 14, each field finished
// with RETURN (the last one finishes the screen).
std::string items_keys(const std::string& title, const std::vector<Item>& items) {
  std::string keys = title + "{RET}";
  for (size_t k = 0; k < kMaxItems; ++k) {
    const Item item = k < items.size() ? items[k] : Item{};
    keys += item.name + "{RET}" + item.length + "{RET}";
  }
  return keys;
}

// Keys for the three fields of the index screen.
std::string index_keys(const std::string& primary, const std::string& cross1, const std::string& cross2) {
  return primary + "{RET}" + cross1 + "{RET}" + cross2 + "{RET}";
}

const std::string kYes = "Y{RET}";

// 354 free units of 1024 bytes: 346 left beside the library file.
constexpr int16_t kFreeUnits = 354;
constexpr int16_t kUnitSize = 1024;

// Items of total length 97: record length 100.
const std::vector<Item> kHundredByteItems = {
    {"Name", "20"}, {"Street", "30"}, {"City", "20"}, {"Code", "27"}};

class DefineFileTest : public ::testing::Test {
 protected:
  DefineFileTest() {
    auto keyed = std::make_unique<RecordingKeyedAccess>(system.resident().files);
    keyed_ = keyed.get();
    system.use_keyed_access(std::move(keyed));
    system.disk().set_free_space('C', kFreeUnits, kUnitSize);
  }

  // Types the whole definition of list `name` with the items given, a primary index on item 1 and no
  // cross indexes, reserving `records`.
  void type_new_list(const std::string& name, const std::vector<Item>& items = kHundredByteItems,
                     const std::string& indexes = index_keys("", "", ""), const std::string& records = "0") {
    system.type("DF{RET}" + name + "{RET}" + items_keys("Club", items) + kYes + indexes + kYes + records +
                "{RET}");
  }

  std::filesystem::path path(const std::string& file) const { return system.drive_c() / file; }
  bool exists(const std::string& file) const { return std::filesystem::exists(path(file)); }
  uintmax_t size(const std::string& file) const { return std::filesystem::file_size(path(file)); }
  std::vector<uint8_t> bytes(const std::string& file) const { return read_file_bytes(path(file)); }
  // Bytes `from` to `to` (counted from 1) of library record 1.
  std::vector<uint8_t> definition_bytes(const std::string& file, int from, int to) const {
    std::vector<uint8_t> all = bytes(file);
    return std::vector<uint8_t>(all.begin() + from - 1, all.begin() + to);
  }
  int16_t data_capacity(const std::string& file) const {
    std::vector<uint8_t> all = bytes(file);
    return static_cast<int16_t>(all[0] | (all[1] << 8));
  }
  bool cursor_at(int row, int column) const { return cursor_at(system.screen(), row, column); }
  static bool cursor_at(const VirtualScreen& screen, int row, int column) {
    return screen.cursor_row == row && screen.cursor_column == column;
  }
  static std::string row_of(const VirtualScreen& screen, int row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The first screen at which the system waited for a key with `text` on row `row`; null when none.
  const VirtualScreen* waited_with(int row, const std::string& text) {
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (row_of(screen, row) == text) return &screen;
    }
    return nullptr;
  }
  // The first screen at which the system waited for a key with the cursor at `row`, `column`.
  const VirtualScreen* waited_at(int row, int column) {
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (cursor_at(screen, row, column)) return &screen;
    }
    return nullptr;
  }
  // The screen of the fatal error, the last one the system waited at.
  const VirtualScreen& last_wait() { return system.terminal().screens_at_waits().back(); }

  SystemHarness system;
  RecordingKeyedAccess* keyed_ = nullptr;
};

TEST_F(DefineFileTest, AsksForTheFileNameBelowItsHeading) {
  system.type("DF{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(1), "  ROSTER DESK");
  EXPECT_EQ(system.row(2), "** Define File **");
  EXPECT_EQ(system.row(4), " File:");
  EXPECT_TRUE(cursor_at(4, 8));
}

TEST_F(DefineFileTest, ANewNameShowsTheItemsScreenForInput) {
  system.type("DF{RET}members{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "Title:");
  EXPECT_EQ(system.row(7), "    Item" + std::string(11, ' ') + "Length");
  EXPECT_EQ(system.row(8).substr(0, 3), " 1:");
  EXPECT_EQ(system.row(21).substr(0, 3), "14:");
  EXPECT_TRUE(cursor_at(5, 8)) << "the title is asked first";
  EXPECT_EQ(system.disk().free_space_drives(), std::vector<int16_t>{2}) << "drive C is drive number 2";
}

TEST_F(DefineFileTest, CreatesIndexDataAndLibraryFilesForTheLargestRecordCount) {
  system.type("DF{RET}MEMBERS{RET}" + items_keys("Club", kHundredByteItems) + kYes + index_keys("", "", "") +
              kYes + "2117{RET}");
  system.run_until_script_ends();
  const VirtualScreen* prompt =
      waited_with(24, "Reserve space for      0 records. (2117 will fill this disk)");
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(cursor_at(*prompt, 24, 19));
  ASSERT_EQ(keyed_->creations.size(), 1u);
  EXPECT_EQ(keyed_->creations[0].file_name, "MEMBERS.KY1");
  EXPECT_EQ(keyed_->creations[0].key_length, 20);
  EXPECT_EQ(keyed_->creations[0].last_block, 527);
  EXPECT_TRUE(exists("MEMBERS.KY1"));
  EXPECT_FALSE(exists("MEMBERS.KY2"));
  EXPECT_EQ(size("MEMBERS.DAT"), 2119u * 100);
  EXPECT_EQ(data_capacity("MEMBERS.DAT"), 2119);
  EXPECT_EQ(size("MEMBERS.QSB"), 8192u);
  EXPECT_EQ(definition_bytes("MEMBERS.QSB", 1, 4), (std::vector<uint8_t>{'C', 'l', 'u', 'b'}));
  EXPECT_EQ(definition_bytes("MEMBERS.QSB", 26, 42),
            (std::vector<uint8_t>{20, 30, 20, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));

  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.current_file, "MEMBERS");
  EXPECT_EQ(b.item_names[0], "Club");
  EXPECT_EQ(b.item_names[2], "Street");
  EXPECT_EQ(b.item_count, 4);
  EXPECT_EQ(b.record_length, 100);
  EXPECT_EQ(b.index_count, 1);
  EXPECT_EQ(b.capacity, 2119);
  EXPECT_EQ(b.longest_item_name, 6);
  EXPECT_TRUE(system.screen_shows("Enter selection:")) << "back at the main menu";
  EXPECT_TRUE(system.screen_shows("MEMBERS")) << "the new list is current";
}

TEST_F(DefineFileTest, ThreeIndexesShareTheDiskAndZeroRecordsReservesTheTwoFixedOnes) {
  const std::vector<Item> items = {{"Name", "20"}, {"City", "15"}, {"Zip", "5"}, {"Notes", "57"}};
  system.type("DF{RET}MEMBERS{RET}" + items_keys("Club", items) + kYes + index_keys("", "2", "3") + kYes +
              "0{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Reserve space for      0 records. (1462 will fill this disk)"), nullptr);
  // The index files are planned again for no records: 13 blocks, rounded up to 2 units of 8 blocks.
  ASSERT_EQ(keyed_->creations.size(), 3u);
  const int kKeyLengths[] = {20, 15, 5};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(keyed_->creations[j].file_name, "MEMBERS.KY" + std::to_string(j + 1));
    EXPECT_EQ(keyed_->creations[j].key_length, kKeyLengths[j]);
    EXPECT_EQ(keyed_->creations[j].last_block, 15);
  }
  EXPECT_EQ(size("MEMBERS.DAT"), 2u * 100);
  EXPECT_EQ(data_capacity("MEMBERS.DAT"), 2);
  EXPECT_EQ(system.block().index_count, 3);
  EXPECT_EQ(system.block().remaining_records(), 0);
  EXPECT_EQ(definition_bytes("MEMBERS.QSB", 40, 42), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DefineFileTest, AShortRecordIsRaisedToSixteenBytesBeforeTheCapacityIsWorkedOut) {
  system.type("DF{RET}SHORT{RET}" + items_keys("Club", {{"Name", "7"}}) + kYes + index_keys("", "", "") +
              kYes + "0{RET}");
  system.run_until_script_ends();
  const std::vector<int> keys = {7};
  const int offer = largest_fillable_record_count(346, kUnitSize, 16, keys).records;
  ASSERT_NE(offer, largest_fillable_record_count(346, kUnitSize, 10, keys).records);
  EXPECT_NE(waited_with(
                24, "Reserve space for      0 records. (" + std::to_string(offer) + " will fill this disk)"),
            nullptr);
  EXPECT_EQ(size("SHORT.DAT"), 2u * 16);
  EXPECT_EQ(system.block().record_length, 16);
}

// Definitions that the check rearranges: shown without input, then "Accept (Y/N)?".
struct Rearranged {
  const char* why;
  std::vector<Item> items;
  std::vector<std::string> rows;  // rows 8 to 21 as shown (the item columns 1 to 22)
  int item_count;
};

void PrintTo(const Rearranged& c, std::ostream* os) { *os << c.why; }

class RearrangedDefinitionTest : public DefineFileTest, public ::testing::WithParamInterface<Rearranged> {};

TEST_P(RearrangedDefinitionTest, IsShownReadOnlyAndAcceptanceIsAsked) {
  const Rearranged& c = GetParam();
  system.type("DF{RET}LIST{RET}" + items_keys("Club", c.items) + kYes + index_keys("", "", "") + kYes +
              "0{RET}");
  system.run_until_script_ends();
  const VirtualScreen* acceptance = waited_with(24, "Accept (Y/N)?");
  ASSERT_NE(acceptance, nullptr) << c.why;
  for (size_t k = 0; k < c.rows.size(); ++k) {
    EXPECT_EQ(acceptance->row_text(8 + k).substr(0, 22), c.rows[k]) << c.why << ", item " << k + 1;
  }
  EXPECT_TRUE(cursor_at(*acceptance, 24, 15)) << c.why;
  EXPECT_EQ(system.block().item_count, c.item_count) << c.why;
  EXPECT_EQ(definition_bytes("LIST.QSB", 26 + c.item_count, 26 + c.item_count), std::vector<uint8_t>{0});
}

INSTANTIATE_TEST_SUITE_P(Items, RearrangedDefinitionTest,
                         ::testing::Values(Rearranged{"lengths for items 1, 2 and 5: item 5 moves to item 3",
                                                      {{"Name", "10"}, {"City", "10"}, {}, {}, {"Zip", "5"}},
                                                      {" 1: Name            10", " 2: City            10",
                                                       " 3: Zip              5", " 4:                  0",
                                                       " 5:                  0"},
                                                      3},
                                           Rearranged{
                                               "a name for item 9 without a length is blanked",
                                               {{"Name", "10"}, {}, {}, {}, {}, {}, {}, {}, {"Lost", "0"}},
                                               {" 1: Name            10", " 2:                  0"},
                                               1}),
                         NameBy<&Rearranged::why>());

// Definitions that are refused: the fields are asked again, with a message on line 24 or without one.
struct Refused {
  const char* why;
  std::vector<Item> items;
  std::string line_24;
  int bells;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.why; }

class RefusedDefinitionTest : public DefineFileTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedDefinitionTest, AsksForTheFieldsAgain) {
  const Refused& c = GetParam();
  system.type("DF{RET}LIST{RET}" + items_keys("Club", c.items));
  system.run_until_script_ends();
  EXPECT_EQ(system.row(24), c.line_24) << c.why;
  EXPECT_TRUE(cursor_at(5, 8)) << c.why << "\n" << system.screen().dump();
  EXPECT_EQ(system.terminal().bells(), c.bells) << c.why;
  EXPECT_EQ(system.row(5).substr(0, 11), "Title: Club") << "the values stay as entered";
}

// Items of lengths adding up to `sum` (470 and a last item), with one-letter names: item 1 may be 65 long,
// the others 75.
std::vector<Item> items_adding_up_to(int sum) {
  const int last_length = sum - 50 - 12 * 35;
  std::vector<Item> items = {{"A", "50"}};
  for (char name = 'B'; name <= 'M'; ++name) items.push_back({std::string(1, name), "35"});
  items.push_back({"N", std::to_string(last_length)});
  return items;
}

const std::string kLongName = "ABCDEFGHIJKLMN";

INSTANTIATE_TEST_SUITE_P(Items, RefusedDefinitionTest,
                         ::testing::Values(Refused{"item lengths adding up to 510", items_adding_up_to(510),
                                                   "Total length is   1 characters too long!", 1},
                                           Refused{"item 1 longer than 76 - 14 - 10",
                                                   {{kLongName, "53"}},
                                                   "Item  1 can not exceed 52 characters in length",
                                                   1},
                                           Refused{"item 2 longer than 76 - 14",
                                                   {{"Name", "52"}, {kLongName, "63"}},
                                                   "Item  2 can not exceed 62 characters in length",
                                                   1},
                                           Refused{"no lengths at all", {{"Name", ""}}, "", 0},
                                           Refused{
                                               "item 1 without a name", {{"", "10"}, {"City", "10"}}, "", 0}),
                         NameBy<&Refused::why>());

TEST_F(DefineFileTest, LengthsAtTheirLimitsPass) {
  struct Case {
    const char* why;
    std::vector<Item> items;
  };
  const Case kCases[] = {
      {"item lengths adding up to 509", items_adding_up_to(509)},
      {"item 1 of 52 and item 2 of 62 beside a name of 14", {{"Name", "52"}, {kLongName, "62"}}},
  };
  for (const Case& c : kCases) {
    SystemHarness system;
    system.disk().set_free_space('C', kFreeUnits, kUnitSize);
    system.type("DF{RET}LIST{RET}" + items_keys("Club", c.items));
    system.run_until_script_ends();
    EXPECT_EQ(system.row(24), "Accept (Y/N)?") << c.why;
  }
}

TEST_F(DefineFileTest, NoAtTheAcceptanceReturnsToTheFieldsAsEntered) {
  system.type("DF{RET}LIST{RET}" + items_keys("Club", {{"Name", "10"}}) + "N{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(cursor_at(5, 8));
  EXPECT_EQ(system.screen().row_text(8).substr(0, 22), " 1: Name            10");
  EXPECT_TRUE(system.screen_shows("Length")) << "the labels stay";
}

TEST_F(DefineFileTest, EscapeAtTheItemsReturnsToTheNamePrompt) {
  system.type("DF{RET}LIST{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_TRUE(cursor_at(4, 8));
  EXPECT_EQ(system.row(5), "") << "a fresh title screen";
}

// Index specifications, as typed, and what follows.
struct IndexCase {
  const char* why;
  std::string primary, cross1, cross2;
  bool valid;
  std::string shown;  // the three numbers as the index screen shows them afterwards, rows 19 to 21
};

void PrintTo(const IndexCase& c, std::ostream* os) {
  *os << c.why << ": " << c.primary << " " << c.cross1 << " " << c.cross2;
}

class IndexSpecificationTest : public DefineFileTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexSpecificationTest, IsSqueezedAndChecked) {
  const IndexCase& c = GetParam();
  // Seven items; item 2 continues item 1 (a length without a name).
  const std::vector<Item> items = {{"Name", "10"},  {"", "5"},     {"City", "10"}, {"Zip", "5"},
                                   {"Phone", "10"}, {"Code", "2"}, {"Notes", "20"}};
  const std::string keys =
      "DF{RET}LIST{RET}" + items_keys("Club", items) + kYes + index_keys(c.primary, c.cross1, c.cross2);
  if (!c.valid) {
    system.type(keys + "{RET}");
    system.run_until_script_ends();
    EXPECT_NE(waited_with(24, std::string(26, ' ') + "Invalid index specification - Press RETURN"), nullptr)
        << c.why;
    EXPECT_EQ(system.row(24), "") << c.why;
    EXPECT_TRUE(cursor_at(19, 35)) << c.why << ": the index screen is asked again";
    std::string shown;
    for (int row = 19; row <= 21; ++row) shown += system.screen().row_text(row).substr(34, 2);
    EXPECT_EQ(shown, c.shown) << c.why;
    return;
  }
  system.type(keys + kYes + "0{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, std::string(34, ' ') + "Accept (Y/N)?"), nullptr) << c.why;
  EXPECT_EQ(definition_bytes("LIST.QSB", 40, 42),
            (std::vector<uint8_t>{static_cast<uint8_t>(std::stoi(c.shown.substr(0, 2))),
                                  static_cast<uint8_t>(std::stoi(c.shown.substr(2, 2))),
                                  static_cast<uint8_t>(std::stoi(c.shown.substr(4, 2)))}))
      << c.why;
  EXPECT_EQ(keyed_->creations.size(), static_cast<size_t>(system.block().index_count)) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexSpecificationTest,
    ::testing::Values(IndexCase{"only cross index 2: it becomes the primary", "0", "0", "7", true, " 7 0 0"},
                      IndexCase{"primary and cross index 2", "3", "0", "5", true, " 3 5 0"},
                      IndexCase{"three different items", "7", "3", "1", true, " 7 3 1"},
                      IndexCase{"the same item twice", "3", "3", "0", false, " 3 3 0"},
                      IndexCase{"the same item twice after squeezing", "0", "3", "3", false, " 3 3 0"},
                      IndexCase{"beyond the number of items", "8", "0", "0", false, " 8 0 0"},
                      IndexCase{"a continuation item", "1", "2", "0", false, " 1 2 0"},
                      IndexCase{"no index at all", "0", "0", "0", false, " 0 0 0"}),
    NameBy<&IndexCase::why>());

// 38 free units of 512 bytes (22 beside the library file) and records of 20 bytes with one index of key
// length 10: the largest record count is 100, its files taking 11 units and its kept journal 11.
class ReserveAnswerTest : public DefineFileTest {
 protected:
  ReserveAnswerTest() {
    system.disk().set_free_space('C', 38, 512);
    system.type("DF{RET}LIST{RET}" + items_keys("Club", {{"Name", "10"}, {"City", "7"}}) + kYes +
                index_keys("", "", "") + kYes);
  }
};

TEST_F(ReserveAnswerTest, OffersTheLargestRecordCount) {
  system.run_until_script_ends();
  EXPECT_EQ(system.row(24), "Reserve space for      0 records. (100 will fill this disk)");
}

TEST_F(ReserveAnswerTest, AnAnswerJustBelowTheMaximumIsRoundedToIt) {
  system.type("99.6{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(data_capacity("LIST.DAT"), 102);
  EXPECT_EQ(size("LIST.DAT"), 102u * 20);
  ASSERT_EQ(keyed_->creations.size(), 1u);
  EXPECT_EQ(keyed_->creations[0].last_block, 27);
}

TEST_F(ReserveAnswerTest, AnAnswerAboveTheMaximumIsRefusedWithTheBell) {
  system.type("100.4{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_TRUE(cursor_at(24, 19));
  EXPECT_EQ(system.screen().row_text(24).substr(18, 6), "     0") << "asked again with 0";
  EXPECT_FALSE(exists("LIST.DAT"));
  EXPECT_TRUE(keyed_->creations.empty());
}

TEST_F(ReserveAnswerTest, TheMaximumKeepsTheIndexAsPlanned) {
  system.type("100{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(data_capacity("LIST.DAT"), 102);
  ASSERT_EQ(keyed_->creations.size(), 1u);
  EXPECT_EQ(keyed_->creations[0].last_block, 27);
}

TEST_F(ReserveAnswerTest, AnAnswerBelowTheMaximumPlansTheIndexAgain) {
  system.type("50.4{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(data_capacity("LIST.DAT"), 52);
  ASSERT_EQ(keyed_->creations.size(), 1u);
  EXPECT_EQ(keyed_->creations[0].last_block, index_blocks(50, 10, 512) - 1);
  EXPECT_LT(keyed_->creations[0].last_block, 27);
}

TEST_F(ReserveAnswerTest, EscapeStepsBackToTheIndexAcceptanceAndTheItemsAcceptance) {
  system.type("{ESC}{ESC}");
  system.run_until_script_ends();
  const auto& waits = system.terminal().screens_at_waits();
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(row_of(waits[waits.size() - 2], 24), std::string(34, ' ') + "Accept (Y/N)?");
  EXPECT_EQ(system.row(24), "Accept (Y/N)?");
  EXPECT_TRUE(cursor_at(24, 15));
}

// Records of 16 bytes on a large disk: the bisection finds room for 32,766 records, one more than a data
// file can hold; the offer and the file stop at 32,765.
TEST_F(DefineFileTest, TheOfferNeverExceedsWhatADataFileHolds) {
  system.disk().set_free_space('C', 32000, 512);
  system.type("DF{RET}BIG{RET}" + items_keys("Club", {{"Name", "10"}}) + kYes + index_keys("", "", "") +
              kYes + "32765{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Reserve space for      0 records. (32765 will fill this disk)"), nullptr);
  ASSERT_TRUE(exists("BIG.DAT"));
  EXPECT_EQ(data_capacity("BIG.DAT"), 32767);
  EXPECT_EQ(size("BIG.DAT"), 32767u * 16);
  EXPECT_EQ(system.block().capacity, 32767);
}

// Reservations up to the largest on that disk: each count whole in its field, the list made with that
// room, and the menu's current-file line showing it.
struct LongReservation {
  const char* name;
  const char* typed;
  int records;
  const char* current_file_line;
};

// clang-format off
const LongReservation kLongReservations[] = {
    {"9,999 records", "9999", 9999,
     "         Current file: BIG               0 Records used  9999 Remaining"},
    {"10,000 records", "10000", 10000,
     "         Current file: BIG               0 Records used 10000 Remaining"},
    {"32,765 records, the most", "32765", 32765,
     "         Current file: BIG               0 Records used 32765 Remaining"},
};
// clang-format on

class LongReservationTest : public DefineFileTest, public ::testing::WithParamInterface<LongReservation> {};

TEST_P(LongReservationTest, MakesTheListWithThatRoom) {
  const LongReservation& c = GetParam();
  system.disk().set_free_space('C', 32000, 512);
  system.type("DF{RET}BIG{RET}" + items_keys("Club", {{"Name", "10"}}) + kYes + index_keys("", "", "") +
              kYes + c.typed + "{RET}");
  system.run_until_script_ends();
  // At the wait for RETURN: the answer as typed, in the six positions of the field.
  const VirtualScreen* asked = nullptr;
  for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
    if (screen.row_text(24).starts_with("Reserve space for")) asked = &screen;
  }
  ASSERT_NE(asked, nullptr);
  std::string field = c.typed;
  field.resize(6, ' ');
  EXPECT_EQ(asked->row_text(24).substr(0, 33), "Reserve space for " + field + " records.");
  EXPECT_EQ(data_capacity("BIG.DAT"), c.records + 2);
  EXPECT_EQ(row_of(system.screen(), 22), c.current_file_line);
}

INSTANTIATE_TEST_SUITE_P(Counts, LongReservationTest, ::testing::ValuesIn(kLongReservations),
                         [](const auto& info) { return test_name(info.param.name); });

TEST_F(DefineFileTest, TooLittleFreeSpaceAsksForTheNameAgain) {
  system.disk().set_free_space('C', 17, 1024);  // 9 units beside the library file
  system.type("DF{RET}LIST{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Not enough space on this disk to create a file - press RETURN"), nullptr);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(24), "");
  EXPECT_TRUE(cursor_at(4, 8));
  EXPECT_EQ(system.block().drive_check_result, -1);
}

TEST_F(DefineFileTest, NoRoomForOneRecordBesideTheIndexesIsTreatedAsTooLittleSpace) {
  // 11 units of 512 bytes beside the library file; three indexes of key length 23 take 12.
  system.disk().set_free_space('C', 27, 512);
  system.type("DF{RET}LIST{RET}" + items_keys("Club", {{"A", "23"}, {"B", "23"}, {"C", "23"}}) + kYes +
              index_keys("", "2", "3") + kYes + "{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Not enough space on this disk to create a file - press RETURN"), nullptr);
  EXPECT_TRUE(cursor_at(4, 8));
  EXPECT_EQ(system.row(5), "") << "a fresh title screen";
  EXPECT_TRUE(keyed_->creations.empty());
  EXPECT_FALSE(exists("LIST.DAT"));
  EXPECT_FALSE(exists("LIST.QSB"));
}

TEST_F(DefineFileTest, AFailingFreeSpaceQueryIsError150) {
  system.disk().set_free_space_status(15);
  system.type("DF{RET}LIST{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_TRUE(last_wait().row_text(23).starts_with("* * FATAL ERROR: 150")) << last_wait().dump();
  EXPECT_TRUE(last_wait().row_text(24).starts_with("* * LINE NUMBER:   5030")) << last_wait().dump();
}

// A disk that has filled up since its free space was asked: the list's journal, made first with its
// room, finds none; the full disk is told as at any save, before any other file is begun, and no file
// of the list is left.
TEST_F(DefineFileTest, NoRoomForTheListsJournalIsDiskFullBeforeAnyOtherFile) {
  system.files().limit_room(kUnitSize, 2);
  type_new_list("LIST");
  system.type("{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Disk full - press RETURN"), nullptr);
  EXPECT_TRUE(system.row(24).starts_with("Reserve space for      0 records.")) << "asked again";
  EXPECT_TRUE(keyed_->creations.empty()) << "no index file begun";
  for (const char* name : {"LIST.QSB", "LIST.DAT", "LIST.KY1", "LIST.JNL"})
    EXPECT_FALSE(exists(name)) << name;
}

TEST_F(DefineFileTest, AFailingIndexCreationIsRaisedWithItsStatus) {
  keyed_->fail_with = 107;  // 108, no room for the index, is a full disk: told, and the prompt again
  type_new_list("LIST");
  system.type("{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_TRUE(last_wait().row_text(23).starts_with("* * FATAL ERROR: 107")) << last_wait().dump();
  EXPECT_TRUE(last_wait().row_text(24).starts_with("* * LINE NUMBER:   5221")) << last_wait().dump();
  EXPECT_FALSE(exists("LIST.QSB")) << "the library file, written last, is missing";
}

// A list defined at the offered maximum on a drive of exactly the size it was offered for: every record
// it reserved goes in, with keys in random order on every index, on a drive that has no room for its
// index files to grow; emptied and filled again, it takes them all once more.
struct CapacityCase {
  const char* why;
  int16_t free_units;
  int16_t unit_size;
  std::vector<Item> items;
  std::string cross1, cross2;  // the cross index items; the primary index is item 1
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.why; }

// Filling the list FULL that a test has defined at the offer.
class ListFillingTest : public DefineFileTest {
 protected:
  // Every record of the list given new item values in a random order, each filed in every index, the
  // values kept in `values` by record number. Cities come from a short list, so that index holds many
  // equal keys. With `changes`, each addition is one change of the list under its journal there.
  void fill(DataFile& data, KeyedAccess& keyed, std::mt19937& random, FileSystem* changes = nullptr) {
    static const char* const kCities[] = {"LEEDS", "YORK", "BATH", "ELY", "WELLS", "DERBY", "RIPON"};
    const HandoverBlock& block = system.block();
    for (int i = 0; i < block.capacity - 2; ++i) {
      std::optional<ListChange> change;
      if (changes) change.emplace(*changes, "FULL");
      DataRecord& record = data.record();
      record.copies = 1;
      for (int item = 1; item <= block.item_count; ++item) {
        std::string value(static_cast<size_t>(block.item_lengths[item]), ' ');
        if (item == 2) {
          const std::string city = kCities[random() % std::size(kCities)];
          value.replace(0, std::min(city.size(), value.size()), city.substr(0, value.size()));
        } else {
          for (char& c : value) c = static_cast<char>('A' + random() % 26);
        }
        record.values[item] = value;
      }
      const int number = data.AllocateRecord();
      data.WriteRecord(number);
      values[number] = record.values;
      for (int16_t j = 1; j <= block.index_count; ++j) {
        int16_t status = -1;
        keyed.InsertKey(status, j, static_cast<int16_t>(number), key_of(j, record.values));
        ASSERT_EQ(status, 0) << "record " << i + 1 << " of " << block.capacity - 2 << ", index " << j;
      }
      if (change) change->commit();
    }
  }
  // The offer the reserve prompt shows.
  std::string offer_shown() {
    const std::string prompt = system.row(24);
    const size_t open = prompt.find('(');
    if (open == std::string::npos) return prompt;
    return prompt.substr(open + 1, prompt.find(' ', open) - open - 1);
  }

  // Every index holds exactly the entries of the records in `values`, and finds each of them.
  void expect_every_record_found(KeyedAccess& keyed) {
    const HandoverBlock& block = system.block();
    for (int16_t j = 1; j <= block.index_count; ++j) {
      std::multiset<std::pair<std::string, int16_t>> expected, held;
      for (const auto& [number, record] : values) expected.insert({key_of(j, record), number});
      int16_t status = -1, record = 0;
      keyed.RewindIndex(status, j);
      std::string key(static_cast<size_t>(key_length_of(block, j)), ' ');
      for (keyed.NextKey(status, j, record, key); status == 0; keyed.NextKey(status, j, record, key)) {
        held.insert({key, record});
      }
      EXPECT_EQ(status, 101) << "index " << j;
      EXPECT_EQ(held, expected) << "index " << j;
      for (const auto& [entry_key, entry_record] : expected) {
        std::string sought = entry_key;
        keyed.FindKey(status, j, record, sought);
        ASSERT_EQ(status, 0) << "index " << j << ": " << entry_key;
      }
    }
  }

  std::string key_of(int16_t j, const std::array<std::string, kMaxItems + 1>& record) {
    return record[system.block().index_item(j)].substr(0, key_length_of(system.block(), j));
  }
  static int key_length_of(const HandoverBlock& block, int j) {
    return std::min<int>(block.item_lengths[block.index_item(j)], kMaxKeyLength);
  }

  std::map<int, std::array<std::string, kMaxItems + 1>> values;
};

class OfferedCapacityTest : public ListFillingTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(OfferedCapacityTest, TheListTakesEveryRecordItReservedInAnyOrder) {
  const CapacityCase& c = GetParam();
  system.disk().set_free_space('C', c.free_units, c.unit_size);
  const std::string to_the_reserve_prompt =
      "DF{RET}FULL{RET}" + items_keys("Club", c.items) + kYes + index_keys("", c.cross1, c.cross2) + kYes;
  system.type(to_the_reserve_prompt);
  system.run_until_script_ends();
  // The offer, as the reserve prompt shows it, is the answer.
  const std::string offer = offer_shown();
  ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(offer[0]))) << offer;
  system.type(to_the_reserve_prompt + offer + "{RET}");
  system.run_until_script_ends();
  ASSERT_EQ(system.block().current_file, "FULL");
  const HandoverBlock& block = system.block();
  ASSERT_EQ(block.capacity, std::stoi(offer) + 2);
  ASSERT_GE(block.capacity - 2, 50) << "a list worth filling";

  // The files take no more units than the drive had free.
  const std::vector<std::string> kFiles = {"FULL.QSB", "FULL.DAT", "FULL.KY1",
                                           "FULL.KY2", "FULL.KY3", "FULL.JNL"};
  std::map<std::string, uintmax_t> sizes;
  uintmax_t units = 0;
  for (const std::string& file : kFiles) {
    if (!exists(file)) continue;
    sizes[file] = size(file);
    units += (sizes[file] + c.unit_size - 1) / c.unit_size;
  }
  EXPECT_LE(units, static_cast<uintmax_t>(c.free_units));
  // And the drive is full: an index file that tried to grow would find no room.
  for (int16_t j = 1; j <= block.index_count; ++j) {
    system.files().fail({.call = FaultyFileSystem::Call::kReserve,
                         .fault = FaultyFileSystem::Fault::kDiskFull,
                         .file = "FULL.KY" + std::to_string(j),
                         .persists = true});
  }

  BTreeKeyedAccess keyed(system.files());
  int16_t status = -1;
  keyed.InitKeyedAccess(status, 10);
  for (int16_t j = 1; j <= block.index_count; ++j) {
    keyed.OpenIndex(status, "FULL.KY" + std::to_string(j), j);
    ASSERT_EQ(status, 0);
  }
  DataFile data = OpenDataFile(system.files(), block);
  std::mt19937 random(static_cast<unsigned>(c.free_units));
  fill(data, keyed, random);
  if (HasFatalFailure()) return;
  EXPECT_EQ(data.header().used_count, block.capacity - 2);
  expect_every_record_found(keyed);

  // Emptied in random order, then filled again with new values.
  std::vector<int> numbers;
  for (const auto& [number, record] : values) numbers.push_back(number);
  std::shuffle(numbers.begin(), numbers.end(), random);
  for (int number : numbers) {
    for (int16_t j = 1; j <= block.index_count; ++j) {
      keyed.DeleteKey(status, j, static_cast<int16_t>(number), key_of(j, values[number]));
      ASSERT_EQ(status, 0) << "record " << number << ", index " << j;
    }
    data.ReleaseRecord(number);
  }
  values.clear();
  expect_every_record_found(keyed);
  fill(data, keyed, random);
  if (HasFatalFailure()) return;
  expect_every_record_found(keyed);

  for (int16_t j = 1; j <= block.index_count; ++j) {
    std::string problem;
    EXPECT_EQ(keyed.tree(j)->check(&problem), 0) << problem;
    keyed.CloseIndex(status, j);
  }
  EXPECT_EQ(system.files().failures(), 0) << "no index file asked for room to grow";
  for (const auto& [file, bytes] : sizes) EXPECT_EQ(size(file), bytes) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Drives, OfferedCapacityTest,
    ::testing::Values(
        CapacityCase{"three indexes on units of 1024 bytes",
                     90,
                     1024,
                     {{"Name", "20"}, {"City", "12"}, {"Zip", "5"}},
                     "2",
                     "3"},
        // The offer of 100 records puts the index just past one leaf.
        CapacityCase{"one index on units of 512 bytes", 38, 512, {{"Name", "10"}, {"City", "7"}}, "", ""},
        CapacityCase{"three indexes of the longest keys on units of 4096 bytes",
                     40,
                     4096,
                     {{"Name", "23"}, {"City", "23"}, {"Street", "23"}},
                     "2",
                     "3"}),
    NameBy<&CapacityCase::why>());

// A list defined at the offer on a small drive of units of 4096 bytes, real (a tmpfs, mounted as root)
// or the fake's (the failing file system holding the drive to its units): created, and once another
// file has filled the drive up, filled to its last record with each addition one change under the
// list's journal; then Update File deletes a record, adds one and changes a key. Nothing ends in the
// error trap, and the list checks clean.
enum class DriveKind { kFake, kTmpfs };
struct SmallDrive {
  const char* why;
  int16_t units;
  std::vector<Item> items;
  std::string cross1, cross2;  // the cross index items; the primary index is item 1
};

class SmallDriveTest : public ListFillingTest,
                       public ::testing::WithParamInterface<std::tuple<DriveKind, SmallDrive>> {
 protected:
  // Flushes take no room: the thousands of changes go through the host's cache. The setting the tests
  // were started with is given back afterwards.
  static void SetUpTestSuite() {
    const char* setting = std::getenv("ROSTER_SYNC");
    saved_sync_ = setting ? std::optional<std::string>(setting) : std::nullopt;
    ::setenv("ROSTER_SYNC", "off", 1);
  }
  static void TearDownTestSuite() {
    if (saved_sync_) {
      ::setenv("ROSTER_SYNC", saved_sync_->c_str(), 1);
    } else {
      ::unsetenv("ROSTER_SYNC");
    }
  }
  static inline std::optional<std::string> saved_sync_;

  // Runs Update File on FULL with `keys` after the look-up prompt (answered with the primary index).
  void update(const std::string& keys) {
    system.type("UF{RET}FULL{RET}" + std::string(system.block().index_count > 1 ? "{RET}" : "") + keys);
    system.run_until_script_ends();
  }
  bool fatal_error_shown() {
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (screen.row_text(23).starts_with("* * FATAL ERROR:")) return true;
    }
    return false;
  }
  static std::string padded(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
  }
};

TEST_P(SmallDriveTest, TheOfferIsCreatedFilledAndChangedWhenTheDriveIsFull) {
  const auto& [kind, drive] = GetParam();
  constexpr int16_t kUnit = 4096;
  std::optional<TmpfsDrive> tmpfs;
  if (kind == DriveKind::kTmpfs) {
    tmpfs.emplace(system.drive_c(), static_cast<uint64_t>(drive.units) * kUnit);
    if (!tmpfs->mounted()) GTEST_SKIP() << tmpfs->refusal();
    system.disk().forget_free_space('C');  // the host tells the tmpfs's own free space
  } else {
    system.disk().set_free_space('C', drive.units, kUnit);
    system.files().limit_room(kUnit, static_cast<uint64_t>(drive.units));
  }
  const std::string to_the_reserve_prompt = "DF{RET}FULL{RET}" + items_keys("Club", drive.items) + kYes +
                                            index_keys("", drive.cross1, drive.cross2) + kYes;
  system.type(to_the_reserve_prompt);
  system.run_until_script_ends();
  const std::string offer = offer_shown();
  ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(offer[0]))) << offer;
  system.type(to_the_reserve_prompt + offer + "{RET}");
  system.run_until_script_ends();
  ASSERT_FALSE(fatal_error_shown()) << system.screen().dump();
  ASSERT_EQ(system.block().capacity, std::stoi(offer) + 2);
  ASSERT_GE(system.block().capacity - 2, 500) << "a list worth filling";
  // Another file takes what the list left free: every change from here on has only the room the list
  // holds.
  if (tmpfs) {
    tmpfs->fill_up("OTHER.TXT");
    ASSERT_LT(tmpfs->free_bytes(), static_cast<uint64_t>(kUnit));
  } else {
    system.files().limit_room(kUnit, FaultyFileSystem::units_used(system.drive_c(), kUnit));
  }

  {
    JournaledFileSystem journaled(system.files());
    BTreeKeyedAccess keyed(journaled);
    int16_t status = -1;
    keyed.InitKeyedAccess(status, 10);
    for (int16_t j = 1; j <= system.block().index_count; ++j) {
      keyed.OpenIndex(status, "FULL.KY" + std::to_string(j), j);
      ASSERT_EQ(status, 0);
    }
    DataFile data = OpenDataFile(journaled, system.block());
    std::mt19937 random(static_cast<unsigned>(drive.units));
    try {
      fill(data, keyed, random, &journaled);
    } catch (const RaisedError& error) {
      FAIL() << "record " << values.size() + 1 << " of " << offer << ": " << error.what();
    }
    if (HasFatalFailure()) return;
    expect_every_record_found(keyed);
    for (int16_t j = 1; j <= system.block().index_count; ++j) keyed.CloseIndex(status, j);
  }

  const int name_length = std::stoi(drive.items[0].length);
  const std::string gone = values.begin()->second[1];
  update(gone + "{RET}D{RET}Y{RET}");
  ASSERT_FALSE(fatal_error_shown()) << "the deletion: " << system.screen().dump();
  update("ZED{RET}Y{RET}{RET}{RET}AYR{RET}{RET}Y{RET}");
  ASSERT_FALSE(fatal_error_shown()) << "the addition: " << system.screen().dump();
  update("ZED{RET}N{RET}ZOE{RET}{RET}{RET}{RET}{RET}");
  ASSERT_FALSE(fatal_error_shown()) << "the change: " << system.screen().dump();

  JournaledFileSystem journaled(system.files());
  BTreeKeyedAccess keyed(journaled);
  int16_t status = -1, record = 0;
  keyed.InitKeyedAccess(status, 10);
  keyed.OpenIndex(status, "FULL.KY1", 1);
  std::string key = padded("ZOE", static_cast<size_t>(name_length));
  keyed.FindKey(status, 1, record, key);
  EXPECT_EQ(status, 0) << "the record added and changed";
  key = gone;
  keyed.FindKey(status, 1, record, key);
  EXPECT_NE(status, 0) << "the record deleted";
  keyed.CloseIndex(status, 1);
  EXPECT_EQ(OpenDataFile(journaled, system.block()).header().used_count, system.block().capacity - 2);
  EXPECT_TRUE(check_list(journaled, "FULL").faults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drives, SmallDriveTest,
    ::testing::Combine(
        ::testing::Values(DriveKind::kFake, DriveKind::kTmpfs),
        ::testing::Values(
            SmallDrive{"sixty units one index", 60, {{"Name", "20"}, {"City", "15"}, {"Zip", "5"}}, "", ""},
            SmallDrive{
                "forty units three indexes", 40, {{"Name", "20"}, {"City", "15"}, {"Zip", "5"}}, "2", "3"},
            SmallDrive{"fifty units two indexes of long keys and short records",
                       50,
                       {{"Name", "23"}, {"City", "9"}, {"Zip", "23"}},
                       "3",
                       ""})),
    [](const ::testing::TestParamInfo<std::tuple<DriveKind, SmallDrive>>& info) {
      std::string name = std::get<0>(info.param) == DriveKind::kTmpfs ? "tmpfs_" : "fake_";
      for (const char* c = std::get<1>(info.param).why; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

// A full disk, a device error or a short write at any write of the new list's files: the error trap
// shows a device error, the message row a full disk (a short write is one), and no file of the list is
// left (neither an index file without its list nor the journal).
TEST(DefineFileFailureTest, AFailedWriteAnywhereInTheCreationLeavesNoFileOfTheList) {
  using Fault = FaultyFileSystem::Fault;
  const Fault kFaults[] = {Fault::kDiskFull, Fault::kDeviceError, Fault::kShortWrite};
  for (const Fault fault : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at write " + std::to_string(n));
      ASSERT_LT(n, 200);
      SystemHarness system;
      system.disk().set_free_space('C', kFreeUnits, kUnitSize);
      system.files().fail({.call = FaultyFileSystem::Call::kWrite, .nth = n, .fault = fault});
      system.type("DF{RET}LIST{RET}" + items_keys("Club", kHundredByteItems) + kYes + index_keys("", "", "") +
                  kYes + "0{RET}");
      system.run_until_script_ends();
      if (system.files().failures() == 0) break;
      const VirtualScreen& last = system.terminal().screens_at_waits().back();
      if (fault == Fault::kDeviceError) {
        EXPECT_TRUE(last.row_text(23).starts_with("* * FATAL ERROR:")) << last.dump();
      } else {
        EXPECT_TRUE(last.row_text(24).starts_with("Disk full - press RETURN")) << last.dump();
      }
      for (const char* name : {"LIST.QSB", "LIST.DAT", "LIST.KY1", "LIST.JNL"}) {
        EXPECT_FALSE(std::filesystem::exists(system.drive_c() / name)) << name;
      }
    }
  }
}

// An existing list: its definition and indexes shown, and the menu of actions on it.
class ExistingFileTest : public DefineFileTest {
 protected:
  ExistingFileTest() {
    type_new_list("OLD");
    system.type("DF{RET}OLD{RET}");
  }
  const std::vector<std::string> kFiles = {"QSB", "DAT", "KY1", "KY2", "KY3"};
};

TEST_F(ExistingFileTest, ShowsTheDefinitionReadOnlyAndTheMenu) {
  system.run_until_script_ends();
  EXPECT_EQ(system.screen().row_text(5).substr(0, 11), "Title: Club");
  EXPECT_EQ(system.screen().row_text(9).substr(0, 22), " 2: Street          30");
  EXPECT_EQ(system.screen().row_text(19).substr(34, 2), " 1");
  EXPECT_TRUE(system.screen_shows("* File Already Defined *"));
  EXPECT_TRUE(cursor_at(15, 45));
  EXPECT_EQ(system.screen().row_text(15).substr(44, 1), "4");
  EXPECT_TRUE(system.block().current_file.empty()) << "forgotten while the command runs";
}

TEST_F(ExistingFileTest, RenameMovesEveryFileThatExists) {
  system.type("1{RET}NEW{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.screen().row_text(4).substr(0, 10), " File: NEW");
  EXPECT_TRUE(cursor_at(15, 45)) << "the menu again";
  for (const char* extension : {"QSB", "DAT", "KY1"}) {
    EXPECT_FALSE(exists(std::string("OLD.") + extension)) << extension;
    EXPECT_TRUE(exists(std::string("NEW.") + extension)) << extension;
  }
  EXPECT_FALSE(exists("NEW.KY2"));
  EXPECT_EQ(system.terminal().bells(), 0) << "missing index files are skipped silently";
}

TEST_F(ExistingFileTest, AfterARenameTheActionsApplyToTheNewName) {
  system.type("1{RET}NEW{RET}2{RET}Y{RET}");
  system.run_until_script_ends();
  for (const std::string& extension : kFiles) EXPECT_FALSE(exists("NEW." + extension)) << extension;
}

TEST_F(ExistingFileTest, DeleteAsksFirstAndLeavesNoListCurrent) {
  system.type("2{RET}{RET}2{RET}Y{RET}");  // No is offered first
  system.run_until_script_ends();
  for (const std::string& extension : kFiles) EXPECT_FALSE(exists("OLD." + extension)) << extension;
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.screen_shows("Enter selection:"));
  EXPECT_EQ(system.row(22), "") << "no current-file line";
}

TEST_F(DefineFileTest, DeletingAnotherListAlsoLeavesNoListCurrent) {
  type_new_list("OTHER");
  type_new_list("CURRENT");
  system.type("DF{RET}OTHER{RET}2{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_FALSE(exists("OTHER.QSB"));
  EXPECT_TRUE(exists("CURRENT.QSB"));
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.block().item_names[0].empty());
}

TEST_F(ExistingFileTest, RenamingTheCurrentListLeavesNoListCurrentAfterReturning) {
  system.type("1{RET}NEW{RET}4{RET}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.block().item_names[0].empty());
}

TEST_F(ExistingFileTest, ReturningRestoresTheListCurrentBefore) {
  system.type("4{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().current_file, "OLD");
  EXPECT_EQ(system.block().item_names[0], "Club");
  EXPECT_EQ(system.block().record_length, 100);
  EXPECT_EQ(system.block().capacity, 2);
  EXPECT_TRUE(system.screen_shows("Enter selection:"));
}

TEST_F(ExistingFileTest, ChoiceFiveSoundsTheBell) {
  system.type("5{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_TRUE(cursor_at(15, 45));
  EXPECT_EQ(system.screen().row_text(15).substr(44, 1), "4");
}

TEST_F(ExistingFileTest, RenameToAnotherDriveIsRefused) {
  const std::filesystem::path drive_b = system.drive_c() / "drive_b";
  std::filesystem::create_directories(drive_b);
  system.drives().map('B', drive_b);
  system.type("1{RET}B:NEW{RET}{RET}C:NEW{RET}");  // then the same drive, named
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Invalid drive or file name - Press RETURN"), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(drive_b));
  EXPECT_TRUE(exists("NEW.QSB"));
  EXPECT_FALSE(exists("OLD.QSB"));
}

TEST_F(ExistingFileTest, ANewNameThatExistsIsRefused) {
  std::ofstream(path("TAKEN.QSB")) << "x";
  system.type("1{RET}TAKEN{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, std::string(29, ' ') + "File already exists - press RETURN"), nullptr);
  EXPECT_EQ(system.row(24), "");
  EXPECT_TRUE(cursor_at(15, 49));
  EXPECT_TRUE(exists("OLD.QSB"));
}

TEST_F(ExistingFileTest, ARenameThatWouldSplitTheListStopsBeforeMovingAnything) {
  system.run_until_script_ends();         // the list OLD is defined
  std::ofstream(path("NEW.DAT")) << "x";  // a data file without its library file
  // From here the journal holds every change to a file: a rename that moved anything would be in it.
  system.files().start_journal();
  system.type("DF{RET}OLD{RET}1{RET}NEW{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_TRUE(system.files().journal().empty());
  EXPECT_TRUE(exists("OLD.QSB"));
  EXPECT_TRUE(exists("OLD.DAT"));
  EXPECT_FALSE(exists("NEW.QSB"));
}

TEST_F(ExistingFileTest, DefineNewFileStartsFromTheStoredDescription) {
  // Item 4 loses its length; everything else is kept as stored.
  system.type("3{RET}COPY{RET}" + items_keys("", {{"", ""}, {"", ""}, {"", ""}, {"", "0"}}) + kYes +
              "{RET}{RET}{RET}" + kYes + "0{RET}");
  system.run_until_script_ends();
  const VirtualScreen* items = waited_with(4, " File: COPY");
  ASSERT_NE(items, nullptr);
  EXPECT_TRUE(cursor_at(*items, 5, 8)) << "the items are asked for input";
  EXPECT_EQ(items->row_text(9).substr(0, 22), " 2: Street          30");
  const VirtualScreen* index_screen = waited_at(19, 35);
  ASSERT_NE(index_screen, nullptr);
  EXPECT_EQ(index_screen->row_text(19).substr(34, 2), " 1") << "the stored index as starting value";
  EXPECT_EQ(system.block().current_file, "COPY");
  EXPECT_EQ(system.block().item_count, 3);
  EXPECT_EQ(definition_bytes("COPY.QSB", 26, 30), (std::vector<uint8_t>{20, 30, 20, 0, 0}));
  EXPECT_EQ(definition_bytes("OLD.QSB", 26, 30), (std::vector<uint8_t>{20, 30, 20, 27, 0})) << "untouched";
}

TEST_F(ExistingFileTest, DefineNewFileWithTooLittleSpaceReturnsToTheMenu) {
  // Drive B is nearly full: 9 units beside the library file.
  const std::filesystem::path drive_b = system.drive_c() / "drive_b";
  std::filesystem::create_directories(drive_b);
  system.drives().map('B', drive_b);
  system.disk().set_free_space('B', 17, 1024);
  system.type("3{RET}B:COPY{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_NE(waited_with(24, "Not enough space on this disk to create a file - press RETURN"), nullptr);
  EXPECT_TRUE(cursor_at(15, 45)) << system.screen().dump();
  EXPECT_EQ(system.disk().free_space_drives().back(), 1) << "the new name's drive is asked about";
}

// Leaving the command at the name prompt brings back the list that was current when it started.
TEST_F(DefineFileTest, EscapeAtTheNamePromptRestoresTheCurrentList) {
  type_new_list("OLD");
  system.type("DF{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.block().current_file, "OLD");
  EXPECT_EQ(system.block().item_count, 4);
}

// The check of a new definition fills the block with that definition's items; leaving brings back those
// of the list current before.
TEST_F(DefineFileTest, LeavingAfterANewDefinitionWasCheckedRestoresTheListCurrentBefore) {
  type_new_list("OLD");
  system.type("DF{RET}NEW{RET}" + items_keys("Other", {{"Only", "10"}}) + kYes + "{ESC}{ESC}{ESC}");
  system.run_until_script_ends();
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.current_file, "OLD");
  EXPECT_EQ(b.item_names[0], "Club");
  EXPECT_EQ(b.item_names[1], "Name");
  EXPECT_EQ(b.item_names[4], "Code");
  EXPECT_EQ(b.item_count, 4);
  EXPECT_EQ(b.record_length, 100);
  EXPECT_EQ(b.longest_item_name, 6);
  EXPECT_EQ(b.index_count, 1);
  EXPECT_FALSE(exists("NEW.QSB"));
}

TEST_F(DefineFileTest, EscapeAtTheNamePromptWithNoListLeavesNone) {
  system.type("DF{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.screen_shows("Enter selection:"));
}

TEST_F(DefineFileTest, ARestoredListWhoseDataFileHasGoneIsError133) {
  type_new_list("OLD");
  system.type("DF{RET}");
  system.run_until_script_ends();
  std::filesystem::remove(path("OLD.DAT"));
  system.type("{ESC}{RET}");
  system.run_from(program_name::kDefineFile);
  const VirtualScreen& last = system.terminal().screens_at_waits().back();
  EXPECT_TRUE(last.row_text(23).starts_with("* * FATAL ERROR: 133")) << last.dump();
  EXPECT_TRUE(last.row_text(24).starts_with("* * LINE NUMBER:   5420")) << last.dump();
}

// A name that another process has in use: it has the list current, or defines a new list of that name.
// The other process is a child holding the name's lock. The list CUR is current before the command; OLD
// is an existing list.
class NameInUseTest : public DefineFileTest {
 protected:
  NameInUseTest() {
    for (const char* name : {"CUR", "OLD"}) {
      ListSpec spec;
      spec.name = name;
      TestList(system.files(), spec).create();
    }
    // From here the journal holds every change to a file.
    system.files().start_journal();
    writes_before_ = system.files().calls(FaultyFileSystem::Call::kWrite);
  }
  bool refused_at(const std::string& keys) {
    const std::string message = "List in use by another user - press RETURN";
    system.type("SF{RET}CUR{RET}DF{RET}" + keys + "{RET}");
    system.run_until_script_ends();
    const VirtualScreen* shown = waited_with(24, message);
    EXPECT_NE(shown, nullptr);
    if (shown == nullptr) return false;
    EXPECT_TRUE(cursor_at(*shown, 24, 44));
    EXPECT_TRUE(shown->at(24, 1).high);
    EXPECT_EQ(system.terminal().bells(), 1);
    EXPECT_EQ(system.row(24), "") << "erased once acknowledged";
    EXPECT_TRUE(system.files().journal().empty()) << "no file changed";
    EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite), writes_before_);
    return true;
  }
  int writes_before_ = 0;
};

TEST_F(NameInUseTest, AnExistingListIsRefusedBeforeItsDefinitionIsRead) {
  LockingChild other(system.files(), "OLD");
  const int opens_before = system.files().calls(FaultyFileSystem::Call::kOpen, "OLD.QSB");
  ASSERT_TRUE(refused_at("OLD{RET}"));
  EXPECT_TRUE(cursor_at(4, 8)) << "the name is asked again";
  EXPECT_EQ(system.row(5), "") << "no definition shown";
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kOpen, "OLD.QSB"), opens_before);
  EXPECT_EQ(system.block().current_file, "CUR") << "the current list is not forgotten";
}

TEST_F(NameInUseTest, ANewListBeingDefinedElsewhereIsRefusedBeforeTheFreeSpaceCheck) {
  LockingChild other(system.files(), "NEW");
  ASSERT_TRUE(refused_at("NEW{RET}"));
  EXPECT_TRUE(cursor_at(4, 8));
  EXPECT_TRUE(system.disk().free_space_drives().empty());
}

// The new-name prompt of choices 1 (rename) and 3 (a new list from the description): a new name in use
// elsewhere is refused and asked again.
class NewNameInUseTest : public NameInUseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NewNameInUseTest, IsRefusedAndAskedAgain) {
  LockingChild other(system.files(), "NEW");
  ASSERT_TRUE(refused_at(std::string("OLD{RET}") + GetParam() + "{RET}NEW{RET}"));
  EXPECT_TRUE(cursor_at(15, 49));
  EXPECT_EQ(system.screen().row_text(4).substr(0, 10), " File: OLD");
  EXPECT_TRUE(exists("OLD.QSB"));
  EXPECT_FALSE(exists("NEW.QSB"));
}

INSTANTIATE_TEST_SUITE_P(Choices, NewNameInUseTest, ::testing::Values("1", "3"));

TEST_F(NameInUseTest, TheNameIsFreeOnceTheOtherProcessIsKilled) {
  LockingChild other(system.files(), "OLD");
  system.type("SF{RET}CUR{RET}DF{RET}OLD{RET}");
  system.terminal().at_script_end([&] {
    EXPECT_TRUE(other.kill());
    system.type("{RET}OLD{RET}");
  });
  system.run_until_script_ends();
  EXPECT_TRUE(system.screen_shows("* File Already Defined *"));
}

TEST_F(NameInUseTest, AListCurrentWithoutItsLockIsNotMadeCurrentAgainWhenAnotherHasIt) {
  // The block names CUR as current, but this run never took its lock (it was handed over so), and
  // another process has it: leaving Define File forgets it instead of making it current.
  system.type("SF{RET}CUR{RET}DF{RET}");
  system.run_until_script_ends();  // the run, and its locks, end at the name prompt
  ASSERT_EQ(system.block().current_file, "CUR");
  LockingChild other(system.files(), "CUR");
  ASSERT_TRUE(other.holds());
  system.type("{ESC}{RET}");
  system.run_from(program_name::kDefineFile, true);
  EXPECT_NE(waited_with(24, "List in use by another user - press RETURN"), nullptr);
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.block().item_names[0].empty());
  EXPECT_TRUE(system.screen_shows("Enter selection:"));
}

// A full disk can always be made less full: on a drive with no unit free, with the list's kept journal
// (a list made now) or without one (a list made by an older Roster Desk), Define File deletes the list,
// every file of it gone, and renames it, or says "Disk full - press RETURN" with every file as it was.
// Neither ends in the error trap.
struct FullDriveCase {
  const char* what;
  bool kept_journal;
  std::string keys;  // after the list's name
  bool deletes;
  bool disk_full_told;  // a rename with no room for its journal
};

void PrintTo(const FullDriveCase& c, std::ostream* os) { *os << c.what; }

class FullDriveDefineTest : public DefineFileTest, public ::testing::WithParamInterface<FullDriveCase> {};

TEST_P(FullDriveDefineTest, DeletesOrRenamesTheListOrTellsTheFullDisk) {
  const FullDriveCase& c = GetParam();
  type_new_list("OLD");
  system.run_until_script_ends();
  if (!c.kept_journal) std::filesystem::remove(path("OLD.JNL"));
  const std::vector<std::string> extensions = {"QSB", "DAT", "KY1", "JNL"};
  std::map<std::string, std::optional<std::vector<uint8_t>>> before;
  for (const std::string& extension : extensions)
    before[extension] = exists("OLD." + extension) ? std::optional(bytes("OLD." + extension)) : std::nullopt;
  constexpr uint64_t kUnit = 512;
  system.files().limit_room(kUnit, FaultyFileSystem::units_used(system.drive_c(), kUnit));
  system.type("DF{RET}OLD{RET}" + c.keys);
  system.run_until_script_ends();
  bool disk_full_told = false;
  for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
    EXPECT_FALSE(screen.row_text(23).starts_with("* * FATAL ERROR:")) << screen.dump();
    if (screen.dump().find("Disk full - press RETURN") != std::string::npos) disk_full_told = true;
  }
  for (const std::string& extension : extensions) {
    if (c.deletes) {
      EXPECT_FALSE(exists("OLD." + extension)) << extension;
    } else if (disk_full_told) {
      EXPECT_EQ(exists("OLD." + extension) ? std::optional(bytes("OLD." + extension)) : std::nullopt,
                before[extension])
          << extension << ": as it was";
      EXPECT_FALSE(exists("NEW." + extension)) << extension;
    } else {
      EXPECT_FALSE(exists("OLD." + extension)) << extension;
      if (extension != "JNL") EXPECT_EQ(bytes("NEW." + extension), *before[extension]) << extension;
    }
  }
  EXPECT_EQ(disk_full_told, c.disk_full_told);
}

INSTANTIATE_TEST_SUITE_P(Lists, FullDriveDefineTest,
                         ::testing::Values(FullDriveCase{"a deletion, the list keeping its journal", true,
                                                         "2{RET}{RET}2{RET}Y{RET}", true, false},
                                           FullDriveCase{"a deletion of an older list without one", false,
                                                         "2{RET}{RET}2{RET}Y{RET}", true, false},
                                           FullDriveCase{"a rename, the list keeping its journal", true,
                                                         "1{RET}NEW{RET}4{RET}", false, false},
                                           FullDriveCase{"a rename of an older list without one", false,
                                                         "1{RET}NEW{RET}{RET}4{RET}", false, true}),
                         NameBy<&FullDriveCase::what>());

}  // namespace
}  // namespace rd
