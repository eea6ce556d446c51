#include "host/label_sheet_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rd {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// Lengths of the catalogue are given to a few decimals; this much of a point is rounding, not room.
constexpr double kRounding = 1e-6;
// The PDF places a glyph within a few hundredths of a point of its grid position: the fit keeps this
// much inside every edge of a label's inner rectangle.
constexpr double kPlacing = 0.1;
// Labels that overlap by less than this are touching labels given to a tenth of a millimetre (the
// catalogue has such); the fit keeps every character inside its own label all the same.
constexpr double kOverlapAllowed = 1.0;

// Points as the offset's whole hundredths of a millimetre, rounded up: the print then starts on or
// just inside the edge it is put on, never outside it.
double hundredths_up(double points) {
  return std::ceil(points / kPointsPerMillimetre * 100 - kRounding) / 100;
}

int whole(double value) { return static_cast<int>(std::floor(value + kRounding)); }

struct Rows {
  int pitch = 0;   // lines from one row's first line to the next row's
  int lines = 0;   // label lines whose glyphs stay inside every row's label
  double top = 0;  // points from the sheet's top edge to line 1's top, as the offset gives it
};

// The rows of the sheet printed `pitch` lines apart: the first line's glyphs on the inner top edge of
// the first row (or of the row the drift of whole lines takes highest), the lines that fit every row.
Rows rows_at_pitch(const LabelSheet& sheet, const SheetLayout& layout, int pitch) {
  double lowest_top = -std::numeric_limits<double>::infinity();
  double highest_bottom = std::numeric_limits<double>::infinity();
  for (int row = 0; row < layout.down; ++row) {
    const double printed = row * pitch * kPointsPerLine;  // row's first line, from line 1 of the page
    const double label_top = layout.y0 + row * layout.dy;
    lowest_top = std::max(lowest_top, label_top + sheet.margin + kPlacing - printed);
    highest_bottom = std::min(highest_bottom, label_top + sheet.height - sheet.margin - kPlacing - printed);
  }
  Rows rows;
  rows.pitch = pitch;
  rows.top = hundredths_up(lowest_top + kGlyphAboveLine) * kPointsPerMillimetre;
  const double room = highest_bottom - rows.top - kGlyphBelowLine;
  rows.lines = room < -kRounding ? 0 : std::min(pitch, whole(room / kPointsPerLine) + 1);
  return rows;
}

}  // namespace

std::optional<PaperSize> paper_of_sheet(const LabelSheet& sheet) {
  if (sheet.paper == "A4") return kA4;
  if (sheet.paper == "US-Letter") return kLetter;
  return std::nullopt;
}

std::string offset_setting(const PrintOffset& offset) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f,%.2f", offset.top_mm, offset.left_mm);
  return text;
}

std::optional<SheetFit> fit_sheet(const LabelSheet& sheet, std::string* why) {
  auto refuse = [&](std::string reason) {
    *why = std::move(reason);
    return std::nullopt;
  };
  switch (sheet.shape) {
    case LabelShape::kRectangle:
      break;
    case LabelShape::kRound:
      return refuse("its labels are round, and lines of characters print on rectangles only");
    case LabelShape::kEllipse:
      return refuse("its labels are ellipses, and lines of characters print on rectangles only");
    case LabelShape::kCd:
      return refuse("its labels are CD labels, and lines of characters print on rectangles only");
  }
  const std::optional<PaperSize> paper = paper_of_sheet(sheet);
  if (!paper) return refuse("its paper is " + sheet.paper + ", and the PDF printer prints on A4 and Letter");
  if (sheet.layouts.size() != 1) {
    return refuse("its labels lie in " + std::to_string(sheet.layouts.size()) +
                  " layouts, which one grid of rows and columns cannot follow");
  }
  const SheetLayout& layout = sheet.layouts[0];
  if ((layout.across > 1 && layout.dx < sheet.width - kOverlapAllowed) ||
      (layout.down > 1 && layout.dy < sheet.height - kOverlapAllowed)) {
    return refuse("its labels overlap: their pitch is less than their size");
  }
  const double inner_width = sheet.width - 2 * sheet.margin;
  const double inner_height = sheet.height - 2 * sheet.margin;
  if (inner_width < kPointsPerColumn - kRounding) {
    return refuse("its labels are narrower than one column inside their margins");
  }
  if (inner_height < kGlyphAboveLine + kGlyphBelowLine - kRounding) {
    return refuse("its labels are shorter than one line inside their margins");
  }

  SheetFit fit;
  fit.paper = *paper;
  fit.across = layout.across;
  fit.rows = layout.down;

  // Across, from column 1 on the first label's inner left edge.
  fit.offset.left_mm = hundredths_up(layout.x0 + sheet.margin + kPlacing);
  const double column_1 = fit.offset.left_mm * kPointsPerMillimetre;
  fit.width = std::numeric_limits<int>::max();
  for (int r = 1; r <= std::min(layout.across, static_cast<int>(fit.start_column.size()) - 1); ++r) {
    const double inner_left = layout.x0 + (r - 1) * layout.dx + sheet.margin + kPlacing;
    const int column =
        1 + std::max(0, static_cast<int>(std::ceil((inner_left - column_1) / kPointsPerColumn - kRounding)));
    fit.start_column[r] = column;
    const double start = column_1 + (column - 1) * kPointsPerColumn;
    fit.width =
        std::min(fit.width, whole((inner_left + inner_width - 2 * kPlacing - start) / kPointsPerColumn));
  }
  if (fit.width < 1) return refuse("its labels are narrower than one column inside their margins");
  fit.between_chars = layout.across > 1 ? fit.start_column[2] - fit.start_column[1] - fit.width : 0;

  const int page_lines = lines_per_page(*paper);
  // Down: the pitch in whole lines nearest the sheet's, or the next one where more lines fit.
  Rows rows;
  if (layout.down == 1) {
    // One row: no drift, and the row is as many lines as the label holds.
    rows = rows_at_pitch(sheet, layout, page_lines);
    rows.pitch = std::max(1, rows.lines);
  } else {
    const double pitch = layout.dy / kPointsPerLine;
    const int nearest = std::max(1, static_cast<int>(std::lround(pitch)));
    const int other = std::max(1, pitch < nearest ? nearest - 1 : nearest + 1);
    rows = rows_at_pitch(sheet, layout, nearest);
    const Rows next = rows_at_pitch(sheet, layout, other);
    if (next.lines > rows.lines) rows = next;
  }
  if (rows.lines < 1) return refuse("its labels are shorter than one line inside their margins");
  fit.lines = rows.lines;
  fit.between_lines = rows.pitch - rows.lines;
  fit.offset.top_mm = rows.top / kPointsPerMillimetre;
  fit.offset.top_mm = std::round(fit.offset.top_mm * 100) / 100;

  const int sheet_lines = rows.pitch * layout.down;
  if (sheet_lines > page_lines) {
    return refuse(std::to_string(layout.down) + " rows of " + std::to_string(rows.pitch) + " lines are " +
                  std::to_string(sheet_lines) + " lines, more than the " + std::to_string(page_lines) +
                  " of a page");
  }
  fit.extra_lines = page_lines - sheet_lines;
  return fit;
}

}  // namespace rd
