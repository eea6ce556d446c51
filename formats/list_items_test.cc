// The items of a list as Define Print Formats shows them: the placeholders of runs of items and of
// short items, and the item list in its two columns.

#include "formats/list_items.h"

#include <gtest/gtest.h>

#include "screen/screen_driver.h"
#include "testing/scripted_terminal.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Entry 0 is left as the block sets it, because item numbers count from 1: the first pair goes to
// entry 1. An empty name makes an item that continues the run before it.
HandoverBlock block_of(const std::vector<std::pair<std::string, int>>& items) {
  HandoverBlock block;
  block.item_count = static_cast<int16_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    block.item_names[i + 1] = items[i].first;
    block.item_lengths[i + 1] = static_cast<int16_t>(items[i].second);
  }
  return block;
}

// Placeholders beyond the worked cases of the positioning tests: the item, and what stands for it.
struct PlaceholderCase {
  const char* why;
  std::vector<std::pair<std::string, int>> items;
  int item;
  const char* placeholder;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PlaceholderCase; a failing case then prints its sentence instead of the bytes of the struct.
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << c.why; }

class PlaceholderTest : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(PlaceholderTest, IsAsLongAsTheItem) {
  // The block is a temporary that ends with this statement; ListItems keeps its own copies of the
  // names and lengths, so the next line can still read them.
  const ListItems items(block_of(GetParam().items));
  EXPECT_EQ(items.placeholder(GetParam().item), GetParam().placeholder);
}

// The cases sit on both sides of each limit. NAME continued needs 4 + 2 = 6 characters, so length
// 6 gives NAME/2, while length 5 falls back to the run's item number: 1/2 and two stars. Item 10
// is named by its number, as Longname does not fit in 1, and 10 is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Items, PlaceholderTest,
    ::testing::Values(
        PlaceholderCase{"a name exactly as long as its item", {{"Town", 4}}, 1, "Town"},
        PlaceholderCase{"a number longer than its item is cut",
                        {{"A", 1},
                         {"B", 1},
                         {"C", 1},
                         {"D", 1},
                         {"E", 1},
                         {"F", 1},
                         {"G", 1},
                         {"H", 1},
                         {"I", 1},
                         {"Longname", 1}},
                        10,
                        "1"},
        PlaceholderCase{
            "the third part of a run", {{"Street", 20}, {"", 20}, {"", 20}}, 3, "Street/3************"},
        PlaceholderCase{
            "a part exactly two longer than the name takes the name", {{"NAME", 4}, {"", 6}}, 2, "NAME/2"},
        PlaceholderCase{"a part one short of that takes the number", {{"NAME", 4}, {"", 5}}, 2, "1/2**"},
        PlaceholderCase{"a part too short for the slash", {{"NAME", 4}, {"", 1}}, 2, "1"},
        PlaceholderCase{
            "a named item ends the run", {{"NAME", 4}, {"", 8}, {"Zip", 5}, {"", 8}}, 4, "Zip/2***"},
        PlaceholderCase{"trailing blanks of a name do not count", {{"Zip   ", 3}}, 1, "Zip"}),
    NameBy<&PlaceholderCase::why>());

TEST(ListItemsTest, TheBlankerCoversTheItemsWidth) {
  const ListItems items(block_of({{"Name", 5}, {"Notes", 75}}));
  EXPECT_EQ(items.blanker(1), "[S05]");
  EXPECT_EQ(items.blanker(2), "[S75]");
}

TEST(ListItemsTest, TheItemListStandsInTwoColumnsOfSeven) {
  std::vector<std::pair<std::string, int>> list = {{"Last name", 15}, {"First", 10}, {"", 10}};
  // Items 4 to 14 bring the list to fourteen, which fills both columns down to row 23.
  for (int i = 4; i <= 14; ++i) list.emplace_back("Item" + std::to_string(i), 3);
  const ListItems items(block_of(list));
  ScriptedTerminal terminal;
  ScreenDriver screen(terminal);
  int16_t status = 0;
  const int16_t count = 0;
  screen.show_screen(TextRun(items.list_text()), status, {}, count);
  auto row = [&](int r) {
    std::string text = screen.screen().row_text(r);
    // On a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased; the
    // check of row 24 relies on this.
    return text.erase(text.find_last_not_of(' ') + 1);
  };
  // The list starts at column 35, after 34 blanks; the blank before a one-digit number belongs to
  // the item's own text.
  const std::string left(34, ' ');
  EXPECT_EQ(row(17), left + " 1 - Last name         8 - Item8");
  EXPECT_EQ(row(18), left + " 2 - First             9 - Item9");
  // Item 10 shares row 19 with item 3: 17 + (10 - 1) % 7 = 19.
  EXPECT_EQ(row(19), left + " 3 - First/2          10 - Item10");
  EXPECT_EQ(row(23), left + " 7 - Item7            14 - Item14");
  EXPECT_EQ(row(24), "");
  EXPECT_FALSE(screen.screen().at(17, 36).high);
}

TEST(ListItemsTest, NamesThatLookLikeMarkupAreShownAsTheyAre) {
  const ListItems items(block_of({{"<Zip>", 5}, {"[Box]", 5}}));
  ScriptedTerminal terminal;
  ScreenDriver screen(terminal);
  int16_t status = 0;
  const int16_t count = 0;
  screen.show_screen(TextRun(items.list_text()), status, {}, count);
  // Offset 34 is column 35, as the string counts from 0; the ten characters are five for the
  // number and dash and five for the name.
  EXPECT_EQ(screen.screen().row_text(17).substr(34, 10), " 1 - <Zip>");
  EXPECT_EQ(screen.screen().row_text(18).substr(34, 10), " 2 - [Box]");
}

}  // namespace
}  // namespace rd
