/*
 * Tidies and judges what was typed for a new list, leaving screens and messages to the caller.
 * Items are compacted first, since lengths, limits and index numbers refer to the compacted order.
 * The index numbers are then squeezed, and judged against the item count that the first check
 * found. Tidying changes the definition passed in; the verdicts come back in small structs.
 */
#include "define/define_file_checks.h"

#include <algorithm>
#include <utility>

#include "storage/list_names.h"

namespace rd {
namespace {

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Lengths 5, 0, 0, 7 become 5, 7, 0, 0 in the first pass; the second finds no gap, giving 2 items
// and a total of 3 + 5 + 7 = 15.
DefinitionCheck check_definition(FileDefinition& definition, int max_record_length) {
  DefinitionCheck check;
  auto& lengths = definition.item_lengths;
  auto& names = definition.item_names;

  // Each pass either finds the items contiguous or moves one item up; items only move towards item 1,
  // so the passes end.
  bool again = true;
  while (again) {
    again = false;
    check.total_length = 3;
    check.longest_item_name = 0;
    int i = 1;
    for (; i <= kMaxItems && lengths[i] != 0; ++i) {
      check.trimmed_names[i] = trim(names[i]);
      check.longest_item_name = std::max<int>(check.longest_item_name, check.trimmed_names[i].size());
      check.total_length += lengths[i];
    }
    check.item_count = i - 1;
    for (int j = i; j <= kMaxItems; ++j) {
      if (lengths[j] == 0) {
        if (!is_blank(names[j])) {
          // Filled to its old size, so the name keeps its width as a screen field.
          names[j].assign(names[j].size(), ' ');
          check.result = DefinitionCheck::kRearranged;
        }
        continue;
      }
      std::swap(names[i], names[j]);
      std::swap(lengths[i], lengths[j]);
      check.result = DefinitionCheck::kRearranged;
      again = true;
      break;
    }
  }

  if (check.item_count == 0 || is_blank(names[1])) {
    check.result = DefinitionCheck::kRefused;
    return check;
  }
  if (check.total_length > max_record_length) {
    check.result = DefinitionCheck::kRefused;
    check.message = DefinitionCheck::Message::kTotalTooLong;
    check.excess = static_cast<int16_t>(check.total_length - max_record_length);
    return check;
  }
  // A pass of its own, because the longest name, known only now, limits all items. The first item
  // over its limit is the one reported.
  for (int k = 1; k <= check.item_count; ++k) {
    const int limit = item_length_limit(k, check.longest_item_name);
    if (lengths[k] > limit) {
      check.result = DefinitionCheck::kRefused;
      check.message = DefinitionCheck::Message::kItemTooLong;
      check.item = static_cast<int16_t>(k);
      check.limit = static_cast<int16_t>(limit);
      return check;
    }
  }
  return check;
}

void squeeze_indexes(FileDefinition& definition) {
  int16_t primary = definition.index_item(1);
  int16_t cross1 = definition.index_item(2);
  int16_t cross2 = definition.index_item(3);
  // The order matters: 0, 0, 5 first becomes 0, 5, 0 and then 5, 0, 0.
  if (cross1 == 0) std::swap(cross1, cross2);
  if (primary == 0) {
    primary = cross1;
    cross1 = cross2;
    cross2 = 0;
  }
  definition.set_index_item(1, primary);
  definition.set_index_item(2, cross1);
  definition.set_index_item(3, cross2);
}

IndexCheck check_indexes(const FileDefinition& definition, int item_count) {
  IndexCheck check;
  bool numbers_valid = true;
  check.index_count = kMaxIndexes;
  for (int j = 1; j <= kMaxIndexes; ++j) {
    const int item = definition.index_item(j);
    if (item == 0) {
      --check.index_count;
    } else if (item < 1 || item > item_count || trim(definition.item_names[item]).empty()) {
      numbers_valid = false;
    }
  }
  const int primary = definition.index_item(1), cross1 = definition.index_item(2),
            cross2 = definition.index_item(3);
  // With two indexes cross index 2 is 0 after squeezing, which differs from both others. A single
  // index leaves two equal zeros, so it is exempt below.
  const bool different = cross1 != primary && cross2 != primary && cross2 != cross1;
  check.valid = numbers_valid && (check.index_count == 1 || (check.index_count > 1 && different));
  return check;
}

}  // namespace rd
