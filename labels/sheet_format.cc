/*
 * Turns the measurements of a label sheet into a print format, in two stages. First each
 * measurement is checked against what the format's fields can hold, and the first one out of range
 * ends the call with a sentence in `why` and no format. Only then is the caller's format copied
 * and the copy overwritten with the sheet's figures. Placed items are tested against the new label
 * size through their per-item positions, so the line lists are converted to positions before that
 * test and back again after it.
 */
#include "labels/sheet_format.h"

#include <algorithm>

namespace rd {
namespace {

// The most a one-digit field of the format description holds (lines between rows, characters between
// labels, extra lines), and the row count's two digits.
constexpr int kMostSpacing = 9;
constexpr int kMostEvery = 99;

}  // namespace

std::optional<SheetFormat> format_for_sheet(const PrintFormat& format, const SheetFit& fit,
                                            std::span<const int16_t> item_lengths, std::string* why) {
  // Each refusal writes through `why` unchecked, so the pointer must not be null. On success the
  // string is left as it was.
  auto refuse = [&](std::string reason) {
    *why = std::move(reason);
    return std::nullopt;
  };
  auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (fit.across < 1 || fit.across > kMaxAcross) {
    return refuse(count(fit.across, "label", "labels") + " across, more than the " +
                  std::to_string(kMaxAcross) + " a print format prints");
  }
  if (fit.width > kMaxLabelWidth) {
    return refuse("its labels are " + count(fit.width, "column", "columns") + " wide, more than the " +
                  std::to_string(kMaxLabelWidth) + " of a print format");
  }
  // 0 stands for "no item found yet". Entry 0 of the lengths is skipped because items count from
  // 1, and zero lengths are passed over: 20, 24, 12 and 5 give 5.
  int shortest = 0;
  for (size_t i = 1; i < item_lengths.size() && i <= static_cast<size_t>(kMaxItems); ++i) {
    if (item_lengths[i] > 0 && (shortest == 0 || item_lengths[i] < shortest)) shortest = item_lengths[i];
  }
  // With no items in the list `shortest` stays 0, and the label must still be at least one column
  // wide.
  if (fit.width < std::max(1, shortest)) {
    return refuse("its labels are " + count(fit.width, "column", "columns") +
                  " wide, narrower than the shortest item of the list (" + std::to_string(shortest) + ")");
  }
  if (fit.lines < 1 || fit.lines > kMaxLabelLines) {
    return refuse("its labels are " + count(fit.lines, "line", "lines") + " long, more than the " +
                  std::to_string(kMaxLabelLines) + " of a print format");
  }
  if (fit.between_lines < 0 || fit.between_lines > kMostSpacing) {
    return refuse("its rows of labels are " + count(fit.between_lines, "line", "lines") +
                  " apart, more than the " + std::to_string(kMostSpacing) + " a print format skips");
  }
  if (fit.between_chars < 0 || fit.between_chars > kMostSpacing) {
    return refuse("its labels are " + count(fit.between_chars, "column", "columns") +
                  " apart, more than the " + std::to_string(kMostSpacing) + " a print format puts between");
  }
  if (fit.rows < 1 || fit.rows > kMostEvery) {
    return refuse(count(fit.rows, "row", "rows") + " of labels a sheet, more than the " +
                  std::to_string(kMostEvery) + " a print format counts");
  }
  if (fit.extra_lines < 0 || fit.extra_lines > kMostSpacing) {
    return refuse(count(fit.extra_lines, "line", "lines") +
                  " of the page are left after a sheet's rows, more "
                  "than the " +
                  std::to_string(kMostSpacing) + " extra lines of a print format");
  }
  // This loop relies on the earlier check of `across`, which keeps `r` within the starting
  // columns.
  for (int r = 1; r <= fit.across; ++r) {
    if (fit.start_column[r] < 1 || fit.start_column[r] > kMaxStartColumn) {
      return refuse("label " + std::to_string(r) + " starts at column " +
                    std::to_string(fit.start_column[r]) + ", outside 1 to " +
                    std::to_string(kMaxStartColumn));
    }
  }

  SheetFormat fitted{format, {}};
  PrintFormat& out = fitted.format;
  LinesToPositions(out);
  // The range checks above make these narrowing casts lossless.
  out.records_across = static_cast<int16_t>(fit.across);
  out.label_width = static_cast<int16_t>(fit.width);
  out.label_lines = static_cast<int16_t>(fit.lines);
  out.skip_lines = static_cast<int16_t>(fit.between_lines);
  out.between_chars = static_cast<int16_t>(fit.between_chars);
  // The extra lines follow each sheet's last row, so that the next sheet begins a page. A sheet that
  // is one page exactly needs none, and then no row count either.
  out.extra_lines = static_cast<int16_t>(fit.extra_lines);
  out.extra_every = static_cast<int16_t>(fit.extra_lines == 0 ? 0 : fit.rows);
  for (int r = 1; r <= fit.across; ++r) out.start_column[r] = static_cast<int16_t>(fit.start_column[r]);
  for (int item = 1; item <= kMaxItems; ++item) {
    if (out.item_line[item] == 0) continue;
    // An item beyond the end of the lengths given counts as length 0.
    const int length = static_cast<size_t>(item) < item_lengths.size() ? item_lengths[item] : 0;
    // An item's last column is its column + length - 1. On a label 24 wide, a 24-character item at
    // column 2 ends at 25 and comes off, while at column 1 it ends at 24 and stays.
    if (out.item_line[item] > out.label_lines || out.item_column[item] + length - 1 > out.label_width) {
      out.item_line[item] = 0;
      out.item_column[item] = 0;
      fitted.taken_off.push_back(item);
    }
  }
  PositionsToLines(out);
  return fitted;
}

}  // namespace rd
