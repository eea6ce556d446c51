// The CSV column names of a list's items: named items, the runs of continuation items under them, and
// a definition whose first item has no name.

#include "rdtool/list_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rd {
namespace {

// Builds a definition from pairs of name and length. Items are numbered from 1, so pair 0 fills
// slot 1 and slot 0 is left as it was.
FileDefinition definition_of(const std::vector<std::pair<std::string, int>>& items) {
  FileDefinition definition;
  for (size_t i = 0; i < items.size(); ++i) {
    definition.item_names[i + 1] = items[i].first;
    // Pads the name with blanks to the fixed width, so "" becomes an all-blank name, the form a
    // continuation item has; a longer name would be cut.
    definition.item_names[i + 1].resize(kItemNameWidth, ' ');
    definition.item_lengths[i + 1] = static_cast<int16_t>(items[i].second);
  }
  definition.set_index_item(1, 1);
  return definition;
}

// The lengths decide the result only in the last case, where B's length of 0 ends the items: "A"
// alone is expected, although C has a name and a length.
TEST(ItemColumnsTest, ContinuationItemsAreNamedAfterTheItemAbove) {
  const struct {
    const char* why;
    std::vector<std::pair<std::string, int>> items;
    std::vector<std::string> columns;
  } kCases[] = {
      {"named items", {{"Last name", 15}, {"City", 12}}, {"Last name", "City"}},
      {"a run of continuations",
       {{"Name", 20}, {"Address", 30}, {"", 30}, {"", 30}, {"City", 12}},
       {"Name", "Address", "Address/2", "Address/3", "City"}},
      {"each run counts from 2", {{"A", 1}, {"", 1}, {"B", 1}, {"", 1}}, {"A", "A/2", "B", "B/2"}},
      {"no named item above", {{"", 5}, {"", 5}, {"Zip", 5}}, {"item 1", "item 2", "Zip"}},
      {"names keep inner blanks and lose trailing ones", {{"Post code   ", 8}}, {"Post code"}},
      {"items after a length of 0 do not count", {{"A", 1}, {"B", 0}, {"C", 1}}, {"A"}},
  };
  // The reason is added to the message because all cases share this one line.
  for (const auto& c : kCases) EXPECT_EQ(item_columns(definition_of(c.items)), c.columns) << c.why;
}

}  // namespace
}  // namespace rd
