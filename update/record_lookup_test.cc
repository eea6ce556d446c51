#include <gtest/gtest.h>

#include "index/btree_keyed_access.h"
#include "index/keyed_access.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// A list of four members filed under their last names (records 3 to 6 in the order added).
class UpdateFileTest : public ::testing::Test {
 protected:
  TestList make_list(ListSpec spec = ListSpec{}, bool with_members = true) {
    TestList list(system.files(), spec);
    list.create();
    if (with_members) {
      list.add({"Smith", "Ann", "Leeds"});
      list.add({"Brown", "Bob", "York"});
      list.add({"Young", "Cat", "Bath"});
      list.add({"Adams", "Dan", "Hull"});
    }
    return list;
  }
  static ListSpec three_indexes() {
    ListSpec spec;
    spec.index_items = {1, 2, 3};
    return spec;
  }
  // Whether any screen the user waited at showed `text` on `row`.
  bool ever_shown(int row, const std::string& text) {
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (screen.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The last name of the record on the screen (row 8 from the value column).
  std::string shown_last_name() { return trim(system.screen().row_text(8).substr(12, 15)); }

  SystemHarness system;
};

TEST_F(UpdateFileTest, AListWithOneIndexNeverShowsTheLookUpPrompt) {
  make_list();
  system.type("UF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(1), std::string(9, ' ') + "ROSTER DESK");
  EXPECT_EQ(system.row(2), "** Update File: Club members **");
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(system.screen().cursor_column, 12);
  EXPECT_FALSE(ever_shown(5, "Look up by:"));
}

TEST_F(UpdateFileTest, ThreeIndexesOfferTheLookUpPromptWithTheIndexInUse) {
  make_list(three_indexes());
  system.type("UF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "Look up by: 1   (1 - Last name, 2 - First name, 3 - City)");
  EXPECT_EQ(system.screen().at(5, 13).character, '1');
  EXPECT_EQ(system.screen().cursor_column, 13);
}

class RefusedIndexTest : public UpdateFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedIndexTest, SoundsTheBellAndAsksAgain) {
  make_list(three_indexes());
  system.type(std::string("UF{RET}MEMBERS{RET}") + GetParam() + "{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(5), "Look up by: 1   (1 - Last name, 2 - First name, 3 - City)");
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedIndexTest, ::testing::Values("0", "4"),
                         [](const auto& info) { return "Answer" + test_name(info.param); });

TEST_F(UpdateFileTest, ACrossIndexLooksUpByItsItem) {
  make_list(three_indexes());
  system.type("UF{RET}MEMBERS{RET}3{RET}York{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "City: York");
  EXPECT_EQ(shown_last_name(), "Brown");
}

TEST_F(UpdateFileTest, EscapeGoesBackOneLevelAtATime) {
  make_list(three_indexes());
  system.type("UF{RET}MEMBERS{RET}2{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5).substr(0, 11), "Look up by:");
  EXPECT_EQ(system.screen().at(5, 13).character, '2') << "the index in use is offered";
  system.type("UF{RET}MEMBERS{RET}{ESC}");  // a fresh run: escape at the index choice ends Update File
  system.run_until_script_ends();
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
}

TEST_F(UpdateFileTest, EscapeAtTheKeyPromptOfOneIndexEndsUpdateFile) {
  make_list();
  system.type("UF{RET}MEMBERS{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.block().current_file, "MEMBERS");
}

TEST_F(UpdateFileTest, ABlankKeyInAnEmptyListBringsBackTheKeyPrompt) {
  make_list(ListSpec{}, false);
  system.type("UF{RET}MEMBERS{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(5), "Last name:");
  EXPECT_EQ(system.row(8), "");
  EXPECT_EQ(system.terminal().bells(), 0);
  EXPECT_EQ(system.terminal().screens_at_waits().back().cursor_row, 5);
}

// Keys typed at the key prompt and after, and the record then on the screen (none: the key prompt).
struct BrowseCase {
  const char* keys;
  const char* shown;
  const char* why;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.why << ": " << c.keys; }

class BrowseTest : public UpdateFileTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseTest, ShowsTheRecord) {
  make_list();
  system.type(std::string("UF{RET}MEMBERS{RET}") + GetParam().keys);
  system.run_until_script_ends();
  if (std::string(GetParam().shown).empty()) {
    EXPECT_EQ(system.row(5), "Last name:") << GetParam().why;
    EXPECT_EQ(system.row(8), "") << GetParam().why;
  } else {
    EXPECT_EQ(shown_last_name(), GetParam().shown) << GetParam().why;
    EXPECT_EQ(trim(system.row(5).substr(11)), GetParam().shown) << "the key display: " << GetParam().why;
    EXPECT_EQ(system.row(23).substr(0, 13), "Accept (Y/N)?") << GetParam().why;
  }
  EXPECT_EQ(system.terminal().bells(), 0) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowseTest,
    ::testing::Values(BrowseCase{"{RET}", "Adams", "a blank key shows the first record"},
                      BrowseCase{"Smith{RET}", "Smith", "found by its key"},
                      BrowseCase{"Bz{RET}N{RET}", "Smith", "a partial key answered N: the next greater"},
                      BrowseCase{"Zz{RET}N{RET}", "", "beyond the last key answered N: the key prompt"},
                      BrowseCase{"Bz{RET}{ESC}", "", "ESC at the add question: the key prompt"},
                      BrowseCase{"Smith{RET}B{RET}", "Brown", "B right after a find: the record before"},
                      BrowseCase{"Young{RET}F{RET}", "Young", "F at the last record shows it again"},
                      BrowseCase{"Adams{RET}B{RET}", "Adams", "B at the first record shows it again"},
                      BrowseCase{"Brown{RET}F{RET}B{RET}", "Brown", "reversing direction steps back one"},
                      BrowseCase{"Brown{RET}F{RET}{RET}", "Young", "after F the command prompt offers F"},
                      BrowseCase{"Smith{RET}B{RET}{RET}", "Adams", "after B it offers B"},
                      BrowseCase{"Brown{RET}{RET}{RET}", "Smith", "accepted, a blank key continues"},
                      BrowseCase{"Smith{RET}{ESC}", "", "ESC at the command prompt: the key prompt"}),
    NameBy<&BrowseCase::why>());

// Browsing after a saved change of a record's key: the record's entry has moved in the index, and F, B
// and a blank key step from its new place. Five members filed under last name (index 1) and city
// (index 2), added in this order: SMITH 3, ADAMS 4, ZANE 5, JONES 6, MILLER 7. Equal keys stand in
// record-number order, so a record renamed ZANE files before ZANE 5 when its number is lower.
class BrowseAfterChangeTest : public UpdateFileTest {
 protected:
  void make_members() {
    ListSpec spec;
    spec.index_items = {1, 3, 0};
    TestList list = make_list(spec, false);
    list.add({"SMITH", "Ann", "Leeds"});
    list.add({"ADAMS", "Bob", "York"});
    list.add({"ZANE", "Cat", "Bath"});
    list.add({"JONES", "Dan", "Hull"});
    list.add({"MILLER", "Eve", "Ayr"});
  }
  // The first name of the record on the screen, which tells records of equal last names apart.
  std::string shown_first_name() { return trim(system.screen().row_text(9).substr(12, 10)); }
  // The key display: what follows the key item's name on row 5.
  std::string shown_key() {
    const std::string row = system.row(5);
    const size_t colon = row.find(": ");
    return colon == std::string::npos ? std::string() : trim(row.substr(colon + 2));
  }
};

// The look-up answer, the keys typed from the key prompt on, and the record then shown.
struct ChangeCase {
  const char* name;
  const char* keys;
  const char* last_name;
  const char* first_name;
  const char* key_shown;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name << " (" << c.keys << ")"; }

class BrowseAfterChangeCaseTest : public BrowseAfterChangeTest,
                                  public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(BrowseAfterChangeCaseTest, StepsFromTheRecordsNewPlace) {
  make_members();
  system.type(std::string("UF{RET}MEMBERS{RET}") + GetParam().keys);
  system.run_until_script_ends();
  EXPECT_EQ(shown_last_name(), GetParam().last_name);
  EXPECT_EQ(shown_first_name(), GetParam().first_name);
  EXPECT_EQ(shown_key(), GetParam().key_shown) << "the key display shows the key as the index holds it";
  EXPECT_EQ(system.row(23).substr(0, 13), "Accept (Y/N)?");
  EXPECT_EQ(system.terminal().bells(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Changes, BrowseAfterChangeCaseTest,
    ::testing::Values(
        // SMITH 3 becomes CARTER: ADAMS, CARTER, JONES, MILLER, ZANE.
        ChangeCase{"SmithToCarterThenBack", "{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}B{RET}",
                   "ADAMS", "Bob", "ADAMS"},
        ChangeCase{"SmithToCarterThenForward", "{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}F{RET}",
                   "JONES", "Dan", "JONES"},
        ChangeCase{"SmithToCarterThenForwardTwice",
                   "{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}F{RET}F{RET}", "MILLER", "Eve", "MILLER"},
        ChangeCase{"SmithToCarterBackThenForward",
                   "{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}B{RET}F{RET}", "CARTER", "Ann", "CARTER"},
        // Accepted with Y: a blank key at the key prompt goes on after the record's new place.
        ChangeCase{"SmithToCarterAcceptedThenBlankKey",
                   "{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}{RET}{RET}", "JONES", "Dan", "JONES"},
        // Reached by a step backward, then changed: the direction is that of the new place.
        ChangeCase{"StepBackToSmithToCarterThenBack",
                   "{RET}ZANE{RET}B{RET}N{RET}CARTER{RET}{RET}{RET}{RET}B{RET}", "ADAMS", "Bob", "ADAMS"},
        ChangeCase{"StepBackToSmithToCarterThenForward",
                   "{RET}ZANE{RET}B{RET}N{RET}CARTER{RET}{RET}{RET}{RET}F{RET}", "JONES", "Dan", "JONES"},
        // ADAMS 4 becomes ZANE: JONES, MILLER, SMITH, ZANE 4, ZANE 5.
        ChangeCase{"AdamsToZaneThenBack", "{RET}ADAMS{RET}N{RET}ZANE{RET}{RET}{RET}{RET}B{RET}",
                   "SMITH", "Ann", "SMITH"},
        ChangeCase{"AdamsToZaneThenForward", "{RET}ADAMS{RET}N{RET}ZANE{RET}{RET}{RET}{RET}F{RET}",
                   "ZANE", "Cat", "ZANE"},
        // JONES 6 becomes ZANE: ADAMS, MILLER, SMITH, ZANE 5, ZANE 6.
        ChangeCase{"JonesToZaneThenBack", "{RET}JONES{RET}N{RET}ZANE{RET}{RET}{RET}{RET}B{RET}",
                   "ZANE", "Cat", "ZANE"},
        ChangeCase{"JonesToZaneForwardPastTheEnd", "{RET}JONES{RET}N{RET}ZANE{RET}{RET}{RET}{RET}F{RET}",
                   "ZANE", "Dan", "ZANE"},
        // MILLER 7 becomes ABBOT: ABBOT, ADAMS, JONES, SMITH, ZANE.
        ChangeCase{"MillerToAbbotBackPastTheStart", "{RET}MILLER{RET}N{RET}ABBOT{RET}{RET}{RET}{RET}B{RET}",
                   "ABBOT", "Eve", "ABBOT"},
        ChangeCase{"MillerToAbbotThenForward", "{RET}MILLER{RET}N{RET}ABBOT{RET}{RET}{RET}{RET}F{RET}",
                   "ADAMS", "Bob", "ADAMS"},
        // A change that leaves the key in use alone leaves the position where it was.
        ChangeCase{"FirstNameChangeThenBack", "{RET}SMITH{RET}N{RET}{RET}{RET}Al{RET}{RET}B{RET}",
                   "MILLER", "Eve", "MILLER"},
        ChangeCase{"FirstNameChangeThenForward", "{RET}SMITH{RET}N{RET}{RET}{RET}Al{RET}{RET}F{RET}",
                   "ZANE", "Cat", "ZANE"},
        ChangeCase{"CityChangeByLastNameThenBack", "{RET}SMITH{RET}N{RET}{RET}{RET}{RET}Aachen{RET}B{RET}",
                   "MILLER", "Eve", "MILLER"},
        // Looked up by city: Ayr MILLER, Bath ZANE, Hull JONES, Leeds SMITH, York ADAMS.
        ChangeCase{"LastNameChangeByCityThenBack", "2{RET}Leeds{RET}N{RET}CARTER{RET}{RET}{RET}{RET}B{RET}",
                   "JONES", "Dan", "Hull"},
        ChangeCase{"CityChangeByCityThenBack", "2{RET}Hull{RET}N{RET}{RET}{RET}{RET}Zeal{RET}B{RET}",
                   "ADAMS", "Bob", "York"},
        ChangeCase{"CityChangeByCityForwardPastTheEnd",
                   "2{RET}Hull{RET}N{RET}{RET}{RET}{RET}Zeal{RET}F{RET}", "JONES", "Dan", "Zeal"}),
    NameBy<&ChangeCase::name>());
// clang-format on

// A keyed-access module whose FindKey fails with a device error once a key has been inserted.
class FindFailsAfterInsert : public BTreeKeyedAccess {
 public:
  using BTreeKeyedAccess::BTreeKeyedAccess;
  void InsertKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                 const std::string& key) override {
    BTreeKeyedAccess::InsertKey(status, index_number, record_number, key);
    inserted_ = true;
  }
  void FindKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
               std::string& key) override {
    if (inserted_) {
      status = keyed_status::kIoError;
      return;
    }
    BTreeKeyedAccess::FindKey(status, index_number, record_number, key);
  }

 private:
  bool inserted_ = false;
};

TEST_F(BrowseAfterChangeTest, AFailureFindingTheMovedEntryIsFatal) {
  system.use_keyed_access(std::make_unique<FindFailsAfterInsert>(system.files()));
  make_members();
  system.type("UF{RET}MEMBERS{RET}{RET}SMITH{RET}N{RET}CARTER{RET}{RET}{RET}{RET}B{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  const VirtualScreen& shown = system.terminal().screens_at_waits().back();
  EXPECT_EQ(std::stoi(shown.row_text(23).substr(17, 4)), keyed_status::kIoError);
  EXPECT_EQ(std::stoi(shown.row_text(24).substr(17, 6)), 2420) << "the return to the moved entry";
}

// Steps that reverse direction more than once, reach an end by stepping, or follow a key prompt after a
// step backward: each reversal steps over the record shown, each step in the same direction does not.
INSTANTIATE_TEST_SUITE_P(
    Steps, BrowseTest,
    ::testing::Values(BrowseCase{"Smith{RET}B{RET}F{RET}", "Smith", "F after B comes back to the record"},
                      BrowseCase{"Adams{RET}F{RET}B{RET}F{RET}F{RET}", "Smith",
                                 "after a reversal to F, the next F steps once"},
                      BrowseCase{"Young{RET}B{RET}F{RET}B{RET}B{RET}", "Brown",
                                 "after a reversal to B, the next B steps once"},
                      BrowseCase{"Brown{RET}B{RET}B{RET}", "Adams", "B at the first record reached by B"},
                      BrowseCase{"Smith{RET}F{RET}F{RET}", "Young", "F at the last record reached by F"},
                      BrowseCase{"Smith{RET}B{RET}{ESC}Young{RET}B{RET}", "Smith",
                                 "a key prompt after B starts forward again"}));

// The index chosen again is rewound: a blank key starts from its first entry, not from where the last
// look-up left it.
TEST_F(UpdateFileTest, AnIndexChosenAgainStartsFromItsFirstEntry) {
  make_list(three_indexes());
  system.type("UF{RET}MEMBERS{RET}{RET}Smith{RET}{ESC}{ESC}{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(shown_last_name(), "Adams");
}

TEST_F(UpdateFileTest, AFoundRecordIsShownWithItsLabels) {
  make_list();
  system.type("UF{RET}MEMBERS{RET}Brown{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(7), std::string(66, ' ') + "Copies");
  EXPECT_EQ(system.row(8), "Last name.: Brown" + std::string(52, ' ') + "1");
  EXPECT_EQ(system.row(9), "First name: Bob");
  EXPECT_EQ(system.row(10), "City......: York");
  EXPECT_EQ(system.row(24), std::string(15, ' ') + "(D=Delete, A=Add, F=Forward, B=Backward, P=Print)");
  EXPECT_TRUE(system.screen().at(5, 12).high) << "the key display is in high intensity";
  EXPECT_EQ(system.screen().cursor_row, 23);
  EXPECT_EQ(system.screen().cursor_column, 15);
  EXPECT_EQ(system.screen().at(23, 15).character, 'Y');
}

}  // namespace
}  // namespace rd
