#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// RETURN through every field of a record screen of three items (item 1, copies, items 2 and 3).
constexpr const char* kThroughRecord = "{RET}{RET}{RET}{RET}";

// Members filed under last name (index 1) and city (index 2): Smith is record 3, Brown 4, Young 5.
class RecordEntryTest : public ::testing::Test {
 protected:
  TestList& make_list(ListSpec spec = two_indexes(), bool with_members = true) {
    list_.emplace(system.files(), spec);
    list_->create();
    if (with_members) {
      list_->add({"Smith", "Ann", "Leeds"});
      list_->add({"Brown", "Bob", "York"});
      list_->add({"Young", "Cat", "Bath"});
    }
    return *list_;
  }
  static ListSpec two_indexes() {
    ListSpec spec;
    spec.index_items = {1, 3, 0};
    return spec;
  }
  // Update File up to the key prompt: with more than one index, the look-up prompt is answered first.
  std::string to_key_prompt() {
    return std::string("UF{RET}MEMBERS{RET}") + (list_->block().index_count > 1 ? "{RET}" : "");
  }
  void run(const std::string& keys) {
    system.type(to_key_prompt() + keys);
    system.run_until_script_ends();
  }
  std::vector<uint8_t> bytes(const std::string& name) { return read_file_bytes(system.drive_c() / name); }
  // Writes to the file `name` so far.
  int writes(const std::string& name) { return system.files().calls(FaultyFileSystem::Call::kWrite, name); }
  std::vector<IndexEntryRead> entries(int16_t j, std::vector<std::pair<std::string, int16_t>> keys) {
    std::vector<IndexEntryRead> out;
    for (auto& [value, record] : keys) out.push_back({list_->key(j, value), record});
    return out;
  }
  const VirtualScreen& fatal_screen() {
    const auto& waits = system.terminal().screens_at_waits();
    return waits.back();
  }

  SystemHarness system;
  std::optional<TestList> list_;
};

TEST_F(RecordEntryTest, ANewRecordStartsFromTheAssumedValuesWithTheTypedKey) {
  TestList& list = make_list();
  list.set_assumed_values({"Nobody", "Jo", "Leeds"}, 3);
  run(std::string("Zed{RET}Y{RET}") + kThroughRecord + "Y{RET}");
  EXPECT_EQ(system.row(5), "Last name:") << "accepted: the key prompt";
  const DataRecord added = list.record(6);
  EXPECT_EQ(added.link, -1);
  EXPECT_EQ(added.copies, 3);
  EXPECT_EQ(list.values(6), (std::vector<std::string>{"Zed", "Jo", "Leeds"}));
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 6, 0, 4}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Brown", 4}, {"Smith", 3}, {"Young", 5}, {"Zed", 6}}));
  EXPECT_EQ(list.entries(2), entries(2, {{"Bath", 5}, {"Leeds", 3}, {"Leeds", 6}, {"York", 4}}));
}

TEST_F(RecordEntryTest, TheNewRecordScreenHasLabelsAndTheTypedKey) {
  make_list();
  run("Zed{RET}Y{RET}");
  EXPECT_EQ(system.row(5), "Last name: Zed");
  EXPECT_EQ(system.row(8), "Last name.: Zed" + std::string(54, ' ') + "1");
  EXPECT_EQ(system.screen().cursor_row, 8);
  EXPECT_EQ(system.screen().cursor_column, 13);
}

// Where an addition is left with ESC: each place writes nothing and goes back to the key prompt.
class EscapedAdditionTest : public RecordEntryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EscapedAdditionTest, WritesNothing) {
  TestList& list = make_list();
  const auto data_before = bytes("MEMBERS.DAT");
  const auto index_before = bytes("MEMBERS.KY1");
  const int data_writes = writes("MEMBERS.DAT"), index_writes = writes("MEMBERS.KY1") + writes("MEMBERS.KY2");
  run(std::string("Zed{RET}Y{RET}") + GetParam());
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(writes("MEMBERS.DAT"), data_writes);
  EXPECT_EQ(writes("MEMBERS.KY1") + writes("MEMBERS.KY2"), index_writes);
  EXPECT_EQ(bytes("MEMBERS.DAT"), data_before);
  EXPECT_EQ(bytes("MEMBERS.KY1"), index_before);
  EXPECT_EQ(list.header()[3], 3);
}

INSTANTIATE_TEST_SUITE_P(Places, EscapedAdditionTest,
                         ::testing::Values("Changed{ESC}",                              // while editing
                                           "{RET}{RET}{RET}{RET}{ESC}",                 // at "Accept (Y/N)?"
                                           "{RET}{RET}{RET}{RET}N{RET}Changed{ESC}"));  // editing again

TEST_F(RecordEntryTest, AnswerNoToAcceptEditsTheNewRecordAgain) {
  TestList& list = make_list();
  run(std::string("Zed{RET}Y{RET}") + kThroughRecord + "N{RET}{RET}{RET}Kim{RET}{RET}Y{RET}");
  EXPECT_EQ(list.values(6), (std::vector<std::string>{"Zed", "Kim", ""}));
}

// Room left for additions: capacity - used_count of 3 allows one more; 2 is full.
struct RoomCase {
  int reserved;
  int members;
  bool full;
};

class RoomTest : public RecordEntryTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomTest, AddsOrSaysTheFileIsFull) {
  ListSpec spec = two_indexes();
  spec.reserved = GetParam().reserved;
  TestList& list = make_list(spec, false);
  for (int i = 0; i < GetParam().members; ++i) list.add({"M" + std::to_string(i), "", "X"});
  run("Zed{RET}Y{RET}");
  if (GetParam().full) {
    EXPECT_EQ(system.row(7), "");
    EXPECT_EQ(system.row(8), "** File is full - To continue addition you can:");
    EXPECT_EQ(system.row(10), std::string(9, ' ') + "- Delete unused records");
    EXPECT_EQ(system.row(11), std::string(9, ' ') + "- Create a larger file and copy this data into it");
    EXPECT_TRUE(system.screen().at(8, 4).high);
    EXPECT_FALSE(system.screen().at(8, 17).high);
    EXPECT_EQ(system.row(24), "Press RETURN to continue or ESC to stop:");
    EXPECT_EQ(system.terminal().bells(), 1);
  } else {
    EXPECT_EQ(system.row(8), "Last name.: Zed" + std::string(54, ' ') + "1");
  }
}

INSTANTIATE_TEST_SUITE_P(Room, RoomTest,
                         ::testing::Values(RoomCase{1, 0, false},   // capacity 3, used 0
                                           RoomCase{1, 1, true},    // capacity 3, used 1
                                           RoomCase{3, 2, false},   // capacity 5, used 2
                                           RoomCase{3, 3, true},    // capacity 5, used 3
                                           RoomCase{0, 0, true}));  // capacity 2: no room at all

TEST_F(RecordEntryTest, TheFileIsFullMessageGoesOnToTheKeyPromptOrLeavesWithEscape) {
  ListSpec spec = two_indexes();
  spec.reserved = 0;
  make_list(spec, false);
  run("Zed{RET}Y{RET}{RET}");
  EXPECT_EQ(system.row(5), "Last name:");
  system.type(to_key_prompt() + "Zed{RET}Y{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
}

TEST_F(RecordEntryTest, AChangeToANonKeyItemRewritesTheRecordAndTouchesNoIndex) {
  TestList& list = make_list();
  const auto primary = bytes("MEMBERS.KY1"), cross = bytes("MEMBERS.KY2");
  const int index_writes = writes("MEMBERS.KY1") + writes("MEMBERS.KY2");
  run("Smith{RET}N{RET}{RET}{RET}Jim{RET}{RET}{RET}");
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"Smith", "Jim", "Leeds"}));
  EXPECT_EQ(writes("MEMBERS.KY1") + writes("MEMBERS.KY2"), index_writes);
  EXPECT_EQ(bytes("MEMBERS.KY1"), primary);
  EXPECT_EQ(bytes("MEMBERS.KY2"), cross);
  EXPECT_EQ(system.row(5), "Last name:");
}

TEST_F(RecordEntryTest, AKeyChangeMovesOnlyThatIndexEntry) {
  TestList& list = make_list();
  const auto cross = bytes("MEMBERS.KY2");
  run("Smith{RET}N{RET}Smyth{RET}{RET}{RET}{RET}{RET}");
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"Smyth", "Ann", "Leeds"}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Brown", 4}, {"Smyth", 3}, {"Young", 5}}));
  EXPECT_EQ(bytes("MEMBERS.KY2"), cross);
}

TEST_F(RecordEntryTest, ACityChangeMovesTheCrossIndexEntry) {
  TestList& list = make_list();
  const auto primary = bytes("MEMBERS.KY1");
  run("Brown{RET}N{RET}{RET}{RET}{RET}Ayr{RET}{RET}");
  EXPECT_EQ(list.entries(2), entries(2, {{"Ayr", 4}, {"Bath", 5}, {"Leeds", 3}}));
  EXPECT_EQ(bytes("MEMBERS.KY1"), primary);
}

TEST_F(RecordEntryTest, AcceptingWithoutAChangeWritesNothing) {
  make_list();
  const auto data_before = bytes("MEMBERS.DAT");
  const int data_writes = writes("MEMBERS.DAT"), index_writes = writes("MEMBERS.KY1") + writes("MEMBERS.KY2");
  run("Smith{RET}N{RET}{RET}{RET}{RET}{RET}{RET}");
  EXPECT_EQ(writes("MEMBERS.DAT"), data_writes);
  EXPECT_EQ(writes("MEMBERS.KY1") + writes("MEMBERS.KY2"), index_writes);
  EXPECT_EQ(bytes("MEMBERS.DAT"), data_before);
}

TEST_F(RecordEntryTest, ForwardAfterAnEditSavesFirst) {
  TestList& list = make_list();
  run("Brown{RET}N{RET}{RET}5{RET}{RET}Ayr{RET}F{RET}");
  EXPECT_EQ(list.record(4).copies, 5);
  EXPECT_EQ(list.values(4), (std::vector<std::string>{"Brown", "Bob", "Ayr"}));
  EXPECT_EQ(trim(system.row(8).substr(12, 15)), "Smith");
}

TEST_F(RecordEntryTest, EditThenEscapeLosesTheEdits) {
  TestList& list = make_list();
  const auto data_before = bytes("MEMBERS.DAT");
  run("Smith{RET}N{RET}Zzz{RET}{ESC}");
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(bytes("MEMBERS.DAT"), data_before);
  EXPECT_EQ(list.values(3)[0], "Smith");
}

TEST_F(RecordEntryTest, AddFromAShownRecordRepeatsTheKeyItemValueInFull) {
  ListSpec spec;
  spec.items = {{"Company", 30}, {"Town", 10}};
  TestList& list = make_list(spec, false);
  const std::string company = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";  // longer than a key
  list.add({company, "Leeds"});
  run("{RET}A{RET}{RET}{RET}{RET}Y{RET}");
  EXPECT_EQ(list.values(4), (std::vector<std::string>{company, ""}));
  EXPECT_EQ(list.entries(1), entries(1, {{company, 3}, {company, 4}}));
}

TEST_F(RecordEntryTest, ADeletedRecordLeavesEveryIndexAndIsReusedByTheNextAddition) {
  TestList& list = make_list();
  run("Brown{RET}D{RET}Y{RET}");
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}}));
  EXPECT_EQ(list.entries(2), entries(2, {{"Bath", 5}, {"Leeds", 3}}));
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 4, 2}));
  EXPECT_EQ(list.record(4).link, 0);
  EXPECT_EQ(list.values(4)[0], "Brown") << "the values stay on disk";

  system.type(to_key_prompt() + "Zed{RET}Y{RET}" + kThroughRecord + "Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(list.values(4)[0], "Zed");
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}, {"Zed", 4}}));
}

TEST_F(RecordEntryTest, DeleteRemovesTheStoredKeysEvenAfterUnacceptedEdits) {
  TestList& list = make_list();
  run("Brown{RET}N{RET}Other{RET}{RET}{RET}{RET}D{RET}Y{RET}");
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}}));
  EXPECT_EQ(list.values(4)[0], "Brown") << "the edits were not written";
}

TEST_F(RecordEntryTest, DeleteAnsweredNoReturnsToTheCommandPromptWithD) {
  TestList& list = make_list();
  run("Brown{RET}D{RET}{RET}");
  EXPECT_EQ(system.row(23).substr(0, 15), "Accept (Y/N)? D");
  EXPECT_EQ(list.entries(1).size(), 3u);
}

TEST_F(RecordEntryTest, AnUnknownCommandSoundsTheBellAndBlanksTheAnswer) {
  make_list();
  run("Brown{RET}X{RET}");
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(23), "Accept (Y/N)?");
  EXPECT_EQ(system.screen().cursor_column, 15);
}

TEST_F(RecordEntryTest, TheStarKeyEditsTheAssumedValues) {
  TestList& list = make_list();
  const auto index_before = bytes("MEMBERS.KY1");
  run("*{RET}");
  EXPECT_EQ(system.row(5), "Last name: ** ASSUMED VALUES **");
  system.type(to_key_prompt() + "*{RET}{RET}2{RET}Pat{RET}Leeds{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "Last name:");
  const DataRecord assumed = list.record(2);
  EXPECT_EQ(assumed.link, 0);
  EXPECT_EQ(assumed.copies, 2);
  EXPECT_EQ(list.values(2), (std::vector<std::string>{"", "Pat", "Leeds"}));
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(bytes("MEMBERS.KY1"), index_before);
}

TEST_F(RecordEntryTest, TheKeyComesBackAfterTheAssumedValues) {
  make_list();
  run("Brown{RET}{RET}*{RET}{ESC}{RET}");
  // The blank key continues after Brown, and the key display shows a key again.
  EXPECT_EQ(system.row(5), "Last name: Smith");
}

// The print-out of a record: 22 lines.
TEST_F(RecordEntryTest, PrintsARecordOfThreeItems) {
  make_list();
  run("Brown{RET}P{RET}");
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  std::vector<std::string> expected = {
      std::string(9, ' ') + "ROSTER DESK",
      "** Update File: Club members **",
      "",
      "",
      "Last name: Brown          ",
      "",
      "",
      "Last name.: Brown          ",
      "First name: Bob       ",
      "City......: York        ",
  };
  expected.resize(22, "");
  EXPECT_EQ(system.printer().jobs()[0], expected);
  EXPECT_EQ(system.row(23).substr(0, 15), "Accept (Y/N)? Y") << "back at the command prompt";
}

TEST_F(RecordEntryTest, PrintsARecordOfFourteenItems) {
  ListSpec spec;
  spec.title = "X";
  spec.items.clear();
  for (int i = 1; i <= kMaxItems; ++i) spec.items.push_back({"Item " + std::to_string(i), 4});
  spec.items[13].first = "";  // a continuation of item 13: its label is blanks
  TestList& list = make_list(spec, false);
  std::vector<std::string> values;
  for (int i = 1; i <= kMaxItems; ++i) values.push_back("v" + std::to_string(i));
  list.add(values);
  run("{RET}P{RET}");
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  std::vector<std::string> expected = {
      std::string(3, ' ') + "ROSTER DESK", "** Update File:X **", "", "", "Item 1: v1  ", "", ""};
  for (int i = 1; i <= 13; ++i) {
    std::string name = "Item " + std::to_string(i);
    expected.push_back(name + std::string(7 - name.size(), '.') + ": " + values[i - 1] +
                       std::string(4 - values[i - 1].size(), ' '));
  }
  expected.push_back(std::string(7, ' ') + ": v14 ");
  expected.push_back("");
  EXPECT_EQ(system.printer().jobs()[0], expected);
}

TEST_F(RecordEntryTest, AnUnreachablePrinterIsFatalError25) {
  make_list();
  system.printer().make_unreachable();
  system.type(to_key_prompt() + "Brown{RET}P{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  const VirtualScreen& shown = fatal_screen();
  EXPECT_EQ(shown.row_text(23).substr(17, 3), " 25");
  EXPECT_EQ(shown.row_text(24).substr(17, 6), "  3500");
}

}  // namespace
}  // namespace rd
