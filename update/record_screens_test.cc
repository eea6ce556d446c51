/*
 * Checks the screen texts built from small handover blocks that list_block makes. The heading and
 * field-list tests compare whole strings over tables of cases, and the markup test sends the texts
 * through a ScreenDriver on a scripted terminal to see what reaches the screen. Each test calls
 * build before it reads a text or sets the closing mark, because build decides where the mark
 * goes.
 */
#include "update/record_screens.h"

#include <gtest/gtest.h>

#include "screen/screen_driver.h"
#include "testing/scripted_terminal.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Entry 0 of item_names is the title, so the items start at 1. The block has one index, on item 1;
// tests that need more set index_count and the index items themselves before build.
HandoverBlock list_block(const std::string& title, const std::vector<std::pair<std::string, int>>& items) {
  HandoverBlock block;
  block.max_items = kMaxItems;
  block.item_names[0] = title;
  block.item_count = static_cast<int16_t>(items.size());
  block.index_count = 1;
  block.set_index_item(1, 1);
  for (size_t i = 0; i < items.size(); ++i) {
    block.item_names[i + 1] = items[i].first;
    block.item_lengths[i + 1] = static_cast<int16_t>(items[i].second);
    // The label fill and the value column are worked out from this length, so it has to follow the
    // longest name.
    block.longest_item_name = std::max<int16_t>(block.longest_item_name, items[i].first.size());
  }
  return block;
}

// Titles and the heading and title-screen position built from them.
struct HeadingCase {
  const char* title;
  const char* heading;
  const char* position;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << "title " << printable(c.title); }

class HeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingTest, PutsTheSeparatorAndCentresTheProductName) {
  HandoverBlock block = list_block(GetParam().title, {{"Name", 5}});
  RecordScreens screens;
  screens.build(block);
  EXPECT_EQ(screens.texts[RecordScreens::kHeading], std::string("[M0201L]") + GetParam().heading + "<>");
  EXPECT_EQ(screens.printed_heading(), GetParam().heading);
  EXPECT_EQ(block.menu_texts[1], GetParam().position);
}

// The position is half the title's length, rounded down, plus 3: lengths 0 and 1 both give 03, 2
// gives 04, and 25 gives 12 + 3 = 15.
INSTANTIATE_TEST_SUITE_P(Titles, HeadingTest,
                         ::testing::Values(HeadingCase{"", "** Update File **", "[S03]"},
                                           HeadingCase{"X", "** Update File:X **", "[S03]"},
                                           HeadingCase{"AB", "** Update File: AB **", "[S04]"},
                                           HeadingCase{"ABCDEFGHIJKLMNOPQRSTUVWXY",
                                                       "** Update File: ABCDEFGHIJKLMNOPQRSTUVWXY **",
                                                       "[S15]"}),
                         NameBy<&HeadingCase::title>());

// The longest name, Postcode, has 8 characters, so Name gets 4 points and the nameless item 8
// blanks. The fourth label lies beyond the item count and becomes a single blank, which keeps its
// place in the run of texts.
TEST(RecordScreensTest, LabelsFillToTheLongestNameWithPointsOrBlanks) {
  HandoverBlock block = list_block("T", {{"Name", 20}, {"", 20}, {"Postcode", 8}});
  RecordScreens screens;
  screens.build(block);
  EXPECT_EQ(screens.texts[RecordScreens::kFirstLabel], "[R]Name....:");
  EXPECT_EQ(screens.texts[RecordScreens::kFirstLabel + 1], "[R]        :");  // a continuation of Name
  EXPECT_EQ(screens.texts[RecordScreens::kFirstLabel + 2], "[R]Postcode:");
  EXPECT_EQ(screens.texts[RecordScreens::kFirstLabel + 3], " ");
  EXPECT_EQ(screens.printed_label(1), "Name....:");
}

TEST(RecordScreensTest, TitleAndNamesTypedWithMarkupCharactersShowAsTheyAre) {
  // "[C]" in a title would clear the screen, "<" in a name would open the field list.
  HandoverBlock block = list_block("[C]Club <1>", {{"A[B", 5}, {"<X", 5}});
  block.index_count = 2;
  block.set_index_item(2, 2);
  RecordScreens screens;
  screens.build(block);
  screens.build_key_texts(block, 2);
  ScriptedTerminal terminal;
  ScreenDriver driver(terminal);
  int16_t status = 0;
  const int16_t none = 0;
  // For a row of blanks find_last_not_of gives npos, and adding 1 wraps to 0, so the result is an
  // empty string.
  auto row = [&](int r) {
    std::string text = driver.screen().row_text(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  driver.show_screen(screens.texts[RecordScreens::kHeading], status, {}, none);
  EXPECT_EQ(row(2), "** Update File: [C]Club <1> **");
  // Each label starts with [R], which moves down a row: from row 8 the two labels land on rows 9
  // and 10.
  std::string closed_labels = "[M0801]" + screens.texts[RecordScreens::kFirstLabel] +
                              screens.texts[RecordScreens::kFirstLabel + 1] + "<>";
  driver.show_screen(closed_labels, status, {}, none);
  EXPECT_EQ(row(9), "A[B:");
  // The fill is counted on the name as typed: the second name is one character shorter than the
  // first and gets one point, whatever markup_literal adds to it.
  EXPECT_EQ(row(10), "<X.:");
  EXPECT_EQ(screens.printed_label(2), "<X.:");
  std::string look_up =
      screens.texts[RecordScreens::kLookUp] + screens.texts[RecordScreens::kIndexNames] + ")<>";
  driver.show_screen(look_up, status, {}, none);
  EXPECT_EQ(row(5), "Look up by:     (1 - A[B, 2 - <X)");
  std::string key = "     ";
  std::vector<ScreenValue> values{key};
  const int16_t one = 1;
  std::string key_prompt = screens.texts[RecordScreens::kKeyPrompt];
  // With an exclamation mark as the closing mark the driver shows the field without asking for
  // input, so the terminal needs no script.
  key_prompt.back() = '!';
  driver.show_screen(key_prompt, status, values, one);
  EXPECT_EQ(row(5), "<X:");
}

// Item counts and where the value column and the closing mark go in the field list.
struct FieldListCase {
  int items;
  size_t closing_mark;  // from 0
};

void PrintTo(const FieldListCase& c, std::ostream* os) {
  *os << c.items << " items, closing mark at " << c.closing_mark;
}

class FieldListTest : public ::testing::TestWithParam<FieldListCase> {};

TEST_P(FieldListTest, WritesTheValueColumnAndPlacesTheClosingMark) {
  std::vector<std::pair<std::string, int>> items;
  for (int i = 1; i <= GetParam().items; ++i) items.push_back({"Abcdefgh", 5});  // value column 11
  HandoverBlock block = list_block("T", items);
  RecordScreens screens;
  screens.build(block);
  screens.set_closing_mark('!');
  std::string expected = RecordScreens::kFieldListTemplate;
  expected.replace(13, 2, "11");
  for (int i = 2; i <= GetParam().items; ++i) expected.replace(27 + 7 * (i - 2), 2, "11");
  expected[GetParam().closing_mark] = '!';
  EXPECT_EQ(screens.texts[RecordScreens::kFieldList], expected);
}

INSTANTIATE_TEST_SUITE_P(Items, FieldListTest,
                         ::testing::Values(FieldListCase{1, 24},     // after item 1 and the copies field
                                           FieldListCase{3, 38},     // the letter of item 4's field
                                           FieldListCase{14, 115}),  // the template's final blank
                         [](const auto& info) { return std::to_string(info.param.items) + "Items"; });

TEST(RecordScreensTest, ARebuildPutsTheOldClosingMarkBack) {
  HandoverBlock three = list_block("T", {{"A", 5}, {"B", 5}, {"C", 5}});
  RecordScreens screens;
  screens.build(three);
  screens.set_closing_mark('>');
  HandoverBlock two = list_block("T", {{"A", 5}, {"B", 5}});
  screens.build(two);
  const std::string& list = screens.texts[RecordScreens::kFieldList];
  // Three items put the mark at 17 + 21 = 38, and two put it at 31. The second build has to
  // restore the letter at 38, which belongs to item 4's field.
  EXPECT_EQ(list[38], 'A');
  EXPECT_EQ(screens.closing_mark_position(), 31u);
}

TEST(RecordScreensTest, LookUpPromptNamesTheIndexItems) {
  HandoverBlock block = list_block("T", {{"Name", 5}, {"Town", 5}, {"Code", 5}});
  block.index_count = 3;
  // The indexes run in another order than the items, which shows that the prompt goes by index
  // number: index 1 is on item 2, Town.
  block.set_index_item(1, 2);
  block.set_index_item(2, 1);
  block.set_index_item(3, 3);
  RecordScreens screens;
  screens.build(block);
  EXPECT_EQ(screens.texts[RecordScreens::kLookUp] + screens.texts[RecordScreens::kIndexNames] +
                screens.texts[RecordScreens::kLookUp + 2],
            "[M0501KL]Look up by:     (1 - Town, 2 - Name, 3 - Code)[H]<n051301>");
  // The argument is an item number, not an index number: item 2 is Town, and its 4 letters plus 3
  // give column 07.
  screens.build_key_texts(block, 2);
  EXPECT_EQ(screens.texts[RecordScreens::kKeyPrompt], "[M0501KL]Town:[H]<A000700>");
  EXPECT_EQ(screens.key_display(), "[M0507ZH]<A050700!");
}

}  // namespace
}  // namespace rd
