#include <gtest/gtest.h>

#include "frame/menu_program.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  SystemHarness system;
};

TEST_F(MainMenuTest, ShowsTheMenuAndAsksForASelection) {
  system.run_until_script_ends();
  EXPECT_EQ(system.row(1), std::string(33, ' ') + "ROSTER DESK" + std::string(30, ' ') + "v2.00");
  EXPECT_EQ(system.row(6), std::string(28, ' ') + "SF - Select File");
  EXPECT_EQ(system.row(9), std::string(28, ' ') + "DP - Define Print Formats");
  EXPECT_EQ(system.row(12), std::string(28, ' ') + "?  - Get Help!");
  EXPECT_EQ(system.row(13), std::string(28, ' ') + "EN - End Roster Desk");
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_TRUE(system.screen().at(6, 29).high);   // the code in high intensity
  EXPECT_FALSE(system.screen().at(6, 34).high);  // its text in normal intensity
  EXPECT_EQ(system.row(22), "");                 // no list selected: no current-file line
  EXPECT_EQ(system.screen().cursor_row, 16);
  EXPECT_EQ(system.screen().cursor_column, 46);
}

// Answers at the selection that are refused with the bell and asked again.
struct RefusedSelection {
  const char* keys;
  const char* why;
};

void PrintTo(const RefusedSelection& c, std::ostream* os) { *os << c.why << ": " << printable(c.keys); }

class RefusedSelectionTest : public MainMenuTest, public ::testing::WithParamInterface<RefusedSelection> {};

TEST_P(RefusedSelectionTest, SoundsTheBellAndAsksAgain) {
  system.type(GetParam().keys);
  system.run_until_script_ends();
  EXPECT_EQ(system.terminal().bells(), 1) << GetParam().why;
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF"}));
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.screen().row_text(16).substr(45, 2), "  ") << "the answer is blank again";
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedSelectionTest,
                         ::testing::Values(RefusedSelection{"FU{RET}", "found at position 2: even"},
                                           RefusedSelection{" E{RET}", "found at position 14: even"},
                                           RefusedSelection{"S{RET}", "\"S \" is no code"},
                                           RefusedSelection{"{RET}", "two blanks"},
                                           RefusedSelection{"XX{RET}", "not found"},
                                           RefusedSelection{"{ESC}", "ESC at the selection"}),
                         NameBy<&RefusedSelection::why>());

// Answers that select a command, and the program that carries it out.
struct Selection {
  const char* keys;
  int16_t choice;
  std::vector<std::string> programs;
  const char* screen_text;
};

void PrintTo(const Selection& c, std::ostream* os) { *os << c.keys << " (choice " << c.choice << ")"; }

class SelectionTest : public MainMenuTest, public ::testing::WithParamInterface<Selection> {};

TEST_P(SelectionTest, CarriesOutTheCommandWhereItIsOwned) {
  system.type(GetParam().keys);
  system.run_until_script_ends();
  EXPECT_EQ(system.block().pending_choice, GetParam().choice);
  EXPECT_EQ(system.programs_run(), GetParam().programs);
  EXPECT_TRUE(system.screen_shows(GetParam().screen_text)) << system.screen().dump();
  EXPECT_EQ(system.terminal().bells(), 0);
}

const std::vector<std::string> kStartedOnly = {"RDSTART", "RDUF"};
const std::vector<std::string> kToDefineFile = {"RDSTART", "RDUF", "RDDF"};
const std::vector<std::string> kToCombine = {"RDSTART", "RDUF", "RDCF"};

INSTANTIATE_TEST_SUITE_P(Answers, SelectionTest,
                         // Select File asks for the list on the menu screen; with no list current, Update
                         // File, Produce Report and Define Print Formats ask for one first.
                         ::testing::Values(Selection{"sf{RET}", 1, kStartedOnly, "Current File:"},
                                           Selection{"UF{RET}", 2, kStartedOnly, "Current File:"},
                                           Selection{"PR{RET}", 3, kStartedOnly, "Current File:"},
                                           Selection{"DP{RET}", 4, kStartedOnly, "Current File:"},
                                           Selection{"DF{RET}", 5, kToDefineFile, "** Define File **"},
                                           Selection{"CF{RET}", 6, kToCombine, "** Combine Files **"}),
                         NameBy<&Selection::keys>());

TEST_F(MainMenuTest, EndClearsTheScreenAndForgetsTheList) {
  system.type("EN{RET}");
  EXPECT_EQ(system.run(), RunEnd::kEnded);
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(system.row(r), "") << "row " << r;
  EXPECT_FALSE(system.screen().at(1, 1).high);
  EXPECT_EQ(system.block().pending_choice, command::kEnd);
}

TEST_F(MainMenuTest, ASelectionTypedTooLongKeepsItsFirstTwoLetters) {
  // "END" fills the two-character selection with "EN"; "D" and "X" are refused, one bell each.
  system.type("ENDX{RET}");
  EXPECT_EQ(system.run(), RunEnd::kEnded);
  EXPECT_EQ(system.terminal().bells(), 2);
  EXPECT_EQ(system.block().pending_choice, command::kEnd);
}

TEST_F(MainMenuTest, ACommandReturnsToTheMenuOfTheProgramThatCarriedItOut) {
  // Define File in RDDF (left with ESC at its name prompt), back to RDDF's menu; Update File passes
  // back to RDUF, which asks for a list (left with ESC).
  system.type("DF{RET}{ESC}UF{RET}{ESC}EN{RET}");
  EXPECT_EQ(system.run(), RunEnd::kEnded);
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF", "RDDF", "RDUF"}));
}

TEST_F(MainMenuTest, ProduceReportInDefineFileWithoutAListGoesToUpdateFileFirst) {
  system.type("DF{RET}{ESC}PR{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF", "RDDF", "RDUF"}));
  EXPECT_EQ(system.block().pending_choice, command::kProduceReport);
  EXPECT_EQ(system.row(22), "         Current File:");
}

// The title screen of a command: the product name placed by the program that carries the command out.
struct TitlePosition {
  const char* keys;
  int column;
};

void PrintTo(const TitlePosition& c, std::ostream* os) { *os << c.keys << " (column " << c.column << ")"; }

class TitlePositionTest : public MainMenuTest, public ::testing::WithParamInterface<TitlePosition> {};

TEST_P(TitlePositionTest, PutsTheProductNameWhereTheProgramWantsIt) {
  system.type(GetParam().keys);
  system.run_until_script_ends();
  EXPECT_EQ(system.screen().row_text(1).find("ROSTER DESK"), static_cast<size_t>(GetParam().column - 1))
      << system.screen().dump();
}

INSTANTIATE_TEST_SUITE_P(Programs, TitlePositionTest,
                         ::testing::Values(TitlePosition{"DF{RET}", 3},   // RDDF: two blanks
                                           TitlePosition{"CF{RET}", 4}),  // RDCF: three blanks
                         NameBy<&TitlePosition::keys>());

class ListSelectedTest : public MainMenuTest {
 protected:
  void SetUp() override {
    system.start_up();
    HandoverBlock& b = system.block();
    b.current_file = "B:MEMBERS";
    b.item_names[0] = "Club members";  // 12 characters
    b.used_count = 12;
    b.capacity = 102;
  }
};

TEST_F(ListSelectedTest, ShowsTheCurrentFileLineWithTheDriveLetter) {
  system.run_from("RDUF", true);
  // The name at column 24, the used count in five digits at 38, the remaining count at 57.
  EXPECT_EQ(system.row(22), "         Current file: B:MEMBERS        12 Records used    88 Remaining");
  EXPECT_TRUE(system.screen().at(22, 24).high);
}

// Produce Report and Define Print Formats open the current list's files: these tests give them a list
// on drive C, of the same title.
class ListOnDriveTest : public ListSelectedTest {
 protected:
  void SetUp() override {
    ListSelectedTest::SetUp();
    TestList(system.files(), ListSpec{}).create();
    system.block().current_file = "MEMBERS";
  }
};

TEST_F(ListOnDriveTest, ProduceReportAndPrintFormatsPassOnWhenAListIsCurrent) {
  system.type("PR{RET}{ESC}DP{RET}{ESC}EN{RET}");
  EXPECT_EQ(system.run_from("RDUF"), RunEnd::kEnded);
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDUF", "RDPR", "RDDP"}));
}

TEST_F(ListOnDriveTest, TitleCentredOverTheHeadingOfTheReportAndFormatPrograms) {
  system.type("PR{RET}");
  system.run_from("RDUF", true);
  // 12 div 2 + 4 = 10 blanks before the name in RDPR.
  EXPECT_EQ(system.screen().row_text(1).find("ROSTER DESK"), 10u);
  system.type("{ESC}DP{RET}");
  system.run_from("RDPR", true);
  EXPECT_EQ(system.screen().row_text(1).find("ROSTER DESK"), 13u);  // 12 div 2 + 7 in RDDP
}

TEST_F(ListSelectedTest, ReportRunHandsBackToTheReportMenu) {
  system.block().pending_choice = command::kReportRunFinished;
  switch_menu_arrangement(system.block());  // a program is entered in the command arrangement
  // RDPR as RDPRX leaves it at the end of a run (the run itself is tested with the report run).
  system.run_from("RDPR", true);
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDPR"}));
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.block().pending_choice, command::kReportRunFinished);
}

}  // namespace
}  // namespace rd
