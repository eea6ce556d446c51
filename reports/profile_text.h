#pragma once

#include <array>
#include <string>

#include "handover/handover_block.h"
#include "handover/list_limits.h"
#include "labels/report_definition.h"

namespace rd {

/// The heading of the profile screen; ProfileText goes on after it on its row.
inline constexpr char kProfileHeading[] = "[M0501KL]Profile: Include all records<>";

/// The items of the current list as the report screens name them, and the item legend. Built once
/// when RDPR starts, from the item names of the hand-over block.
struct ItemLegend {
  /// Labels of items 1 to `item_count` as plain text (entry 0 and unused entries empty): the item's name,
  /// or for an item with a blank name the nearest named item r above it, "/" and the part number
  /// i - r + 1 ("Address/2"). An item with a blank name and no named item above it keeps a blank label.
  std::array<std::string, kMaxItems + 1> labels;
  int item_count = 0;
  /// The legend as one screen text: "[M2101KL]", then " 1-" and the label of item 1, then ", 2-" and the
  /// label of item 2 and so on, closed by "<>". An item whose number part and label would take the row
  /// past 80 columns starts a new row: "[R]" in place of its comma. Labels are shown as text, never read
  /// as markup.
  std::string text;

  /// The labels and legend of the list that `block` describes (`item_names`, `item_count`).
  static ItemLegend of(const HandoverBlock& block);
  /// The label of `item`; empty for a number that is not an item of the list.
  const std::string& label(int item) const;
};

/// The comparison phrase of `code` as ProfileText writes it, ending in "[H]" so that the value stands in
/// high intensity (" equals [H]"); empty for 0 (not yet chosen) and for a code outside 1 to 7.
const std::string& comparison_phrase(int16_t code);

/// The selection profile of `report` as one screen text, to be shown after kProfileHeading: for each
/// criterion from 1 up to the one before the first conjunction code 5 (at most ten), its conjunction text,
/// its item's label, its comparison phrase and its value, then "<>". Criterion 1 writes "for which" at
/// row 5, column 30, erases from row 6 on and starts row 6; "and" and "or" start the next row; "AND" and
/// "OR" stand indented on a row of their own, and the criterion goes on the row after. A criterion whose
/// item is still 0 shows its conjunction text only; one whose comparison is still 0 shows no phrase.
/// Labels and values are shown as text, never read as markup. An empty profile gives "<>" alone.
/// A criterion after the first whose conjunction code is not 1 to 4 ends the sentence like 5.
std::string ProfileText(const ReportDefinition& report, const ItemLegend& legend);

}  // namespace rd
