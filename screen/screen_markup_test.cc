/*
 * Sends markup through a ScreenDriver to a ScriptedTerminal and checks the cells, cursor and bells
 * that the terminal received. The table cases are drawn over a screen full of "#", so a cell left
 * alone differs from one that was blanked. The last two tests show two screens with one driver,
 * because intensity and cursor must carry over from the first to the second.
 */
#include "screen/screen_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_driver.h"
#include "testing/scripted_terminal.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Every cell "#" in normal intensity, so that a test sees what a screen writes and what it erases.
std::string filled_screen() {
  std::string text = "[C]";
  for (int row = 1; row <= kScreenRows; ++row) {
    // M reads exactly two digits for each number, hence the added zero: "M101" would be read as
    // row 10 with a broken column. Eighty characters leave the cursor past the end of the row, and
    // the next M brings it back.
    text += "[M" + std::string(row < 10 ? "0" : "") + std::to_string(row) + "01]" + std::string(80, '#');
  }
  // Puts the cursor back on row 1, column 1, where a case without an M of its own starts writing.
  return text + "[M0101]<>";
}

std::string full_row() { return std::string(80, '#'); }
// `start` must not be longer than 80 characters, since the unsigned subtraction would wrap.
// row_of("ab") is "ab" and 78 times "#", the picture of a row that was overwritten only at its
// start.
std::string row_of(const std::string& start) { return start + std::string(80 - start.size(), '#'); }
// For rows whose remainder was erased, as by Z, K or C, where row_of is for rows that kept their
// filling.
std::string blank_row_after(const std::string& start) { return start + std::string(80 - start.size(), ' '); }

// Rows count from 1. Only the rows listed in a case are compared, so a case that must leave a
// neighbouring row alone has to list that row too.
struct RowCheck {
  int row;
  std::string text;  // all 80 characters
};

struct MarkupCase {
  // Also names the test and is what a failure prints, so it should tell the cases apart.
  const char* comment;
  // Each string is one text of the run. The split matters: a code group ends with its text, while
  // plain writing goes on in the next one.
  std::vector<std::string> texts;
  std::vector<RowCheck> rows;
  // The position as published, kept on the screen: "abcd" written from column 79 leaves the writer
  // on column 81, but the case expects 80. After R on row 24 it expects row 24, not 25.
  int cursor_row;  // 0: not checked
  int cursor_column;
  // Bells rung by the case's own screen, without those of the filling.
  int bells;
};

// Display-only screens written over a filled screen.
const MarkupCase kMarkupCases[] = {
    {"M0000 moves nowhere", {"[M0512][M0000]x<>"}, {{5, row_of(std::string(11, '#') + "x")}}, 5, 13, 0},
    {"M with 00 keeps the row, and the column",
     {"[M0310M0500M0020]x<>"},
     {{5, row_of(std::string(19, '#') + "x")}},
     5,
     21,
     0},
    {"codes of a group take effect in order",
     {"[M0420KM0607L]ab<>"},
     {{3, full_row()},
      {4, blank_row_after(std::string(19, '#'))},
      {6, blank_row_after(std::string(6, ' ') + "ab")},
      {24, std::string(80, ' ')}},
     6,
     9,
     0},
    {"RS09 lands the next character in column 10",
     {"[M0105][RS09]x<>"},
     {{1, full_row()}, {2, row_of("         x")}},
     2,
     11,
     0},
    {"RRS09 goes two rows down", {"[M0101RRS09]x<>"}, {{2, full_row()}, {3, row_of("         x")}}, 3, 11, 0},
    {"Z in a group per row blanks columns 30 to 80 of rows 17 to 23 only",
     {"[M1730ZM1830ZM1930ZM2030ZM2130ZM2230ZM2330Z]<>"},
     {{16, full_row()},
      {17, blank_row_after(std::string(29, '#'))},
      {20, blank_row_after(std::string(29, '#'))},
      {23, blank_row_after(std::string(29, '#'))},
      {24, full_row()}},
     23,
     30,
     0},
    {"erasing does not move the cursor", {"[M0510Z]x<>"}, {{5, blank_row_after("#########x")}}, 5, 11, 0},
    {"K erases to the end of the screen",
     {"[M2379K]<>"},
     {{23, blank_row_after(std::string(78, '#'))}, {24, std::string(80, ' ')}},
     23,
     79,
     0},
    {"S writes blanks, V one character in either case of hex",
     {"[M0101S03V3EV3eV5b]x<>"},
     {{1, row_of("   >>[x")}},
     1,
     8,
     0},
    {"plain > ! ] are written as they are", {"[M0101]a>!]<>"}, {{1, row_of("a>!]")}}, 1, 5, 0},
    {"characters past column 80 are dropped, the next row is untouched",
     {"[M0179]abcd<>"},
     {{1, std::string(78, '#') + "ab"}, {2, full_row()}},
     1,
     80,
     0},
    {"R on row 24 leaves the screen: nothing below is written",
     {"[M2401R]xyz<>"},
     {{24, full_row()}},
     24,
     1,
     0},
    {"B rings in order, once per code", {"[BB]<>"}, {}, 0, 0, 2},
    {"B alone, the beep text", {"[B]<>"}, {{1, full_row()}}, 1, 1, 1},
    {"C clears the screen and homes the cursor",
     {"[CL]<>"},
     {{1, std::string(80, ' ')}, {24, std::string(80, ' ')}},
     1,
     1,
     0},
    {"message of three rows with a bell",
     {"[M0701KRLB]** [H]File is full [L]- To continue addition you can:[RRS09]- Delete unused records"
      "[RS09]- Create a larger file and copy this data into it<>"},
     {{6, full_row()},
      {7, std::string(80, ' ')},
      {8, blank_row_after("** File is full - To continue addition you can:")},
      {9, std::string(80, ' ')},
      {10, blank_row_after("         - Delete unused records")},
      {11, blank_row_after("         - Create a larger file and copy this data into it")}},
     11,
     59,
     1},
    {"the texts of a run are written in order until the list",
     {"[M0101]ab", "", "cd", "<>", "ef"},
     {{1, row_of("abcd")}},
     1,
     5,
     0},
    {"a run without a field list is written and shown",
     {"[M0101]ab", "[B]cd"},
     {{1, row_of("abcd")}},
     1,
     5,
     1},
    {"text after the closing mark, and the later texts, are ignored",
     {"[M0101]ab<>cd[B]", "ef[B]"},
     {{1, row_of("ab")}},
     1,
     3,
     0},

    // Malformed markup: the bad code and the rest of its group are skipped.
    {"unknown code letter", {"[M0101]a[QB]b<>"}, {{1, row_of("ab")}}, 1, 3, 0},
    {"lower-case code letter", {"[M0101]a[b]b<>"}, {{1, row_of("ab")}}, 1, 3, 0},
    {"codes before the bad one take effect", {"[M0101]a[BQB]b<>"}, {{1, row_of("ab")}}, 1, 3, 1},
    {"M to row 25", {"[M0303][M2501B]x<>"}, {{3, row_of("##x")}}, 3, 4, 0},
    {"M to row 99", {"[M0303][M9901]x<>"}, {{3, row_of("##x")}}, 3, 4, 0},
    {"M to column 81", {"[M0303][M0181]x<>"}, {{3, row_of("##x")}}, 3, 4, 0},
    {"M with too few digits", {"[M0303][M01]x<>"}, {{3, row_of("##x")}}, 3, 4, 0},
    {"M with a bad digit", {"[M0303][M0a01]x<>"}, {{3, row_of("##x")}}, 3, 4, 0},
    {"S with one digit", {"[M0101][S5]x<>"}, {{1, row_of("x")}}, 1, 2, 0},
    {"V with a bad hex digit", {"[M0101][VG1]x<>"}, {{1, row_of("x")}}, 1, 2, 0},
    {"V cut short by the end of the group", {"[M0101][V4]x<>"}, {{1, row_of("x")}}, 1, 2, 0},
    {"unclosed [ takes the rest of its text, not the next text",
     {"[M0101]a[Bxy", "b<>"},
     {{1, row_of("ab")}},
     1,
     3,
     1},
    {"empty group does nothing", {"[M0101]a[]b<>"}, {{1, row_of("ab")}}, 1, 3, 0},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of MarkupCase.
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.comment; }

class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, WritesScreen) {
  const MarkupCase& c = GetParam();
  ScriptedTerminal terminal;
  ScreenDriver driver(terminal);
  // Starts at a value other than 0, so that the check for 0 below shows the driver has set it.
  int16_t status = -9;
  const int16_t none = 0;
  std::string fill = filled_screen();
  // Uses the same driver as the case, which therefore begins with the cursor and intensity that
  // the filling left.
  driver.show_screen(TextRun(fill), status, {}, none);
  int bells_before = terminal.bells();

  driver.show_screen(TextRun(std::span<const std::string>(c.texts)), status, {}, none);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(terminal.keys_left(), 0u);
  // A display-only screen must return without waiting for a key.
  EXPECT_TRUE(terminal.screens_at_waits().empty());
  const VirtualScreen& screen = terminal.screen();  // what the terminal was last shown
  for (const RowCheck& check : c.rows) {
    EXPECT_EQ(screen.row_text(check.row), check.text) << "row " << check.row << "\n" << screen.dump();
  }
  // A row of 0 skips the column as well.
  if (c.cursor_row != 0) {
    EXPECT_EQ(screen.cursor_row, c.cursor_row);
    EXPECT_EQ(screen.cursor_column, c.cursor_column);
  }
  EXPECT_EQ(terminal.bells() - bells_before, c.bells);
}

INSTANTIATE_TEST_SUITE_P(Markup, MarkupTest, ::testing::ValuesIn(kMarkupCases),
                         NameBy<&MarkupCase::comment>());

// Gives one letter for each column, H for high and L for normal, with both `from` and `to`
// included.
std::string intensities(const VirtualScreen& screen, int row, int from, int to) {
  std::string mask;
  for (int column = from; column <= to; ++column) mask += screen.at(row, column).high ? 'H' : 'L';
  return mask;
}

TEST(MarkupIntensity, HighAndLowApplyToWhatFollowsAndErasedCellsAreNormalBlanks) {
  ScriptedTerminal terminal;
  ScreenDriver driver(terminal);
  int16_t status = 0;
  const int16_t none = 0;
  // Row 1 gets "ab" high, "cd" normal and "ef" high, and column 7 stays as C left it, which gives
  // HHLLHHL. On row 2 "ghij" is written high, then Z from column 3 blanks "ij" and what follows,
  // leaving HHLL although high is still in force.
  std::string text = "[CM0101H]ab[L]cd[H]ef[M0201]ghij[M0203Z]<>";
  driver.show_screen(TextRun(text), status, {}, none);
  EXPECT_EQ(intensities(terminal.screen(), 1, 1, 7), "HHLLHHL");
  EXPECT_EQ(terminal.screen().row_text(2).substr(0, 4), "gh  ");
  EXPECT_EQ(intensities(terminal.screen(), 2, 1, 4), "HHLL");

  // The intensity stays in force from one screen to the next; C does not change it.
  std::string next = "[C]x<>";
  driver.show_screen(TextRun(next), status, {}, none);
  // The second text has no H, so the high "x" can only come from the H before "ef" in the first.
  EXPECT_TRUE(terminal.screen().at(1, 1).high);
  // Cells cleared by C are normal even while high is in force.
  EXPECT_EQ(intensities(terminal.screen(), 1, 2, 3), "LL");
}

TEST(MarkupCursor, TheCursorStaysFromOneScreenToTheNext) {
  ScriptedTerminal terminal;
  ScreenDriver driver(terminal);
  int16_t status = 0;
  const int16_t none = 0;
  // Leaves the cursor on row 10, column 8.
  std::string first = "[M1005]abc<>";
  std::string second = "[M0035]x<>";  // the current row, column 35
  driver.show_screen(TextRun(first), status, {}, none);
  driver.show_screen(TextRun(second), status, {}, none);
  EXPECT_EQ(terminal.screen().at(10, 35).character, 'x');
  // The "x" went to column 35, and writing it moved the cursor on by one.
  EXPECT_EQ(terminal.screen().cursor_column, 36);
}

}  // namespace
}  // namespace rd
