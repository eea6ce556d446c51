/*
 * Tests the tidying and judging of a list's definition without a screen or files. The item tests
 * build sparse definitions and look at both the returned check and the changed definition. The
 * index tests run the squeeze and the judgement together, as the command does, and then the
 * judgement alone with numbers that squeezing would not repair.
 */
#include "define/define_file_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rd {
namespace {

// Builds a definition from (item, value) pairs; items not mentioned keep what a new FileDefinition
// holds. Names are padded with blanks to the field width and must not be longer than it, since the
// padding length is an unsigned subtraction.
FileDefinition definition_with(const std::vector<std::pair<int, int>>& lengths_at,
                               const std::vector<std::pair<int, std::string>>& names_at) {
  FileDefinition definition;
  for (auto [item, length] : lengths_at) definition.item_lengths[item] = static_cast<int16_t>(length);
  for (auto [item, name] : names_at) {
    definition.item_names[item] = name + std::string(kItemNameWidth - name.size(), ' ');
  }
  return definition;
}

// Three passes each move one item: 3 to 1, then 7 to 2, then 14 to 3. The stray name at 5 is
// blanked in the second pass, on the way to item 7, and a fourth pass finds the items contiguous.
TEST(DefineFileChecksTest, ScatteredItemsMoveUpInTheirOrderAndStrayNamesAreBlanked) {
  FileDefinition definition =
      definition_with({{3, 10}, {7, 5}, {14, 2}}, {{3, "Name"}, {5, "Stray"}, {7, "City"}, {14, "Code"}});
  DefinitionCheck check = check_definition(definition, 512);
  EXPECT_EQ(check.result, DefinitionCheck::kRearranged);
  EXPECT_EQ(check.item_count, 3);
  EXPECT_EQ(check.total_length, 3 + 17);
  EXPECT_EQ(check.longest_item_name, 4);
  const std::vector<std::string> kNames = {"Name", "City", "Code"};
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(check.trimmed_names[k], kNames[k - 1]);
  // Entry 0 is skipped because items count from 1.
  EXPECT_EQ((std::vector<int>{definition.item_lengths.begin() + 1,
                              definition.item_lengths.begin() + kMaxItems + 1}),
            (std::vector<int>{10, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (int k = 4; k <= kMaxItems; ++k)
    EXPECT_EQ(definition.item_names[k], std::string(kItemNameWidth, ' ')) << k;
}

// Item 2 has a length but no name, which is allowed; a missing name refuses the definition for
// item 1 alone.
TEST(DefineFileChecksTest, AContiguousDefinitionIsAcceptedUnchanged) {
  FileDefinition definition = definition_with({{1, 20}, {2, 30}}, {{1, "Name"}});  // item 2 continues item 1
  FileDefinition before = definition;
  DefinitionCheck check = check_definition(definition, 512);
  EXPECT_EQ(check.result, DefinitionCheck::kAccepted);
  EXPECT_EQ(check.item_count, 2);
  EXPECT_EQ(definition.item_names, before.item_names);
  EXPECT_EQ(definition.item_lengths, before.item_lengths);
}

TEST(DefineFileChecksTest, JudgesTheItems) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> lengths;
    std::vector<std::pair<int, std::string>> names;
    DefinitionCheck::Result result;
    DefinitionCheck::Message message;
    int item;  // of the item-length message, and its limit
    int limit;
  };
  const std::string kLong = "ABCDEFGHIJKLMN";  // a name of 14
  // In the second case the total is 3 + 10 + 63 = 76, well within 512, so the item limit decides.
  // The longest name has 14 characters, which gives item 2 a limit of 62, one less than its
  // length. Measured against its own name "B" it would have passed.
  const Case kCases[] = {
      {"a stray name alone is a rearrangement: the items are shown again",
       {{1, 10}},
       {{1, "Name"}, {9, "Lost"}},
       DefinitionCheck::kRearranged,
       DefinitionCheck::Message::kNone,
       0,
       0},
      {"the limit follows the longest name, not the last one",
       {{1, 10}, {2, 63}},
       {{1, kLong}, {2, "B"}},
       DefinitionCheck::kRefused,
       DefinitionCheck::Message::kItemTooLong,
       2,
       62},
  };
  for (const Case& c : kCases) {
    FileDefinition definition = definition_with(c.lengths, c.names);
    const DefinitionCheck check = check_definition(definition, 512);
    EXPECT_EQ(check.result, c.result) << c.what;
    EXPECT_EQ(check.message, c.message) << c.what;
    EXPECT_EQ(check.item, c.item) << c.what;
    EXPECT_EQ(check.limit, c.limit) << c.what;
  }
}

TEST(DefineFileChecksTest, IndexesAreSqueezedBeforeTheyAreJudged) {
  struct Case {
    int primary, cross1, cross2;
    int squeezed_primary, squeezed_cross1, squeezed_cross2;
    int16_t index_count;
    bool valid;
  };
  // The columns are the numbers entered, the numbers after squeezing, the index count and the
  // verdict. For 0, 2, 3 the primary takes 2 and cross index 1 takes 3. For 1, 2, 1 there is no
  // gap to close, so the repeated number stays and is refused.
  const Case kCases[] = {
      {0, 0, 3, 3, 0, 0, 1, true},   // only cross index 2
      {0, 2, 3, 2, 3, 0, 2, true},   // no primary
      {1, 0, 3, 1, 3, 0, 2, true},   // no cross index 1
      {1, 2, 3, 1, 2, 3, 3, true},   // all three
      {1, 2, 1, 1, 2, 1, 3, false},  // cross index 2 repeats the primary
      {0, 0, 0, 0, 0, 0, 0, false},  // none
      {4, 0, 0, 4, 0, 0, 1, false},  // beyond the three items
  };
  for (const Case& c : kCases) {
    FileDefinition definition = definition_with({{1, 5}, {2, 5}, {3, 5}}, {{1, "A"}, {2, "B"}, {3, "C"}});
    definition.set_index_item(1, static_cast<int16_t>(c.primary));
    definition.set_index_item(2, static_cast<int16_t>(c.cross1));
    definition.set_index_item(3, static_cast<int16_t>(c.cross2));
    squeeze_indexes(definition);
    // The three numbers streamed here run together as the entered specification, so a failure can
    // be matched to its row.
    EXPECT_EQ(definition.index_item(1), c.squeezed_primary) << c.primary << c.cross1 << c.cross2;
    EXPECT_EQ(definition.index_item(2), c.squeezed_cross1) << c.primary << c.cross1 << c.cross2;
    EXPECT_EQ(definition.index_item(3), c.squeezed_cross2) << c.primary << c.cross1 << c.cross2;
    IndexCheck check = check_indexes(definition, 3);
    EXPECT_EQ(check.index_count, c.index_count) << c.primary << c.cross1 << c.cross2;
    EXPECT_EQ(check.valid, c.valid) << c.primary << c.cross1 << c.cross2;
  }
}

// An index must name an item from 1 to the item count, each item once.
TEST(DefineFileChecksTest, IndexesOutsideTheItemsOrRepeatedAreInvalid) {
  struct Case {
    const char* what;
    int item_count;
    int primary, cross1, cross2;
    bool valid;
  };
  // The range test comes before the name lookup, so neither -1 nor 15 is used to index item_names.
  // Item 4 has a name here, which shows that the item count refuses it and not a blank name.
  const Case kCases[] = {
      {"three different items", 3, 1, 2, 3, true},
      {"both cross indexes on one item", 3, 1, 2, 2, false},
      {"a negative item number", 3, -1, 0, 0, false},
      {"the item after the count, though it has a name", 3, 4, 0, 0, false},
      {"item 15 of a list of fourteen", 14, 15, 0, 0, false},
      {"item 14 of a list of fourteen", 14, 14, 0, 0, true},
  };
  for (const Case& c : kCases) {
    FileDefinition definition;
    definition.title = "Club";
    // Every item gets a length and a name, whatever the case's item count, so that the verdict
    // depends on the numbers alone.
    for (int k = 1; k <= kMaxItems; ++k) {
      const std::string name = "ITEM " + std::to_string(k);
      definition.item_lengths[k] = 5;
      definition.item_names[k] = name + std::string(kItemNameWidth - name.size(), ' ');
    }
    definition.set_index_item(1, static_cast<int16_t>(c.primary));
    definition.set_index_item(2, static_cast<int16_t>(c.cross1));
    definition.set_index_item(3, static_cast<int16_t>(c.cross2));
    EXPECT_EQ(check_indexes(definition, c.item_count).valid, c.valid) << c.what;
  }
}

}  // namespace
}  // namespace rd
