// Fuzz target: a template file of the catalogue of label sheets (host/label_sheets.h, read_sheet_file
// and resolve_equivalents), the fit of each sheet to the printer's grid (host/label_sheet_fit.h) and the
// print format laid out for it (labels/sheet_format.h).
//
// Input: the text of one template file.
//
// Checks: every sheet read has a brand and a part, a label of some size and lengths within the
// catalogue's bounds, at least one layout of 1 to 1000 labels each way, and no control character in
// any text; every problem names the file. A sheet that fits has every cell of every label, on every row
// of the sheet, inside the label less its margin, and rows and extra lines that make one page; the print
// format laid out for it is refused or lies within the record's ranges, its record read back as written.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"
#include "labels/print_format.h"
#include "labels/sheet_format.h"

namespace rd::fuzz {
namespace {

constexpr std::string_view kFile = "fuzz-templates.xml";
constexpr double kMillimetre = 72 / 25.4;

bool printable(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

bool length(double points) { return points >= 0 && points <= kMaxSheetPoints; }

void check_fit(const LabelSheet& sheet, const SheetFit& fit) {
  const SheetLayout& layout = sheet.layouts[0];
  require(sheet.shape == LabelShape::kRectangle && sheet.layouts.size() == 1,
          "only one grid of rectangles fits");
  require(fit.width >= 1 && fit.lines >= 1, "a fitted label holds a character");
  require(fit.across == layout.across && fit.rows == layout.down, "the sheet's labels across and down");
  const int pitch = fit.lines + fit.between_lines;
  require(fit.between_lines >= 0 && fit.extra_lines >= 0, "no negative spacing");
  require(pitch * fit.rows + fit.extra_lines == lines_per_page(fit.paper), "a sheet is one page");
  const double left = fit.offset.left_mm * kMillimetre;
  const double top = fit.offset.top_mm * kMillimetre;
  for (int r = 1; r <= std::min(layout.across, kMaxAcross); ++r) {
    const double label_left = layout.x0 + (r - 1) * layout.dx;
    const double first = left + (fit.start_column[r] - 1) * kPointsPerColumn;
    require(first >= label_left + sheet.margin - 1e-6, "a label's first column inside its margin");
    require(first + fit.width * kPointsPerColumn <= label_left + sheet.width - sheet.margin + 1e-6,
            "a label's last column inside its margin");
  }
  for (int row = 0; row < layout.down; ++row) {
    const double label_top = layout.y0 + row * layout.dy;
    const double line_1 = top + row * pitch * kPointsPerLine;
    require(line_1 - kGlyphAboveLine >= label_top + sheet.margin - 1e-6,
            "a row's first line inside its margin");
    require(line_1 + (fit.lines - 1) * kPointsPerLine + kGlyphBelowLine <=
                label_top + sheet.height - sheet.margin + 1e-6,
            "a row's last line inside its margin");
  }
}

void check_format(const SheetFit& fit) {
  std::array<int16_t, kMaxItems + 1> lengths{};
  lengths[1] = 1;
  std::string why;
  const std::optional<SheetFormat> sheet = format_for_sheet(PrintFormat(), fit, lengths, &why);
  if (!sheet) {
    require(!why.empty(), "a refusal says why");
    return;
  }
  const PrintFormat& format = sheet->format;
  require(format.records_across >= 1 && format.records_across <= kMaxAcross, "labels across 1 to 5");
  require(format.label_width >= 1 && format.label_width <= kMaxLabelWidth, "width 1 to 75");
  require(format.label_lines >= 1 && format.label_lines <= kMaxLabelLines, "lines 1 to 9");
  FormatDamage damage;
  decode_format_record(encode_format_record(format), &damage);
  require(damage.empty(), "the stored record loads as it was written");
}

void check_sheets(std::span<const uint8_t> input) {
  const std::string_view xml(reinterpret_cast<const char*>(input.data()), input.size());
  SheetCatalog catalog;
  read_sheet_file(kFile, xml, catalog);
  resolve_equivalents(catalog);
  for (const std::string& problem : catalog.problems) {
    require(problem.starts_with(std::string(kFile) + ": "), "a problem names its file");
  }
  for (const LabelSheet& sheet : catalog.sheets) {
    require(!sheet.brand.empty() && !sheet.part.empty(), "a sheet has a brand and a part");
    require(printable(sheet.brand) && printable(sheet.part) && printable(sheet.description) &&
                printable(sheet.paper),
            "no control character reaches a terminal");
    require(sheet.width > 0 && sheet.height > 0 && length(sheet.width) && length(sheet.height) &&
                length(sheet.margin),
            "a label of some size within bounds");
    require(!sheet.layouts.empty(), "a layout");
    for (const SheetLayout& layout : sheet.layouts) {
      require(layout.across >= 1 && layout.across <= kMaxSheetLabels && layout.down >= 1 &&
                  layout.down <= kMaxSheetLabels,
              "1 to 1000 labels each way");
      require(length(layout.x0) && length(layout.y0) && length(layout.dx) && length(layout.dy),
              "layout lengths within bounds");
    }
    require(find_sheet(catalog, sheet.name()) != nullptr, "a sheet is found by its name");
    std::string why;
    const std::optional<SheetFit> fit = fit_sheet(sheet, &why);
    if (!fit) {
      require(!why.empty(), "a refusal says why");
      continue;
    }
    check_fit(sheet, *fit);
    check_format(*fit);
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::check_sheets(std::span(data, size));
  return 0;
}
