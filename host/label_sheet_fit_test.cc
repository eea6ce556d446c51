// Sheets of labels fitted to the printer's grid: the arithmetic as a table of sheets worked out by
// hand, the sheets it refuses, and over the whole installed catalogue that every character cell of
// every fitted label lies inside that label less its inner margin.

#include "host/label_sheet_fit.h"

#include <gtest/gtest.h>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "testing/label_sheet_fixtures.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

constexpr double kMillimetre = 72 / 25.4;

const SheetCatalog& fixture_catalog() {
  static const SheetCatalog catalog = [] {
    SheetCatalog read;
    read_sheet_file("test-templates.xml", kGoodSheets, read);
    resolve_equivalents(read);
    return read;
  }();
  return catalog;
}

// A rectangle sheet of one layout, in points.
LabelSheet sheet_of(std::string paper, double width, double height, double margin, SheetLayout layout) {
  LabelSheet sheet;
  sheet.brand = "Made";
  sheet.part = "1";
  sheet.paper = std::move(paper);
  sheet.width = width;
  sheet.height = height;
  sheet.margin = margin;
  sheet.layouts = {layout};
  return sheet;
}

struct FitCase {
  LabelSheet sheet;
  SheetFit fit;
  const char* why;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.why; }

SheetFit fit_of(PaperSize paper, PrintOffset offset, int across, int width, int lines, int between_lines,
                int between_chars, int extra_lines, int rows, std::array<int, 6> columns) {
  return SheetFit{paper,         offset,        across,      width, lines,
                  between_lines, between_chars, extra_lines, rows,  columns};
}

class SheetFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(SheetFitTest, FitsAsWorkedOut) {
  std::string why;
  const std::optional<SheetFit> fit = fit_sheet(GetParam().sheet, &why);
  ASSERT_TRUE(fit) << why;
  const SheetFit& expected = GetParam().fit;
  EXPECT_EQ(fit->paper, expected.paper);
  EXPECT_NEAR(fit->offset.top_mm, expected.offset.top_mm, 1e-9);
  EXPECT_NEAR(fit->offset.left_mm, expected.offset.left_mm, 1e-9);
  EXPECT_EQ(fit->across, expected.across);
  EXPECT_EQ(fit->width, expected.width);
  EXPECT_EQ(fit->lines, expected.lines);
  EXPECT_EQ(fit->between_lines, expected.between_lines);
  EXPECT_EQ(fit->between_chars, expected.between_chars);
  EXPECT_EQ(fit->extra_lines, expected.extra_lines);
  EXPECT_EQ(fit->rows, expected.rows);
  EXPECT_EQ(fit->start_column, expected.start_column);
}

// Worked out by hand, every edge of a label's inner rectangle 0.1 point further in for the placing of
// glyphs. Test L30: column 1 on the inner left edge, 0.15625 + 0.0625 in + 0.1 pt = 5.592 mm, taken up
// to 5.60; label 2's inner edge 27.81 columns right of it, so column 29, and 24.8 columns of it inside
// the label: 24 wide; label 3 at 55.6 columns, column 57. Down: a pitch of 6 lines exactly, the glyphs
// 2.2 points above line 1 on the inner top edge (0.5 in + 4.5 pt + 2.2 pt + 0.1 pt = 15.099 mm, taken
// up to 15.10), then 48.6 points of the label left below line 1: 5 lines, 1 between. A sheet of 60
// lines and 6 extra is the Letter page of 66.
const FitCase kFitCases[] = {
    {*find_sheet(fixture_catalog(), "Test L30"),
     fit_of(kLetter, {15.10, 5.60}, 3, 24, 5, 1, 4, 6, 10, {0, 1, 29, 57}), "letter three by ten in inches"},
    {*find_sheet(fixture_catalog(), "Test L30B"),
     fit_of(kLetter, {15.10, 5.60}, 3, 24, 5, 1, 4, 6, 10, {0, 1, 29, 57}), "its equivalent"},
    // 63.5 x 38.1 mm less 1.5 mm: 23.8 columns from each start (columns 1, 27, 53); 9 lines a row,
    // 85.1 points below line 1: 8 lines.
    {*find_sheet(fixture_catalog(), "Test A21"),
     fit_of(kA4, {17.47, 8.74}, 3, 23, 8, 1, 3, 7, 7, {0, 1, 27, 53}), "a4 three by seven in millimetres"},
    // 280.9 - 10 points: 37.6 columns; label 2's inner edge 39.998 columns on (column 41); 9 lines a
    // row, 83.6 points below line 1: 7 lines.
    {*find_sheet(fixture_catalog(), "Test P14"), fit_of(kA4, {17.93, 6.50}, 2, 37, 7, 2, 3, 7, 7, {0, 1, 41}),
     "a4 two by seven in points"},
    // One row: 72 points high from 26.3, 57.6 below line 1: 5 lines, the rest of the page extra.
    {*find_sheet(fixture_catalog(), "Other CM2"),
     fit_of(kA4, {9.28, 10.04}, 2, 27, 5, 0, 5, 65, 1, {0, 1, 33}), "one row in centimetres and picas"},
    // A pitch of 8.33 lines: at 8 the rows drift down 4 points a row, 24 by the seventh, so line 1
    // sits 24 + 2.3 points into the first label and 6 lines fit every row; at 9 only 4 would.
    {sheet_of("US-Letter", 200, 100, 0, {1, 7, 0, 0, 0, 100}),
     fit_of(kLetter, {9.28, 0.04}, 1, 27, 6, 2, 0, 10, 7, {0, 1}), "a pitch between whole lines"},
    // A pitch of 8.75 lines taken as 9: the rows drift up 3 points a row, so the fourth row's label
    // ends 96 points below line 1 of the first: 7 lines (at 8 only 6 would fit).
    {sheet_of("US-Letter", 200, 105, 0, {1, 4, 0, 0, 0, 105}),
     fit_of(kLetter, {0.82, 0.04}, 1, 27, 7, 2, 0, 30, 4, {0, 1}), "a pitch rounded up"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, SheetFitTest, ::testing::ValuesIn(kFitCases), NameBy<&FitCase::why>());

struct RefusalCase {
  LabelSheet sheet;
  const char* reason;
  const char* why;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.why; }

class SheetRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SheetRefusalTest, IsRefusedWithTheReason) {
  std::string why;
  EXPECT_FALSE(fit_sheet(GetParam().sheet, &why));
  EXPECT_EQ(why, GetParam().reason);
}

const RefusalCase kRefusalCases[] = {
    {*find_sheet(fixture_catalog(), "Test ROUND"),
     "its labels are round, and lines of characters print on rectangles only", "round"},
    {*find_sheet(fixture_catalog(), "Test CD"),
     "its labels are CD labels, and lines of characters print on rectangles only", "cd"},
    {*find_sheet(fixture_catalog(), "Test OVAL"),
     "its labels are ellipses, and lines of characters print on rectangles only", "oval"},
    {*find_sheet(fixture_catalog(), "Test WIDE"),
     "its paper is Other, and the PDF printer prints on A4 and Letter", "paper of its own"},
    {*find_sheet(fixture_catalog(), "Test TWO"),
     "its labels lie in 2 layouts, which one grid of rows and columns cannot follow", "two layouts"},
    {sheet_of("A4", 100, 50, 0, {2, 2, 0, 0, 98, 60}),
     "its labels overlap: their pitch is less than their size", "overlapping across"},
    {sheet_of("A4", 100, 50, 0, {2, 2, 0, 0, 110, 48}),
     "its labels overlap: their pitch is less than their size", "overlapping down"},
    {sheet_of("A4", 17, 50, 5, {1, 2, 0, 0, 0, 60}),
     "its labels are narrower than one column inside their margins", "narrower than a column"},
    {sheet_of("A4", 100, 24, 5, {1, 2, 0, 0, 0, 30}),
     "its labels are shorter than one line inside their margins", "shorter than a line"},
    {sheet_of("US-Letter", 100, 72, 0, {1, 12, 0, 0, 0, 72}),
     "12 rows of 6 lines are 72 lines, more than the 66 of a page", "more rows than a page"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, SheetRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         NameBy<&RefusalCase::why>());

TEST(SheetFitTest, TheOffsetIsWrittenAsRosterPrinterOffsetTakesIt) {
  EXPECT_EQ(offset_setting({15.07, 5.56}), "15.07,5.56");
  EXPECT_EQ(offset_setting({0, 10}), "0.00,10.00");
  std::string why;
  EXPECT_EQ(offset_from_setting(offset_setting({17.43, 8.7}).c_str(), &why), (PrintOffset{17.43, 8.7}));
}

// Every sheet of the installed catalogue that the grid serves: each column of each label from its
// starting column, on each of its lines in each row of the sheet, with the glyph's reach above and below
// its line, lies inside the label less its margin; the rows and extra lines make one page.
TEST(InstalledCatalogueFitTest, EveryCellOfEveryFittedLabelIsInsideItsLabel) {
  const std::filesystem::path directory = sheets_directory(nullptr);
  const DriveMap drives(directory);
  HostFileSystem files(drives);
  const SheetCatalog catalog = read_sheet_catalog(files, directory);
  ASSERT_GT(catalog.sheets.size(), 1000u) << "glabels-data is installed by run-tests and start";
  int fitted = 0;
  for (const LabelSheet& sheet : catalog.sheets) {
    std::string why;
    const std::optional<SheetFit> fit = fit_sheet(sheet, &why);
    if (!fit) continue;
    ++fitted;
    SCOPED_TRACE(sheet.name() + " (" + sheet.file + ")");
    const SheetLayout& layout = sheet.layouts[0];
    const double left = fit->offset.left_mm * kMillimetre;
    const double top = fit->offset.top_mm * kMillimetre;
    const int pitch = fit->lines + fit->between_lines;
    ASSERT_EQ(pitch * fit->rows + fit->extra_lines, lines_per_page(fit->paper));
    for (int r = 1; r <= std::min(layout.across, 5); ++r) {
      const double label_left = layout.x0 + (r - 1) * layout.dx;
      const double first = left + (fit->start_column[r] - 1) * kPointsPerColumn;
      ASSERT_GE(first, label_left + sheet.margin - 1e-6) << "label " << r;
      ASSERT_LE(first + fit->width * kPointsPerColumn, label_left + sheet.width - sheet.margin + 1e-6) << r;
      // The starting column is the nearest inside: one column further left would stand outside.
      ASSERT_LT(first - kPointsPerColumn, label_left + sheet.margin + 0.1) << "label " << r;
    }
    for (int row = 0; row < layout.down; ++row) {
      const double label_top = layout.y0 + row * layout.dy;
      const double line_1 = top + row * pitch * kPointsPerLine;
      ASSERT_GE(line_1 - kGlyphAboveLine, label_top + sheet.margin - 1e-6) << "row " << row;
      ASSERT_LE(line_1 + (fit->lines - 1) * kPointsPerLine + kGlyphBelowLine,
                label_top + sheet.height - sheet.margin + 1e-6)
          << "row " << row;
    }
  }
  EXPECT_GT(fitted, 1000);
}

}  // namespace
}  // namespace rd
