#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "storage/file_definition.h"

namespace rd {

/// What checking the items of a new list's definition found.
struct DefinitionCheck {
  enum Result : int16_t {
    kAccepted = 0,
    kRearranged = 1,  // items were moved up or names of items without a length blanked: show, then ask
    kRefused = 2,     // edit again
  };
  enum class Message { kNone, kTotalTooLong, kItemTooLong };

  Result result = kAccepted;
  Message message = Message::kNone;
  int16_t excess = 0;  // total-length message: characters beyond the largest record length
  int16_t item = 0;    // item-length message: the item and its limit
  int16_t limit = 0;
  int item_count = 0;
  int total_length = 0;  // 3 plus the lengths of the items (not yet raised to 16)
  int longest_item_name = 0;
  std::array<std::string, kMaxItems + 1> trimmed_names;  // 1 to item_count; entry 0 unused
};

/// Checks and tidies the items of `definition`: items with a length are moved up over items without one
/// (name and length together), names of items without a length are blanked, and then the definition is
/// refused when it has no items or item 1 has no name (silently), when its total length exceeds
/// `max_record_length`, or when an item is longer than 76 less the longest name (10 less for item 1).
DefinitionCheck check_definition(FileDefinition& definition, int max_record_length);

/// Squeezes out the indexes not used (the index items of the definition): a cross index 1 of 0 takes
/// cross index 2, then a primary index of 0 takes the cross indexes.
void squeeze_indexes(FileDefinition& definition);

/// The index specification of `definition` judged against its first `item_count` items.
struct IndexCheck {
  int16_t index_count = 0;  // 3, less one for each index number 0
  bool valid = false;
};

/// Each index number must be 0 or an item from 1 to `item_count` that has a name; more than one index
/// must name different items; at least one index is needed.
IndexCheck check_indexes(const FileDefinition& definition, int item_count);

}  // namespace rd
