#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/label_sheet_fit.h"
#include "labels/print_format.h"

namespace rd {

/// A print format laid out for a sheet of labels, and the items that had to come off it.
struct SheetFormat {
  PrintFormat format;
  /// Items (1 to 14) that were placed on the format and no longer fit on the sheet's label: left
  /// unplaced, in item order.
  std::vector<int> taken_off;
};

/// `format` (a stored format, or a new one) described as the sheet `fit` asks, as Define Print Formats
/// stores a format whose description is accepted and whose starting columns are typed at Vertical
/// Alignment: labels across, width, lines, lines between rows, characters between labels, the extra
/// lines every sheet's rows, the starting columns of the labels across (those after them kept). Items
/// already placed stay where they are while they fit on the label; the others are taken off. None,
/// with the reason in `why`, when a format cannot hold the sheet: more than 5 labels across, a label
/// wider than 75 columns or narrower than the shortest item of the list (`item_lengths` 1 to 14, 0 for
/// no item), longer than 9 lines, more than 9 lines between rows or characters between labels, more
/// than 9 extra lines a sheet, or more than 99 rows. Nothing is cut to fit.
std::optional<SheetFormat> format_for_sheet(const PrintFormat& format, const SheetFit& fit,
                                            std::span<const int16_t> item_lengths, std::string* why);

}  // namespace rd
