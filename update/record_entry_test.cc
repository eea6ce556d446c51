/*
 * Drives the Update File screens with scripted keystrokes and checks what adding, changing,
 * deleting and printing records leaves on the screen, in the data file and in the indexes. A test
 * creates a list on the harness's drive, runs a script until the program waits for a key it does
 * not have, and then reads rows, records, index entries or file bytes. Where nothing may be
 * written, byte copies or write counts are taken between the first two steps. The list must exist
 * before a script runs, because the path to the key prompt depends on its number of indexes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// RETURN through every field of a record screen of three items (item 1, copies, items 2 and 3).
constexpr const char* kThroughRecord = "{RET}{RET}{RET}{RET}";

// Members filed under last name (index 1) and city (index 2): Smith is record 3, Brown 4, Young 5.
class RecordEntryTest : public ::testing::Test {
 protected:
  // Replaces any list made earlier, which ends the life of references returned for it. The members
  // are added through TestList and not through the screens, so a write count taken after this call
  // leaves their writes out.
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
  // Item numbers count from 1: index 1 is built on item 1 and index 2 on item 3, and the 0 leaves
  // the third slot unused.
  static ListSpec two_indexes() {
    ListSpec spec;
    spec.index_items = {1, 3, 0};
    return spec;
  }
  // Update File up to the key prompt: with more than one index, the look-up prompt is answered first.
  std::string to_key_prompt() {
    // A list with one index gets no extra RETURN, as it would land on the key prompt as a blank
    // key and bring up a record.
    return std::string("UF{RET}MEMBERS{RET}") + (list_->block().index_count > 1 ? "{RET}" : "");
  }
  // Types the whole way in, so `keys` starts at the key prompt. A test with a second script must
  // type to_key_prompt() again, wherever the first one stopped.
  void run(const std::string& keys) {
    system.type(to_key_prompt() + keys);
    system.run_until_script_ends();
  }
  std::vector<uint8_t> bytes(const std::string& name) { return read_file_bytes(system.drive_c() / name); }
  // Writes to the file `name` so far.
  int writes(const std::string& name) { return system.files().calls(FaultyFileSystem::Call::kWrite, name); }
  // Builds the expected contents of index j. list_->key turns each text into the form the index
  // holds, so tests can give plain values. The pairs must be in index order, where equal keys go
  // by record number (Leeds 3 before Leeds 6).
  std::vector<IndexEntryRead> entries(int16_t j, std::vector<std::pair<std::string, int16_t>> keys) {
    std::vector<IndexEntryRead> out;
    for (auto& [value, record] : keys) out.push_back({list_->key(j, value), record});
    return out;
  }
  const VirtualScreen& fatal_screen() {
    const auto& waits = system.terminal().screens_at_waits();
    return waits.back();
  }

  // Declared before list_, so it is constructed first and destroyed last: the list is built on
  // system.files().
  SystemHarness system;
  // Empty until make_list runs; to_key_prompt and entries dereference it without a check.
  std::optional<TestList> list_;
};

// Zed is not in the list, so Y agrees to add it. The typed key replaces Nobody, while Jo, Leeds
// and the 3 copies carry over because RETURN keeps a field as shown.
TEST_F(RecordEntryTest, ANewRecordStartsFromTheAssumedValuesWithTheTypedKey) {
  TestList& list = make_list();
  list.set_assumed_values({"Nobody", "Jo", "Leeds"}, 3);
  run(std::string("Zed{RET}Y{RET}") + kThroughRecord + "Y{RET}");
  EXPECT_EQ(system.row(5), "Last name:") << "accepted: the key prompt";
  const DataRecord added = list.record(6);
  // A link of -1 marks a record in use.
  EXPECT_EQ(added.link, -1);
  EXPECT_EQ(added.copies, 3);
  EXPECT_EQ(list.values(6), (std::vector<std::string>{"Zed", "Jo", "Leeds"}));
  // Record 6 is now the last one, no deleted record waits for reuse (0), and four are in use, up
  // from three.
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 6, 0, 4}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Brown", 4}, {"Smith", 3}, {"Young", 5}, {"Zed", 6}}));
  EXPECT_EQ(list.entries(2), entries(2, {{"Bath", 5}, {"Leeds", 3}, {"Leeds", 6}, {"York", 4}}));
}

TEST_F(RecordEntryTest, TheNewRecordScreenHasLabelsAndTheTypedKey) {
  make_list();
  run("Zed{RET}Y{RET}");
  EXPECT_EQ(system.row(5), "Last name: Zed");
  // A dot pads the label to the length of the longest, First name. The 15 characters and 54 blanks
  // put the 1 in column 70.
  EXPECT_EQ(system.row(8), "Last name.: Zed" + std::string(54, ' ') + "1");
  EXPECT_EQ(system.screen().cursor_row, 8);
  // Columns count from 1: the label, colon and blank take 12, so 13 is the first place of the
  // value.
  EXPECT_EQ(system.screen().cursor_column, 13);
}

// Where an addition is left with ESC: each place writes nothing and goes back to the key prompt.
class EscapedAdditionTest : public RecordEntryTest, public ::testing::WithParamInterface<const char*> {};

// The write counts would show a rewrite with equal bytes, and the byte copies a change of content.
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
  // Element 3 of the header counts the records in use: still the three members.
  EXPECT_EQ(list.header()[3], 3);
}

INSTANTIATE_TEST_SUITE_P(Places, EscapedAdditionTest,
                         ::testing::Values("Changed{ESC}",                             // while editing
                                           "{RET}{RET}{RET}{RET}{ESC}",                // at "Accept (Y/N)?"
                                           "{RET}{RET}{RET}{RET}N{RET}Changed{ESC}"),  // editing again
                         NameBy<>());

// N opens the fields again with what was entered so far: two RETURNs pass Zed and the copies, Kim
// goes into the first name, and the city stays blank as no assumed values were set.
TEST_F(RecordEntryTest, AnswerNoToAcceptEditsTheNewRecordAgain) {
  TestList& list = make_list();
  run(std::string("Zed{RET}Y{RET}") + kThroughRecord + "N{RET}{RET}{RET}Kim{RET}{RET}Y{RET}");
  EXPECT_EQ(list.values(6), (std::vector<std::string>{"Zed", "Kim", ""}));
}

// Room left for additions: capacity - used_count of 3 allows one more; 2 is full.
struct RoomCase {
  // The capacity comes out as this number plus 2, so 1 gives 3 and 0 gives 2.
  int reserved;
  int members;
  bool full;
};

// googletest finds this overload through the namespace of RoomCase and prints the case with it
// when a test fails.
void PrintTo(const RoomCase& c, std::ostream* os) {
  *os << c.reserved << " reserved, " << c.members << " members" << (c.full ? ": full" : "");
}

class RoomTest : public RecordEntryTest, public ::testing::WithParamInterface<RoomCase> {};

// Y asks for the addition, and the room check decides which screen follows. With 1 reserved and no
// members, 3 - 0 = 3 leaves room for Zed; with 1 member, 3 - 1 = 2 is already full.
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
    // Column 4 is the F of "File", in high intensity; column 17 is the dash after "full", in
    // normal intensity.
    EXPECT_TRUE(system.screen().at(8, 4).high);
    EXPECT_FALSE(system.screen().at(8, 17).high);
    EXPECT_EQ(system.row(24), "Press RETURN to continue or ESC to stop:");
    EXPECT_EQ(system.terminal().bells(), 1);
  } else {
    EXPECT_EQ(system.row(8), "Last name.: Zed" + std::string(54, ' ') + "1");
  }
}

INSTANTIATE_TEST_SUITE_P(Room, RoomTest,
                         ::testing::Values(RoomCase{1, 0, false},  // capacity 3, used 0
                                           RoomCase{1, 1, true},   // capacity 3, used 1
                                           RoomCase{3, 2, false},  // capacity 5, used 2
                                           RoomCase{3, 3, true},   // capacity 5, used 3
                                           RoomCase{0, 0, true}),  // capacity 2: no room at all
                         [](const auto& info) {
                           // Test names may not hold blanks or punctuation, so the numbers are
                           // joined with words. The pair differs in each case, which keeps the
                           // names unique.
                           return "Reserved" + std::to_string(info.param.reserved) + "Members" +
                                  std::to_string(info.param.members);
                         });

// With nothing reserved even an empty list refuses the addition. The second script comes in from
// the start to reach the same message, and ESC there leads out to the selection screen instead of
// the key prompt.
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

// N opens the fields of the shown record: two RETURNs pass the last name and copies, Jim replaces
// Ann, one RETURN passes the city, and the last takes the Y offered at the prompt.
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

// Record 3 keeps its number while its entry in index 1 goes from Smith to Smyth. Its city is still
// Leeds, so the other index has to stay the same byte for byte.
TEST_F(RecordEntryTest, AKeyChangeMovesOnlyThatIndexEntry) {
  TestList& list = make_list();
  const auto cross = bytes("MEMBERS.KY2");
  run("Smith{RET}N{RET}Smyth{RET}{RET}{RET}{RET}{RET}");
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"Smyth", "Ann", "Leeds"}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Brown", 4}, {"Smyth", 3}, {"Young", 5}}));
  EXPECT_EQ(bytes("MEMBERS.KY2"), cross);
}

// York was the last key of index 2 and Ayr sorts before Bath, so the entry for record 4 moves from
// the end to the front. Changing the key in place would leave the index out of order.
TEST_F(RecordEntryTest, ACityChangeMovesTheCrossIndexEntry) {
  TestList& list = make_list();
  const auto primary = bytes("MEMBERS.KY1");
  run("Brown{RET}N{RET}{RET}{RET}{RET}Ayr{RET}{RET}");
  EXPECT_EQ(list.entries(2), entries(2, {{"Ayr", 4}, {"Bath", 5}, {"Leeds", 3}}));
  EXPECT_EQ(bytes("MEMBERS.KY1"), primary);
}

// N opens the fields and four RETURNs pass them, so the accepted record equals the stored one and
// the write has to be skipped altogether.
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
  // Skips the 12 characters of the label and takes the 15 of the last name: F has moved on to the
  // key after Brown.
  EXPECT_EQ(trim(system.row(8).substr(12, 15)), "Smith");
}

// ESC comes at the copies, after Zzz was entered in its field, so a finished field is given up as
// well as the one being edited.
TEST_F(RecordEntryTest, EditThenEscapeLosesTheEdits) {
  TestList& list = make_list();
  const auto data_before = bytes("MEMBERS.DAT");
  run("Smith{RET}N{RET}Zzz{RET}{ESC}");
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(bytes("MEMBERS.DAT"), data_before);
  EXPECT_EQ(list.values(3)[0], "Smith");
}

// The company has 30 characters and a key holds 23. Taking the new item from the key would lose
// the last seven, so the value must come from the shown record. Both records then have the same
// key, listed by record number. The blank answer at the key prompt opens the first record.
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

// The next addition takes the number of the deleted record, 4, instead of a new one at the end, 6.
TEST_F(RecordEntryTest, ADeletedRecordLeavesEveryIndexAndIsReusedByTheNextAddition) {
  TestList& list = make_list();
  run("Brown{RET}D{RET}Y{RET}");
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}}));
  EXPECT_EQ(list.entries(2), entries(2, {{"Bath", 5}, {"Leeds", 3}}));
  // Record 5 is still the last one, 4 is the deleted record waiting for reuse, and two are in use.
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 4, 2}));
  EXPECT_EQ(list.record(4).link, 0);
  EXPECT_EQ(list.values(4)[0], "Brown") << "the values stay on disk";

  system.type(to_key_prompt() + "Zed{RET}Y{RET}" + kThroughRecord + "Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(list.values(4)[0], "Zed");
  // Record 4 has been taken, so nothing waits for reuse; the last record is still 5 and three are
  // in use.
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}, {"Zed", 4}}));
}

// The entry to remove must be found by the stored name. Other was typed but not accepted and is in
// no index, so a search for it would leave Brown's entry pointing at a deleted record.
TEST_F(RecordEntryTest, DeleteRemovesTheStoredKeysEvenAfterUnacceptedEdits) {
  TestList& list = make_list();
  run("Brown{RET}N{RET}Other{RET}{RET}{RET}{RET}D{RET}Y{RET}");
  EXPECT_EQ(list.entries(1), entries(1, {{"Smith", 3}, {"Young", 5}}));
  EXPECT_EQ(list.values(4)[0], "Brown") << "the edits were not written";
}

// RETURN alone at the confirmation counts as no. The 15 characters compared are the prompt with
// its blank, 14, and the answer offered.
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
  // Column 15 is the place of the answer, right after the prompt and its blank, so another command
  // can be typed at once.
  EXPECT_EQ(system.screen().cursor_column, 15);
}

// A star at the key prompt opens record 2, which holds the assumed values, instead of looking up a
// member. The second script leaves the last name blank and sets 2 copies, Pat and Leeds.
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
  // Record 2 is not a member: saving it leaves the count in use at 3 and makes no index entry.
  EXPECT_EQ(list.header(), (std::array<int16_t, 4>{12, 5, 0, 3}));
  EXPECT_EQ(bytes("MEMBERS.KY1"), index_before);
}

// Brown is shown and accepted before the star is typed, so the assumed values come between two
// members. ESC leaves them, and the place in the index must have survived.
TEST_F(RecordEntryTest, TheKeyComesBackAfterTheAssumedValues) {
  make_list();
  run("Brown{RET}{RET}*{RET}{ESC}{RET}");
  // The blank key continues after Brown, and the key display shows a key again.
  EXPECT_EQ(system.row(5), "Last name: Smith");
}

// Writes to each file of the list (data file, index 1 on last name, index 2 on city) during `keys`.
struct WrittenFiles {
  bool data;
  bool primary;
  bool cross;
  // Lets EXPECT_EQ compare the three flags at once, so a failure shows the expected and the found
  // set together.
  bool operator==(const WrittenFiles&) const = default;
};

void PrintTo(const WrittenFiles& w, std::ostream* os) {
  *os << "{data " << w.data << ", primary " << w.primary << ", cross " << w.cross << "}";
}

struct WrittenCase {
  const char* keys;
  WrittenFiles written;
  // Added to the failure message, since these cases are named by number.
  const char* why;
};

class WrittenFilesTest : public RecordEntryTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(WrittenFilesTest, WritesOnlyWhatTheCommandsChange) {
  make_list();
  using Call = FaultyFileSystem::Call;
  FaultyFileSystem& files = system.files();
  // The counts include the writes made while the list was set up, so the starting values are kept.
  const int data = files.calls(Call::kWrite, "MEMBERS.DAT");
  const int primary = files.calls(Call::kWrite, "MEMBERS.KY1");
  const int cross = files.calls(Call::kWrite, "MEMBERS.KY2");
  run(GetParam().keys);
  // A rise is enough to set a flag; how many writes a save takes does not matter.
  const WrittenFiles written{files.calls(Call::kWrite, "MEMBERS.DAT") > data,
                             files.calls(Call::kWrite, "MEMBERS.KY1") > primary,
                             files.calls(Call::kWrite, "MEMBERS.KY2") > cross};
  EXPECT_EQ(written, GetParam().written) << GetParam().why;
}

// These scripts leave, print or reopen the record without altering it, so saving has to depend on
// a difference in the values and not on the command given. In the delete case D is still offered
// when the last RETURN is pressed, and that writes nothing either.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, WrittenFilesTest,
    ::testing::Values(WrittenCase{"Brown{RET}{RET}", {false, false, false}, "accepted as shown"},
                      WrittenCase{"Brown{RET}F{RET}", {false, false, false}, "F from a record as shown"},
                      WrittenCase{"Brown{RET}B{RET}", {false, false, false}, "B from a record as shown"},
                      WrittenCase{"Brown{RET}A{RET}{ESC}", {false, false, false}, "A, the addition left"},
                      WrittenCase{"Brown{RET}N{RET}{RET}{RET}{RET}{RET}F{RET}",
                                  {false, false, false},
                                  "edited without a change, then F"},
                      WrittenCase{"Brown{RET}D{RET}{RET}{RET}", {false, false, false}, "delete answered N"},
                      WrittenCase{"Brown{RET}P{RET}{RET}", {false, false, false}, "printed, then accepted"}));

// The data file is written in each case, but an index only if its own item changed: the last name
// for primary, the city for cross, and neither for the first name or the copies.
INSTANTIATE_TEST_SUITE_P(Changed, WrittenFilesTest,
                         ::testing::Values(WrittenCase{"Smith{RET}N{RET}Smyth{RET}{RET}{RET}{RET}{RET}",
                                                       {true, true, false},
                                                       "the last name: its index only"},
                                           WrittenCase{"Brown{RET}N{RET}{RET}{RET}{RET}Ayr{RET}{RET}",
                                                       {true, false, true},
                                                       "the city: its index only"},
                                           WrittenCase{"Smith{RET}N{RET}{RET}{RET}Jim{RET}{RET}{RET}",
                                                       {true, false, false},
                                                       "the first name: no index"},
                                           WrittenCase{"Smith{RET}N{RET}{RET}4{RET}{RET}{RET}{RET}",
                                                       {true, false, false},
                                                       "the copies: no index"}));

// The commands that leave an edited record (A, B, Y) write its edits before they go on. F: see
// ForwardAfterAnEditSavesFirst.
struct LeaveCase {
  // Typed at the command prompt after the first name was changed to Jim.
  const char* command;
  const char* why;
};

class SavedBeforeLeavingTest : public RecordEntryTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(SavedBeforeLeavingTest, WritesTheEditsFirst) {
  TestList& list = make_list();
  run(std::string("Smith{RET}N{RET}{RET}{RET}Jim{RET}{RET}") + GetParam().command);
  EXPECT_EQ(list.values(3), (std::vector<std::string>{"Smith", "Jim", "Leeds"})) << GetParam().why;
  // A saves the change to Smith before it opens the addition. ESC then gives up the addition
  // alone, so the count stays 3 while Jim remains.
  EXPECT_EQ(list.header()[3], 3) << "no record added: " << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Commands, SavedBeforeLeavingTest,
                         ::testing::Values(LeaveCase{"A{RET}{ESC}", "A, the addition then left"},
                                           LeaveCase{"B{RET}", "B"}, LeaveCase{"{RET}", "accepted"}));

// The room check of an addition counts the records as the additions and deletions of the same run
// left them.
struct RoomAfterCase {
  int reserved;
  int members;  // M0, M1, ...
  const char* keys;
  bool full;
  const char* why;
};

class RoomAfterChangesTest : public RecordEntryTest, public ::testing::WithParamInterface<RoomAfterCase> {};

// Each script ends by asking to add Zed, after an addition or a deletion in the same run. A count
// read once at the start would give the wrong answer in both cases.
TEST_P(RoomAfterChangesTest, CountsTheRecordsInUseNow) {
  ListSpec spec = two_indexes();
  spec.reserved = GetParam().reserved;
  make_list(spec, false);
  for (int i = 0; i < GetParam().members; ++i) list_->add({"M" + std::to_string(i), "", "X"});
  run(GetParam().keys);
  if (GetParam().full) {
    EXPECT_EQ(system.row(8), "** File is full - To continue addition you can:") << GetParam().why;
  } else {
    EXPECT_EQ(system.row(8), "Last name.: Zed" + std::string(54, ' ') + "1") << GetParam().why;
  }
}

// In the first case Zoe makes three in use and 5 - 3 = 2 refuses Zed. In the second, deleting M1
// leaves two in use and 5 - 2 = 3 lets Zed in.
INSTANTIATE_TEST_SUITE_P(
    Room, RoomAfterChangesTest,
    ::testing::Values(RoomAfterCase{3, 2, "Zoe{RET}Y{RET}{RET}{RET}{RET}{RET}Y{RET}Zed{RET}Y{RET}", true,
                                    "capacity 5: the record just added took the last free one"},
                      RoomAfterCase{3, 3, "M1{RET}D{RET}Y{RET}Zed{RET}Y{RET}", false,
                                    "capacity 5, full: the record just deleted is free again"}));

// The key item of a list whose key is shorter than the item (30 characters, keys of 23).
class LongKeyItemTest : public RecordEntryTest {
 protected:
  // The usual members are left out, so the company is record 3 and the next addition record 4.
  TestList& make_company_list() {
    ListSpec spec;
    spec.items = {{"Company", 30}, {"Town", 10}};
    TestList& list = make_list(spec, false);
    list.add({kCompany, "Leeds"});
    return list;
  }
  // Fills the item to its full width; W is the last character that fits in a key.
  static constexpr const char* kCompany = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
};

TEST_F(LongKeyItemTest, TheKeyDisplayOfANewRecordShowsTheKeyCutToTheKeyLength) {
  make_company_list();
  run("{RET}A{RET}");  // A from the shown record: its full company name is the new one's
  EXPECT_EQ(system.row(5), std::string("Company: ") + std::string(kCompany).substr(0, 23));
  // The 39 characters are the 9 of the label with its colon and blank and the 30 of the name.
  EXPECT_EQ(system.row(8).substr(0, 39), std::string("Company: ") + kCompany) << "the value in full";
}

// The name typed over Zed in the item field must be stored whole and not cut to 23 characters. The
// two RETURNs after it pass the copies and the town.
TEST_F(LongKeyItemTest, ANewRecordTakesTheWholeItemWhenStartedFromATypedKey) {
  TestList& list = make_company_list();
  const std::string name = "Zed Brothers Engineering Ltd.";  // 29 characters, longer than a key
  run("Zed{RET}Y{RET}" + name + "{RET}{RET}{RET}Y{RET}");
  EXPECT_EQ(list.values(4), (std::vector<std::string>{name, ""}));
}

// The print-out of a record: 22 lines.
TEST_F(RecordEntryTest, PrintsARecordOfThreeItems) {
  make_list();
  run("Brown{RET}P{RET}");
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  // Printed lines follow the screen rows: element 4 is row 5, the key display, and element 7 is
  // row 8, the first item. Values are filled with blanks to the width of their item (15, 10 and
  // 12), so the trailing blanks count.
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
  // Twelve empty lines follow the ten above.
  expected.resize(22, "");
  EXPECT_EQ(system.printer().jobs()[0], expected);
  EXPECT_EQ(system.row(23).substr(0, 15), "Accept (Y/N)? Y") << "back at the command prompt";
}

// The longest print-out: seven lines of heading, 14 items and one empty line make the same 22.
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
  // The second line is 12 columns shorter than the one for Club members (19 against 31), and the
  // heading above it is indented by half of that, 6, less. The key display takes no dots after its
  // label.
  std::vector<std::string> expected = {
      std::string(3, ' ') + "ROSTER DESK", "** Update File:X **", "", "", "Item 1: v1  ", "", ""};
  for (int i = 1; i <= 13; ++i) {
    std::string name = "Item " + std::to_string(i);
    // Seven is the length of the longest label: "Item 1" gets one dot and "Item 10" none. Values
    // are filled to 4, so v1 gets two blanks and v10 one.
    expected.push_back(name + std::string(7 - name.size(), '.') + ": " + values[i - 1] +
                       std::string(4 - values[i - 1].size(), ' '));
  }
  // An empty label is filled to the seven columns with blanks instead of dots.
  expected.push_back(std::string(7, ' ') + ": v14 ");
  expected.push_back("");
  EXPECT_EQ(system.printer().jobs()[0], expected);
}

// A printer that is not ready costs nothing: the prompt row says so, RETURN goes back to the command
// prompt with every value on the record screen as it was typed, and the edits can still be saved.
struct NotReadyPrinter {
  const char* why;
  const char* setting;  // ROSTER_PRINTER; "@" stands for drive C; null: no lp on the host
  bool stopped_with_esc;
};

void PrintTo(const NotReadyPrinter& printer, std::ostream* os) { *os << printer.why; }

class NotReadyPrinterTest : public RecordEntryTest, public ::testing::WithParamInterface<NotReadyPrinter> {
 protected:
  // Call it only when the setting is not null, because a std::string cannot be made from a null
  // pointer. The first "@" is replaced.
  std::string setting() const {
    std::string value = GetParam().setting;
    const size_t at = value.find('@');
    if (at != std::string::npos) value.replace(at, 1, system.drive_c().string());
    return value;
  }
  // The screen at the first wait for a key whose row `row` begins with `text`.
  const VirtualScreen* screen_at_wait(int row, std::string_view text) {
    // The pointer returned leads into the terminal's own list of screens, so a caller can step
    // from it to the next wait. It is null if no screen matches.
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (screen.row_text(row).starts_with(text)) return &screen;
    }
    return nullptr;
  }
};

TEST_P(NotReadyPrinterTest, SaysSoAndKeepsTheTypedValues) {
  TestList& list = make_list();
  // The null test has to come before setting() is called.
  std::unique_ptr<Printer> printer =
      GetParam().setting
          ? printer_from_setting(setting().c_str())
          : std::make_unique<MissingPrinter>("ROSTER_PRINTER is not set and lp is not on PATH");
  // Handed over by reference, so printer must live until the script has run.
  system.use_printer(*printer);
  // ESC is read by the poll for it while the job is handed over, not by a prompt.
  system.terminal().set_poll_sees_script(GetParam().stopped_with_esc);
  const std::string esc = GetParam().stopped_with_esc ? "{ESC}" : "";
  // Brown's first name is changed to Robert, the record printed, the message acknowledged, then saved.
  run("Brown{RET}N{RET}{RET}{RET}Robert{RET}{RET}P{RET}" + esc + "{RET}Y{RET}");

  EXPECT_FALSE(system.fatal_error().has_value());
  const VirtualScreen* message = screen_at_wait(23, "Printer not ready - press RETURN");
  ASSERT_NE(message, nullptr) << system.screen().dump();
  EXPECT_EQ(message->row_text(9).substr(0, 18), "First name: Robert");
  EXPECT_EQ(message->row_text(24), std::string(kScreenColumns, ' '));
  EXPECT_EQ(system.terminal().bells(), 1);
  const auto& waits = system.terminal().screens_at_waits();
  // The next element is the screen at the wait that follows the RETURN.
  const VirtualScreen& after = *(message + 1);
  ASSERT_LT(message + 1, waits.data() + waits.size());
  EXPECT_EQ(after.row_text(23).substr(0, 15), "Accept (Y/N)? P") << "the command prompt as it was";
  // The list of commands, 49 characters long, must be back on the row that was blank under the
  // message.
  EXPECT_EQ(after.row_text(24).substr(15, 49), "(D=Delete, A=Add, F=Forward, B=Backward, P=Print)");
  EXPECT_EQ(after.row_text(9).substr(0, 18), "First name: Robert");

  EXPECT_EQ(system.row(5), "Last name:") << "saved: the key prompt";
  EXPECT_EQ(list.values(4), (std::vector<std::string>{"Brown", "Robert", "York"}));
  // waitpid gives -1 with ECHILD when the process has no child at all. A print program still
  // running would give 0, and one that ended uncollected its process number.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no print program left running or unreaped";
  EXPECT_EQ(errno, ECHILD);
  // Nothing is left behind on drive C: no empty print file, no directory made.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(system.drive_c()))
    names.push_back(entry.path().filename().string());
  // directory_iterator returns names in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MEMBERS.DAT", "MEMBERS.JNL", "MEMBERS.KY1", "MEMBERS.KY2",
                                             "MEMBERS.QSB"}))
      << "the list's files and its kept journal";
}

// The failures come at different points: /dev/full can be opened but refuses what is written, and
// the program `false` starts but ends with a non-zero status. Each must lead to the same message.
INSTANTIATE_TEST_SUITE_P(
    Destinations, NotReadyPrinterTest,
    ::testing::Values(
        NotReadyPrinter{"no lp on the host", nullptr, false},
        NotReadyPrinter{"a file in a directory that is not there", "file:@/spool/print.txt", false},
        NotReadyPrinter{"a device that is always full", "file:/dev/full", false},
        NotReadyPrinter{"a program that is not there", "command:rd-no-such-printer-program", false},
        NotReadyPrinter{"a program that fails", "command:false", false},
        // 30 seconds stand for never: a stop that did not work shows as a print.
        NotReadyPrinter{"a program that never ends, stopped with ESC", "command:sleep 30", true}));

// The text is wanted from the middle of the run, so a callback copies row 24 during the hand-over.
// while_printing is captured by reference and has to outlive the run.
TEST_F(RecordEntryTest, RowTwentyFourSaysThePrintingWhileTheJobIsHandedOver) {
  make_list();
  std::string while_printing;
  system.printer().while_handing_over([&] { while_printing = system.row(24); });
  run("Brown{RET}P{RET}");
  EXPECT_EQ(while_printing, "Printing - press ESC to stop");
  EXPECT_EQ(system.row(23).substr(0, 15), "Accept (Y/N)? Y") << "printed: the prompt offers Y";
}

// The first job fails. One RETURN acknowledges the message and the next takes the P still offered,
// so the second job prints without the command being typed again.
TEST_F(RecordEntryTest, OnceThePrinterIsReadyReturnPrintsAgain) {
  make_list();
  system.printer().make_unreachable(1);
  run("Brown{RET}P{RET}{RET}{RET}");
  EXPECT_EQ(system.printer().jobs_not_printed(), 1);
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  EXPECT_EQ(system.printer().jobs()[0][4], "Last name: Brown          ");
  EXPECT_EQ(system.row(23).substr(0, 15), "Accept (Y/N)? Y");
}

// A record that the indexes name but whose link says it is not in use (Brown, record 4, its link set to
// 0): the data file and the indexes disagree, and a rebuild settles which is right. It is shown as
// always, but a change to it is refused on the message row, and nothing is written.
struct DamagedRecordCase {
  // Typed with Brown on the screen, and ends where the refusal is due, so the message is what the
  // last wait shows.
  const char* keys;
  const char* why;
};

void PrintTo(const DamagedRecordCase& c, std::ostream* os) { *os << c.why; }

class DamagedRecordTest : public RecordEntryTest, public ::testing::WithParamInterface<DamagedRecordCase> {};

TEST_P(DamagedRecordTest, AChangeIsRefused) {
  TestList& list = make_list();
  constexpr int kRecordLength = 40;  // 3 + 15 + 10 + 12
  const std::vector<uint8_t> link_0 = {0, 0};
  // Records count from 1, so record 4 starts after three of 40 bytes, at byte 120, and its link is
  // the first two bytes.
  patch_file_bytes(system.drive_c() / "MEMBERS.DAT", 3 * kRecordLength, link_0);
  // Copied after the patch: a refusal must neither add to the damage nor repair it.
  const auto data = bytes("MEMBERS.DAT"), primary = bytes("MEMBERS.KY1"), cross = bytes("MEMBERS.KY2");
  run(std::string("Brown{RET}") + GetParam().keys);

  EXPECT_FALSE(system.fatal_error().has_value()) << GetParam().why;
  EXPECT_EQ(system.row(23), "Record damaged - run rdtool rebuild - press RETURN") << GetParam().why;
  EXPECT_EQ(trim(system.row(8).substr(12, 15)), "Brown") << "the record is still shown: " << GetParam().why;
  EXPECT_EQ(bytes("MEMBERS.DAT"), data) << GetParam().why;
  EXPECT_EQ(bytes("MEMBERS.KY1"), primary) << GetParam().why;
  EXPECT_EQ(bytes("MEMBERS.KY2"), cross) << GetParam().why;
  EXPECT_EQ(list.values(4), (std::vector<std::string>{"Brown", "Bob", "York"})) << GetParam().why;

  // The damage is still there, so the same keys meet the same refusal in a new run, and the added
  // RETURN answers it.
  system.type(to_key_prompt() + "Brown{RET}" + GetParam().keys + "{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "Last name:") << "RETURN goes on to the key prompt: " << GetParam().why;
  EXPECT_EQ(bytes("MEMBERS.DAT"), data) << GetParam().why;
}

// An edit can be typed in full and is refused when it would be saved. D is refused before a
// confirmation is asked, so its script gives no answer to one.
INSTANTIATE_TEST_SUITE_P(
    Commands, DamagedRecordTest,
    ::testing::Values(DamagedRecordCase{"N{RET}{RET}{RET}{RET}Ayr{RET}{RET}", "edited and accepted"},
                      DamagedRecordCase{"N{RET}{RET}{RET}{RET}Ayr{RET}F{RET}", "edited, then F"},
                      DamagedRecordCase{"N{RET}{RET}{RET}{RET}Ayr{RET}A{RET}", "edited, then A"},
                      DamagedRecordCase{"D{RET}", "deleted"}),
    NameBy<&DamagedRecordCase::why>());

}  // namespace
}  // namespace rd
