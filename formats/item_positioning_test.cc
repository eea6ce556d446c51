// Item Positioning driven key by key through the screen: the grid rows it shows and the line lists that
// a Save stores afterwards.

#include "formats/item_positioning.h"

#include <gtest/gtest.h>

#include "formats/print_formats_test_util.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Zero times gives an empty string.
std::string repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// A case worked by hand: a list, a new label of `width` x `lines`, keys typed at the grid, rows of the
// screen as they stand then, and line list 1 of the format once it is saved.
struct WorkedCase {
  // Names the test instance through NameBy and describes the case when a test fails.
  const char* why;
  // Name and length of each item. An empty name continues the item above: after Code and NAME,
  // item 3 shows as NAME/2 when its length of 10 holds that text, and as 2/2 when its length is 5.
  std::vector<std::pair<std::string, int>> items;
  int width;
  int lines;
  // Typed at the grid only; the test itself adds the ESC and the Save.
  std::string keys;
  // Screen row and its expected text; an empty text means a blank row.
  std::vector<std::pair<int, std::string>> rows;
  LineList line_1;
};

// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// WorkedCase.
void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.why << ", keys " << printable(c.keys); }

class WorkedCaseTest : public PrintFormatsTest, public ::testing::WithParamInterface<WorkedCase> {};

// Each case is checked twice: by what the grid shows while the keys are being typed, and by what
// the saved format holds. A placement that is drawn but not stored, or stored but not drawn, fails
// one of the two.
TEST_P(WorkedCaseTest, ShowsTheGridAndStoresTheLineList) {
  const WorkedCase& c = GetParam();
  ListSpec spec;
  spec.items = c.items;
  make_list(spec);
  Described d;
  d.width = c.width;
  d.lines = c.lines;
  const std::string at_grid = new_format("LABELS", d) + c.keys;
  run(at_grid + "{ESC}S{RET}");
  // The rows are taken as they stood before ESC, because ending Item Positioning clears row 24,
  // where a "won't fit" message stands.
  const VirtualScreen& shown = screen_after(at_grid);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(row_of(shown, row), text) << "row " << row;
  const std::optional<PrintFormat> saved = stored("LABELS");
  // Stops the test here, as the next line would dereference an empty optional.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->line_items[1], c.line_1);
}

// The grid of a label 20 wide stands from column 29 to 50; one 30 wide from 24 to 55.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkedCaseTest,
    ::testing::Values(WorkedCase{"a name shorter than its item, padded with stars",
                                 {{"FIRSTNAME", 12}},
                                 20,
                                 3,
                                 "{F3}{RET}",
                                 {{6, blanks(28) + ".FIRSTNAME***" + blanks(8) + "."}},
                                 {{1, 1}}},
                      WorkedCase{"a name longer than its item gives the item number",
                                 {{"Name", 10}, {"Town", 8}, {"Zip", 5}, {"ADDRESSLINE", 5}},
                                 20,
                                 3,
                                 "{F3}4{RET}",
                                 {{6, blanks(28) + ".4****" + blanks(15) + "."}},
                                 {{1, 4}}},
                      WorkedCase{"a continuation long enough for the run's name",
                                 {{"Code", 4}, {"NAME", 10}, {"", 10}},
                                 20,
                                 3,
                                 "{F3}3{RET}",
                                 {{6, blanks(28) + ".NAME/2****" + blanks(10) + "."}},
                                 {{1, 3}}},
                      WorkedCase{"a continuation too short for the run's name gives its number",
                                 {{"Code", 4}, {"NAME", 10}, {"", 5}},
                                 20,
                                 3,
                                 "{F3}3{RET}",
                                 {{6, blanks(28) + ".2/2**" + blanks(15) + "."}},
                                 {{1, 3}}},
                      WorkedCase{"an item of 10 at column 21 of a label 30 wide ends on its last column",
                                 {{"Reference", 10}},
                                 30,
                                 3,
                                 repeat("{RIGHT}", 20) + "{F3}{RET}",
                                 {{6, blanks(23) + "." + blanks(20) + "Reference*."}, {24, ""}},
                                 {{21, 1}}},
                      WorkedCase{
                          "an item of 10 at column 22 of a label 30 wide would pass its edge",
                          {{"Reference", 10}},
                          30,
                          3,
                          repeat("{RIGHT}", 21) + "{F3}{RET}",
                          {{6, blanks(23) + "." + blanks(30) + "."}, {24, "Reference won't fit there!"}},
                          {}},
                      WorkedCase{"a label 35 wide has its borders at columns 22 and 58",
                                 {{"Name", 10}},
                                 35,
                                 2,
                                 "",
                                 {{5, blanks(21) + std::string(37, '.')},
                                  {6, blanks(21) + "." + blanks(35) + "."},
                                  {7, blanks(21) + "." + blanks(35) + "."},
                                  {8, blanks(21) + std::string(37, '.')}},
                                 {}}),
    NameBy<&WorkedCase::why>());

// The positioning tests work on the members list (Last name 15, First name 10, City 12) and a new
// label 30 wide and 3 lines long, whose grid stands from column 24 to 55, rows 5 to 9.
class PositioningTest : public PrintFormatsTest {
 protected:
  void SetUp() override { make_list(); }
  // The keys that lead from the start to the grid of the new label LABELS, with the default
  // description values.
  static std::string to_grid() {
    Described d;
    return new_format("LABELS", d);
  }
  // Runs `keys` at the grid; then ESC and Save, so that the line lists are stored.
  void run_and_save(const std::string& keys) {
    // Kept without the ESC and the Save, so that at_end() and grid_row() can look at the grid as
    // the keys left it.
    at_grid_ = to_grid() + keys;
    run(at_grid_ + "{ESC}S{RET}");
  }
  // Valid after run_and_save(), which sets the keys used here.
  const VirtualScreen& at_end() { return screen_after(at_grid_); }
  std::string grid_row(int line) { return row_of(at_end(), 5 + line); }
  PrintFormat saved() {
    std::optional<PrintFormat> format = stored("LABELS");
    EXPECT_TRUE(format);
    // A missing format has already failed the expectation; the empty one lets the test go on
    // without dereferencing nothing.
    return format.value_or(PrintFormat());
  }

  std::string at_grid_;
};

TEST_F(PositioningTest, ShowsTheLegendTheItemListAndTheCursorAtLineOneColumnOne) {
  run(to_grid());
  EXPECT_EQ(system.row(4).substr(32), "LINE  1 COL  1");
  EXPECT_EQ(system.row(16), "     Use Arrow Keys");
  EXPECT_EQ(system.row(17), "   To Position Cursor              1 - Last name");
  EXPECT_EQ(system.row(18), blanks(34) + " 2 - First name");
  EXPECT_EQ(system.row(19), "    F3 = Place Item                3 - City");
  EXPECT_EQ(system.row(20), "    F9 = Erase Item");
  EXPECT_EQ(system.row(22), "ESC to end Item Positioning");
  EXPECT_TRUE(system.screen().at(19, 5).high) << "the key name";
  EXPECT_FALSE(system.screen().at(19, 8).high);
  EXPECT_EQ(system.screen().cursor_row, 6);
  EXPECT_EQ(system.screen().cursor_column, 25);
}

TEST_F(PositioningTest, TheLegendNamesTheConfiguredKeys) {
  StartupTables tables = StartupTables::built_in();
  tables.place_key_name = "F7";
  tables.erase_key_name = "F8";
  system.use_startup_tables(tables);
  run(to_grid());
  EXPECT_EQ(system.row(19).substr(0, 20), "    F7 = Place Item ");
  EXPECT_EQ(system.row(20), "    F8 = Erase Item");
}

TEST_F(PositioningTest, TheKeysActByTheirPlaceInTheMoveKeyCodes) {
  // Place is F4 and erase F3 here: F3 erases what F4 placed, and F9 is no movement key at all.
  StartupTables tables = StartupTables::built_in();
  tables.movement_key_line = "009000010000003000002000012000011000007000";
  system.use_startup_tables(tables);
  run_and_save("{F4}{RET}{F4}{RET}{F3}1{RET}{F9}");
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(saved().line_items[1], LineList{});
  EXPECT_EQ(saved().line_items[2], (LineList{{1, 2}}));
}

// Cursor keys at the grid of 30 x 3, and where the cursor is afterwards (line, column).
struct CursorCase {
  const char* why;
  std::string keys;
  int line;
  int column;
};

class CursorTest : public PositioningTest, public ::testing::WithParamInterface<CursorCase> {};

// Stopping at an edge is silent, unlike a key that is no movement key, hence the check for no
// bells.
TEST_P(CursorTest, MovesByOneAndStopsAtTheEdges) {
  run(to_grid() + GetParam().keys);
  // The text takes 14 characters with two-digit numbers, so 16 leaves room for the terminating
  // null.
  char expected[16];
  std::snprintf(expected, sizeof expected, "LINE %2d COL %2d", GetParam().line, GetParam().column);
  EXPECT_EQ(system.row(4).substr(32), expected);
  EXPECT_EQ(system.screen().cursor_row, 5 + GetParam().line);
  EXPECT_EQ(system.screen().cursor_column, 24 + GetParam().column);
  EXPECT_EQ(system.terminal().bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CursorTest,
    ::testing::Values(CursorCase{"right and down", "{RIGHT}{RIGHT}{DOWN}", 2, 3},
                      CursorCase{"left and up at the first line and column", "{LEFT}{UP}", 1, 1},
                      CursorCase{"right past the last column", repeat("{RIGHT}", 35), 1, 30},
                      CursorCase{"down past the last line", repeat("{DOWN}", 5), 3, 1},
                      CursorCase{"back from the far corner", repeat("{RIGHT}", 30) + "{DOWN}{DOWN}{LEFT}{UP}",
                                 2, 29}),
    NameBy<&CursorCase::why>());

// RETURN is the extended-key prefix of the built-in configuration; a letter is no movement key.
TEST_F(PositioningTest, ReturnAndOtherKeysRingTheBellAndChangeNothing) {
  // Only RIGHT moves the cursor, to column 2; RETURN, x and HOME ring once each.
  run(to_grid() + "{RIGHT}{RET}x{HOME}");
  EXPECT_EQ(system.terminal().bells(), 3);
  EXPECT_EQ(system.row(4).substr(32), "LINE  1 COL  2");
  EXPECT_EQ(system.row(24), "");
}

// Last name is 15 long, so nine letters and six stars leave 15 of the 30 columns blank.
TEST_F(PositioningTest, APlacementOffersTheNextItemOneLineLower) {
  const std::string placed = "{F3}{RET}";
  run(to_grid() + placed + "{F3}");
  EXPECT_EQ(system.row(24), "Place item number: 2");
  EXPECT_EQ(system.row(4).substr(32), "LINE  2 COL  1");
  EXPECT_EQ(row_of(screen_after(to_grid() + placed), 6), blanks(23) + ".Last name******" + blanks(15) + ".");
  EXPECT_EQ(row_of(screen_after(to_grid() + placed), 24), "") << "the prompt row is cleared";
}

TEST_F(PositioningTest, TheLastLineAndTheLastItemAreKept) {
  // City (item 3, the last) on line 3 (the last): the cursor stays on line 3 and item 3 is offered.
  const std::string placed = "{DOWN}{DOWN}{F3}3{RET}";
  // The first ESC only leaves the prompt; the one added by the helper ends Item Positioning.
  run_and_save(placed + "{F3}{ESC}");
  EXPECT_EQ(row_of(screen_after(to_grid() + placed + "{F3}"), 24), "Place item number: 3");
  EXPECT_EQ(row_of(screen_after(to_grid() + placed), 4).substr(32), "LINE  3 COL  1");
  EXPECT_EQ(saved().line_items[3], (LineList{{1, 3}}));
}

TEST_F(PositioningTest, ItemsMayTouchButNotOverlap) {
  // Last name takes columns 1 to 15; First name fits at 16 and not at 15.
  run_and_save("{F3}{RET}{UP}" + repeat("{RIGHT}", 14) + "{F3}{RET}{RIGHT}{F3}{RET}");
  EXPECT_EQ(row_of(screen_after(to_grid() + "{F3}{RET}{UP}" + repeat("{RIGHT}", 14) + "{F3}{RET}"), 24),
            "First name won't fit there!");
  EXPECT_EQ(saved().line_items[1], (LineList{{1, 1}, {16, 2}}));
  EXPECT_EQ(grid_row(1), blanks(23) + ".Last name******First name     .");
}

// This is the other side of the overlap check, where the neighbour starts to the right of the
// cursor: 10 + 12 = 22 is above 20, so City is refused and First name stays alone on the line.
TEST_F(PositioningTest, AnItemRunningIntoTheNextOneDoesNotFit) {
  // First name at column 20; City at column 10 would end at 21.
  const std::string refused = repeat("{RIGHT}", 19) + "{F3}2{RET}{UP}" + repeat("{LEFT}", 10) + "{F3}3{RET}";
  run_and_save(refused);
  EXPECT_EQ(row_of(screen_after(to_grid() + refused), 24), "City won't fit there!");
  EXPECT_EQ(saved().line_items[1], (LineList{{20, 2}}));
}

// On a width of 30, 17 + 15 = 32 is above 31, so the item is refused. The cursor key removes the
// message as well as moving the cursor. The one bell belongs to the refusal.
TEST_F(PositioningTest, TheWontFitMessageIsInHighIntensityAndGoesAtTheNextCursorKey) {
  const std::string refused = repeat("{RIGHT}", 16) + "{F3}{RET}";  // Last name at 17 ends at 31
  run(to_grid() + refused + "{LEFT}");
  const VirtualScreen& message = screen_after(to_grid() + refused);
  EXPECT_EQ(row_of(message, 24), "Last name won't fit there!");
  EXPECT_TRUE(message.at(24, 1).high);
  EXPECT_EQ(row_of(message, 4).substr(32), "LINE  1 COL 17") << "the cursor stays";
  EXPECT_EQ(system.row(24), "");
  EXPECT_EQ(system.terminal().bells(), 1);
}

TEST_F(PositioningTest, ANumberOutsideTheItemsRingsTheBellAndAsksAgain) {
  run_and_save("{F3}4{RET}0{RET}2{RET}");
  EXPECT_EQ(system.terminal().bells(), 2);
  EXPECT_EQ(saved().line_items[1], (LineList{{1, 2}}));
}

// ESC at either prompt goes back to the grid, which still reads keys: F9 after the first one opens
// the erase prompt.
TEST_F(PositioningTest, EscapeAtThePromptPlacesNothing) {
  run_and_save("{F3}{ESC}{F9}{ESC}");
  EXPECT_EQ(row_of(screen_after(to_grid() + "{F3}{ESC}"), 24), "");
  EXPECT_EQ(row_of(screen_after(to_grid() + "{F3}{ESC}"), 4).substr(32), "LINE  1 COL  1");
  EXPECT_EQ(saved().line_items[1], LineList{});
}

TEST_F(PositioningTest, PlacingAPlacedItemMovesIt) {
  // Last name from line 1, column 1 to line 3, column 5.
  run_and_save("{F3}{RET}{DOWN}" + repeat("{RIGHT}", 4) + "{F3}1{RET}");
  EXPECT_EQ(grid_row(1), blanks(23) + "." + blanks(30) + ".");
  EXPECT_EQ(grid_row(3), blanks(23) + ".    Last name******" + blanks(11) + ".");
  const PrintFormat format = saved();
  EXPECT_EQ(format.line_items[1], LineList{});
  EXPECT_EQ(format.line_items[3], (LineList{{5, 1}}));
}

// The old place covers columns 1 to 15 and the new one 3 to 17. The row is right only if the old
// text is blanked before the new one is drawn; the other order would wipe columns 3 to 15.
TEST_F(PositioningTest, AnItemMayBePlacedOverItsOwnOldPlace) {
  run_and_save("{F3}{RET}{UP}{RIGHT}{RIGHT}{F3}1{RET}");
  EXPECT_EQ(system.terminal().bells(), 0);
  EXPECT_EQ(grid_row(1), blanks(23) + ".  Last name******" + blanks(13) + ".");
  EXPECT_EQ(saved().line_items[1], (LineList{{3, 1}}));
}

TEST_F(PositioningTest, EraseTakesAnItemOffTheGrid) {
  run_and_save("{F3}{RET}{F3}{RET}{F9}1{RET}");
  EXPECT_EQ(grid_row(1), blanks(23) + "." + blanks(30) + ".");
  EXPECT_EQ(grid_row(2), blanks(23) + ".First name" + blanks(20) + ".");
  const PrintFormat format = saved();
  EXPECT_EQ(format.line_items[1], LineList{});
  EXPECT_EQ(format.line_items[2], (LineList{{1, 2}}));
}

// Item 3 is a valid number, so erasing it is silent although it has no place. Item 5 rings and is
// asked again, which is why an ESC follows to leave that prompt.
TEST_F(PositioningTest, EraseOfAnItemNotPlacedChangesNothing) {
  run_and_save("{F3}{RET}{F9}3{RET}{F9}5{RET}{ESC}");
  EXPECT_EQ(system.terminal().bells(), 1) << "item 5: the list has three";
  EXPECT_EQ(saved().line_items[1], (LineList{{1, 1}}));
}

TEST_F(PositioningTest, EndRebuildsTheLineListsInColumnOrder) {
  // Placed right to left and over two lines: each list is in ascending column order.
  run_and_save(repeat("{RIGHT}", 18) + "{F3}2{RET}{UP}" + repeat("{LEFT}", 18) + "{F3}3{RET}{F3}1{RET}");
  const PrintFormat format = saved();
  EXPECT_EQ(format.line_items[1], (LineList{{1, 3}, {19, 2}}));
  EXPECT_EQ(format.line_items[2], (LineList{{1, 1}}));
}

// Rows 17 and 22 held parts of the legend before; the command list now takes their place, and row
// 16 stays blank.
TEST_F(PositioningTest, EndClearsTheLegendForTheCommandLine) {
  run(to_grid() + "{ESC}");
  EXPECT_EQ(system.row(16), "");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
  EXPECT_EQ(system.row(22), "    S - Save Definition");
  EXPECT_EQ(system.row(24), "    Selection:");
}

// The second ESC rebuilds the lists from the placement table, so item 1 is saved only if the table
// still holds it from the first run.
TEST_F(PositioningTest, PositionsAreKeptWhenPositioningStartsAgain) {
  // Ended, and started again from the command line: the grid is not drawn anew and the placed items
  // stay where they are; the cursor starts at line 1, column 1 with item 1.
  run_and_save("{F3}{RET}{ESC}I{RET}{DOWN}{DOWN}{F3}3{RET}");
  const PrintFormat format = saved();
  EXPECT_EQ(format.line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(format.line_items[3], (LineList{{1, 3}}));
}

TEST_F(PositioningTest, NothingFitsOnALabelWithoutLines) {
  Described d;
  d.lines = 0;
  run(new_format("LABELS", d) + "{F3}{RET}");
  EXPECT_EQ(system.row(24), "Last name won't fit there!");
  EXPECT_EQ(system.row(5), blanks(23) + std::string(32, '.'));
  EXPECT_EQ(system.row(6), blanks(23) + std::string(32, '.'));
}

// Only the line lists are set here, so the row is right only if the placement table is filled from
// them on loading. First name takes columns 1 to 10, column 11 is blank, City takes 12 to 23 and
// seven blanks complete the 30.
TEST_F(PositioningTest, AStoredFormatShowsItsItemsWhenLoaded) {
  PrintFormat format = layout(1, 30, 3);
  format.line_items[2] = {{1, 2}, {12, 3}};
  store("LABELS", format);
  run("LABELS{RET}");
  EXPECT_EQ(system.row(7), blanks(23) + ".First name City********" + blanks(7) + ".");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
}

}  // namespace
}  // namespace rd
