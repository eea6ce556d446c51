#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>

#include "handover/handover_block.h"
#include "handover/list_limits.h"

namespace rd {

inline constexpr int kTitleWidth = 25;
inline constexpr int kMinRecordLength = 16;
/// Bytes of a library record that readers and writers map; byte 256 is never used.
inline constexpr int kMappedRecordBytes = 255;

using LibraryRecordBytes = std::array<uint8_t, kMappedRecordBytes>;

/// The definition of a list as library record 1 holds it. Title and names keep their full width,
/// blank-padded, as stored; `item_lengths` is numbered as in the hand-over block: 1 to 14 the item lengths
/// (0 = not defined), 15 to 17 the item numbers of the primary index, cross index 1 and cross index 2
/// (0 = none). Entry 0 of both arrays is unused.
struct FileDefinition {
  std::string title = std::string(kTitleWidth, ' ');
  std::array<std::string, kMaxItems + 1> item_names;
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> item_lengths{};

  FileDefinition();

  /// The item number of index `j` (1 to 3), entry kMaxItems + j of `item_lengths`; 0 = none.
  int16_t index_item(int j) const {
    assert(j >= 1 && j <= kMaxIndexes);
    return item_lengths[kMaxItems + j];
  }
  void set_index_item(int j, int16_t item) {
    assert(j >= 1 && j <= kMaxIndexes);
    item_lengths[kMaxItems + j] = item;
  }

  /// Leading items with a length above 0, scanning from item 1 and stopping at the first 0: the items
  /// of a list are contiguous, so lengths stored after a 0 do not count.
  int item_count() const;
  /// 3 (link and copies) plus the lengths of the items, but at least 16.
  int record_length() const;
  /// 1, plus one for each cross index that is not 0.
  int index_count() const;
  /// Length of the key of index `j` (1 to 3): its item's length, at most 23; 0 when the index names no
  /// item from 1 to 14.
  int key_length(int j) const;
  std::string trimmed_title() const;
  std::string trimmed_name(int item) const;
  /// Length of the longest trimmed name among the items that count.
  int longest_item_name() const;
};

/// The longest item `item` (1 to 14) may be in a list whose longest trimmed item name is
/// `longest_item_name` characters: 76 less that, 10 less again for item 1.
int item_length_limit(int item, int longest_item_name);

/// The 255 mapped bytes of library record 1 for `definition`; the bytes no field covers are zero.
LibraryRecordBytes encode_file_definition(const FileDefinition& definition);
/// The definition held in the mapped bytes of library record 1. Every byte pattern gives a definition.
FileDefinition decode_file_definition(std::span<const uint8_t, kMappedRecordBytes> bytes);

/// Puts `definition` into the hand-over block as a list is opened: `item_names` 0 the trimmed title and
/// 1 to `item_count` the trimmed names (later entries emptied), `item_lengths` 1 to 17 as stored, and
/// `item_count`, `longest_item_name`, `record_length` and `index_count` derived.
void put_definition(const FileDefinition& definition, HandoverBlock& block);

}  // namespace rd
