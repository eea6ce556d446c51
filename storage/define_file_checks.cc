/*
 * Tidies and judges a list's definition in place. CheckDefinition closes gaps between the items,
 * measures them, and refuses a definition with no named first item, too long a record or an item
 * over its width limit. SqueezeIndexes moves the index numbers up towards the primary entry, and
 * CheckIndexes tests them against an item count. The index numbers sit in item_lengths behind the
 * items' own lengths.
 */
#include "storage/define_file_checks.h"

#include <algorithm>
#include <utility>

#include "storage/list_names.h"

namespace rd {
namespace {

constexpr int kLimitBase = 76;
constexpr int kFirstItemLess = 10;  // item 1 stands beside the title: ten columns less
constexpr int kPrimary = kMaxItems + 1;
constexpr int kCross1 = kMaxItems + 2;
constexpr int kCross2 = kMaxItems + 3;

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

DefinitionCheck CheckDefinition(FileDefinition& definition, int max_record_length) {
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
          // The blanks keep the name's old size, so a padded field stays at its width.
          names[j].assign(names[j].size(), ' ');
          check.result = DefinitionCheck::kRearranged;
        }
        continue;
      }
      // The first j is i itself, whose name was blanked above, so a blank name with length 0 moves
      // down. Lengths 5, 0, 3 become 5, 3, 0, and the next pass measures afresh.
      std::swap(names[i], names[j]);
      std::swap(lengths[i], lengths[j]);
      check.result = DefinitionCheck::kRearranged;
      again = true;
      break;
    }
  }

  // Only item 1 must have a name. A refusal replaces kRearranged, but items already moved stay
  // moved.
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
  for (int k = 1; k <= check.item_count; ++k) {
    // With a longest name of 14, item 1 may take 76 - 14 - 10 = 52 and later items 62.
    const int limit = kLimitBase - check.longest_item_name - (k == 1 ? kFirstItemLess : 0);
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

void SqueezeIndexes(FileDefinition& definition) {
  auto& lengths = definition.item_lengths;
  // Without this step 0, 0, 5 would end as 0, 5, 0; with it the result is 5, 0, 0.
  if (lengths[kCross1] == 0) std::swap(lengths[kCross1], lengths[kCross2]);
  if (lengths[kPrimary] == 0) {
    lengths[kPrimary] = lengths[kCross1];
    lengths[kCross1] = lengths[kCross2];
    lengths[kCross2] = 0;
  }
}

IndexCheck CheckIndexes(const FileDefinition& definition, int item_count) {
  const auto& lengths = definition.item_lengths;
  IndexCheck check;
  bool numbers_valid = true;
  check.index_count = 3;
  for (int entry = kPrimary; entry <= kCross2; ++entry) {
    const int item = lengths[entry];
    if (item == 0) {
      --check.index_count;
    } else if (item < 1 || item > item_count || trim(definition.item_names[item]).empty()) {
      numbers_valid = false;
    }
  }
  const int primary = lengths[kPrimary], cross1 = lengths[kCross1], cross2 = lengths[kCross2];
  const bool different = cross1 != primary && cross2 != primary && cross2 != cross1;
  // A single index leaves two entries equal at 0, so the entries are compared only from two
  // indexes up: 1, 2, 0 passes and 2, 2, 0 fails.
  check.valid = numbers_valid && (check.index_count == 1 || (check.index_count > 1 && different));
  return check;
}

}  // namespace rd
