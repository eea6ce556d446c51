#pragma once

namespace rd {

/// The limits of a list, named once for every program. RDSTART copies the ones the hand-over block
/// carries into it (`max_items`, `item_name_width`, `max_key_length`, `max_record_length`).

/// Item slots of a list: items 1 to 14.
inline constexpr int kMaxItems = 14;
/// Indexes of a list: the primary index, cross index 1 and cross index 2.
inline constexpr int kMaxIndexes = 3;
/// An index key holds at most this many leading characters of its item.
inline constexpr int kMaxKeyLength = 23;
/// Width of an item name in the library record.
inline constexpr int kItemNameWidth = 14;
/// Largest data record length a definition may reach.
inline constexpr int kMaxRecordLength = 512;
/// An item may be at most this many characters long, less the length of the longest item name: the
/// record screen shows each item's field beside its name.
inline constexpr int kItemLengthBase = 76;
/// Item 1 stands beside the title on the record screen: its limit is this many characters less.
inline constexpr int kFirstItemLess = 10;
/// The files of a list: the library file, the data file and one index file per index.
inline constexpr int kListFileCount = 2 + kMaxIndexes;

}  // namespace rd
