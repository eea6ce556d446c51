// Sheets of the installed catalogue printed through a print format laid out for them: a full sheet of
// labels, every line of every label filled to its width, printed by the PDF printer that ROSTER_SHEET
// sets up, read back from the PDF. Every character's glyph box lies inside its own label's rectangle
// less the inner margin, and so does every dark pixel of the rendered page.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"
#include "host/pdf_printer.h"
#include "host/printer.h"
#include "labels/label_layout.h"
#include "labels/sheet_format.h"
#include "testing/pdf_reading.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// pdftotext gives boxes to a few decimals; this is rounding, not a character outside its label.
constexpr double kBoxRounding = 0.01;

const SheetCatalog& installed_catalog() {
  static const SheetCatalog catalog = [] {
    const std::filesystem::path directory = sheets_directory(nullptr);
    const DriveMap drives(directory);
    HostFileSystem files(drives);
    return read_sheet_catalog(files, directory);
  }();
  return catalog;
}

// The rectangle of one label less its margin, in points from the sheet's top left corner.
struct Inner {
  double left, top, right, bottom;
  bool holds(double x_min, double y_min, double x_max, double y_max, double slack) const {
    return x_min >= left - slack && y_min >= top - slack && x_max <= right + slack && y_max <= bottom + slack;
  }
};

Inner inner_of(const LabelSheet& sheet, int across, int row) {
  const SheetLayout& layout = sheet.layouts[0];
  const double left = layout.x0 + across * layout.dx + sheet.margin;
  const double top = layout.y0 + row * layout.dy + sheet.margin;
  return {left, top, left + sheet.width - 2 * sheet.margin, top + sheet.height - 2 * sheet.margin};
}

// "NNL" then the label's width of "M": label NN's line L, as wide as the label.
std::string line_text(int label, int line, int width) {
  char head[8];
  std::snprintf(head, sizeof head, "%02d%d", label, line);
  std::string text = head;
  text.resize(width, 'M');
  return text;
}

class SheetPrintTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SheetPrintTest, EveryCharacterOfAFullSheetLiesInsideItsOwnLabel) {
  const LabelSheet* sheet = find_sheet(installed_catalog(), GetParam());
  ASSERT_NE(sheet, nullptr) << GetParam() << " is in glabels-data, installed by run-tests and start";
  std::string why;
  const std::optional<SheetFit> fit = fit_sheet(*sheet, &why);
  ASSERT_TRUE(fit) << why;

  // One item a line, each as wide as the label, placed at its column 1.
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> lengths{};
  for (int line = 1; line <= fit->lines; ++line) lengths[line] = static_cast<int16_t>(fit->width);
  PrintFormat stored;
  stored.records_across = 1;
  stored.label_width = kMaxLabelWidth;
  stored.label_lines = kMaxLabelLines;
  for (int line = 1; line <= fit->lines; ++line) stored.line_items[line] = {{1, static_cast<int16_t>(line)}};
  const std::optional<SheetFormat> format =
      format_for_sheet(stored, *fit, std::span(lengths).first(kMaxItems + 1), &why);
  ASSERT_TRUE(format) << why;
  ASSERT_TRUE(format->taken_off.empty());

  const int labels = fit->across * fit->rows;
  std::vector<LabelValues> values(labels);
  for (int n = 1; n <= labels; ++n) {
    for (int line = 1; line <= fit->lines; ++line) values[n - 1][line] = line_text(n, line, fit->width);
  }
  TemporaryDirectory temp;
  const std::string sheet_name = sheet->name();
  std::unique_ptr<Printer> printer =
      printer_from_setting(("pdf:" + temp.path().string()).c_str(), {nullptr, nullptr, sheet_name.c_str()});
  PrinterLabelOutput output(*printer);
  LabelList source(std::move(values));
  LabelLayout layout(format->format, lengths);
  printer->begin();
  EXPECT_EQ(layout.print_rows(source, output), fit->rows);
  ASSERT_EQ(printer->end(), PrintOutcome::kPrinted) << printer->failure();

  std::vector<std::filesystem::path> pdfs;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) pdfs.push_back(entry.path());
  ASSERT_EQ(pdfs.size(), 1u);
  const PdfInfo info = pdf_info(pdfs[0]);
  EXPECT_EQ(info.pages, 1) << "a sheet is one page, its extra lines included";
  EXPECT_NEAR(info.page_width, fit->paper.width, 0.01);
  EXPECT_NEAR(info.page_height, fit->paper.height, 0.01);

  const std::vector<PdfWord> words = pdf_words(pdfs[0]);
  ASSERT_EQ(words.size(), static_cast<size_t>(labels * fit->lines));
  std::map<std::string, int> seen;
  for (const PdfWord& word : words) {
    SCOPED_TRACE(word.text);
    ASSERT_EQ(word.text.size(), static_cast<size_t>(fit->width)) << "one label's line, whole";
    const int n = std::stoi(word.text.substr(0, 2));
    const int line = word.text[2] - '0';
    ASSERT_EQ(word.text, line_text(n, line, fit->width));
    ++seen[word.text];
    const Inner inner = inner_of(*sheet, (n - 1) % fit->across, (n - 1) / fit->across);
    EXPECT_TRUE(inner.holds(word.x_min, word.y_min, word.x_max, word.y_max, kBoxRounding))
        << "label " << n << " line " << line << ": box " << word.x_min << "," << word.y_min << " to "
        << word.x_max << "," << word.y_max << " outside " << inner.left << "," << inner.top << " to "
        << inner.right << "," << inner.bottom;
    // The whole line: its box ends at the last glyph's advance, to a few hundredths of a point.
    EXPECT_NEAR(word.x_max - word.x_min, fit->width * kPointsPerColumn, 0.05);
  }
  EXPECT_EQ(seen.size(), words.size()) << "every line of every label once";

  // The ink, rendered: no dark pixel outside the labels' inner rectangles (a pixel's width of slack,
  // for the edges of anti-aliased glyphs).
  constexpr int kDots = 144;
  const double points_per_dot = 72.0 / kDots;
  const GreyImage page = render_pdf_page(pdfs[0], 1, kDots);
  std::vector<Inner> inners;
  for (int row = 0; row < fit->rows; ++row) {
    for (int across = 0; across < fit->across; ++across) inners.push_back(inner_of(*sheet, across, row));
  }
  int dark = 0, outside = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.at(x, y) >= 160) continue;
      ++dark;
      const double px = (x + 0.5) * points_per_dot, py = (y + 0.5) * points_per_dot;
      bool inside = false;
      for (const Inner& inner : inners) inside = inside || inner.holds(px, py, px, py, points_per_dot);
      if (!inside) ++outside;
    }
  }
  EXPECT_GT(dark, labels * fit->lines * fit->width * 10) << "the characters were drawn";
  EXPECT_EQ(outside, 0);
}

// A Letter sheet of 3 x 10 address labels, an A4 sheet of 3 x 7 and one of 2 x 7.
INSTANTIATE_TEST_SUITE_P(InstalledSheets, SheetPrintTest,
                         ::testing::Values("Avery 5160", "Avery L7160", "Avery L7163"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace rd
