#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "handover/handover_block.h"
#include "handover/list_limits.h"

namespace rd {

/// The items of the current list as Define Print Formats shows them: a placeholder that stands for each
/// item on the positioning grid and in the test print, a blanker that takes it off the grid again, and
/// the item list below the grid. Built from the hand-over block when the command starts; item numbers
/// count from 1 (entry 0 unused).
///
/// An item without a name continues the last named item before it, which is part 1 of the run: item 3
/// without a name after item 2 named NAME is NAME/2.
class ListItems {
 public:
  explicit ListItems(const HandoverBlock& block);

  /// Items of the list, 0 to 14.
  int count() const { return count_; }
  /// Item lengths 0 to 14 (entry 0 and the items the list does not have: 0), as the label layout and
  /// RequiredSize take them.
  std::span<const int16_t> lengths() const { return lengths_; }
  int16_t length(int item) const { return lengths_[item]; }
  /// The item's own name without trailing blanks; empty for an item that continues another.
  const std::string& name(int item) const { return names_[item]; }

  /// Exactly as long as the item: a named item's name followed by "*" (its number instead when the
  /// name is longer than the item); a continuing item's run name (or the run's item number when the
  /// item is shorter than the name and two), "/", its part number and "*"; cut to the item's length.
  const std::string& placeholder(int item) const { return placeholders_[item]; }
  /// "[S" + the item's length as two digits + "]": blanks the item's width on the screen.
  const std::string& blanker(int item) const { return blankers_[item]; }
  /// The item list, rows 17 to 23: items 1 to 7 at column 35, items 8 to 14 at column 57, each as its
  /// number right-aligned in two characters, " - " and its name (NAME/2 for a continuing item).
  const std::string& list_text() const { return list_text_; }

 private:
  int count_ = 0;
  std::array<int16_t, kMaxItems + 1> lengths_{};
  std::array<std::string, kMaxItems + 1> names_;
  std::array<std::string, kMaxItems + 1> placeholders_;
  std::array<std::string, kMaxItems + 1> blankers_;
  std::string list_text_;
};

}  // namespace rd
