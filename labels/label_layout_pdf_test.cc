// A sheet of labels printed on a page printer: the label layout through the PDF printer, read back from
// the PDF. The format is the README's worked example ("Labels on a laser printer"): 3 x 10 labels of
// 1 inch by 2 5/8 inch on Letter paper, the sheet's labels 1/2 inch from its top and 5/16 inch from its
// left edge.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/pdf_printer.h"
#include "labels/label_layout.h"
#include "testing/pdf_reading.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr double kInch = 72;               // points
constexpr double kMillimetre = 72 / 25.4;  // points
constexpr double kLabelHeight = 1 * kInch;
constexpr double kLabelWidth = 2.625 * kInch;
// ROSTER_PRINTER_OFFSET=12.7,7.9: the first label's top left corner.
const PrintOffset kSheetOffset{12.7, 7.9};

// NAME 26 and STREET 26; items 3 to 14 are not in the list.
std::array<int16_t, kMaxItems + kMaxIndexes + 1> item_lengths() {
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> lengths{};
  lengths[1] = 26;
  lengths[2] = 26;
  return lengths;
}

// The worked example: 3 across, 26 wide, 6 lines (6 lines per inch: 1 inch), nothing skipped between rows
// and no characters between labels, 6 extra lines after every 10 rows (a sheet of 10 rows is 60 lines of
// the 66 of a Letter page, so each sheet begins a page); NAME on line 1 and STREET on line 2 of the label.
PrintFormat sheet_format() {
  PrintFormat format;
  format.records_across = 3;
  format.label_width = 26;
  format.label_lines = 6;
  format.skip_lines = 0;
  format.between_chars = 0;
  format.extra_lines = 6;
  format.extra_every = 10;
  DefaultStartColumns(format);  // 1, 27, 53
  format.start_column[3] = 54;  // as typed at Vertical Alignment
  format.line_items[1] = {{1, 1}};
  format.line_items[2] = {{1, 2}};
  return format;
}

std::string label_number(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

TEST(LabelSheetTest, ThirtyLabelsLandOnTheGridOfTheSheet) {
  const PrintFormat format = sheet_format();
  ASSERT_EQ(format.start_column[1], 1);
  ASSERT_EQ(format.start_column[2], 27);

  std::vector<LabelValues> labels;
  for (int n = 1; n <= 30; ++n) {
    LabelValues values;
    values[1] = "N" + label_number(n);
    values[2] = "S" + label_number(n);
    labels.push_back(values);
  }
  TemporaryDirectory temp;
  PdfPrinter printer(temp.path().string(), kLetter, kSheetOffset);
  PrinterLabelOutput output(printer);
  LabelList source(std::move(labels));
  LabelLayout layout(format, item_lengths());
  printer.begin();
  EXPECT_EQ(layout.print_rows(source, output), 10);
  ASSERT_EQ(printer.end(), PrintOutcome::kPrinted) << printer.failure();

  const std::filesystem::path pdf = printer.last_file();
  const PdfInfo info = pdf_info(pdf);
  EXPECT_EQ(info.pages, 1) << "the sheet's 66 lines are one page";
  EXPECT_NEAR(info.page_width, 612, 0.01);
  EXPECT_NEAR(info.page_height, 792, 0.01);

  // Where each label's words lie, by their text.
  std::map<std::string, PdfWord> words;
  for (const PdfWord& word : pdf_words(pdf)) words[word.text] = word;
  ASSERT_EQ(words.size(), 60u);
  const double sheet_top = kSheetOffset.top_mm * kMillimetre;
  const double sheet_left = kSheetOffset.left_mm * kMillimetre;
  for (int n = 1; n <= 30; ++n) {
    const int row = (n - 1) / 3;
    const int across = (n - 1) % 3;
    SCOPED_TRACE("label " + std::to_string(n));
    const PdfWord& name = words["N" + label_number(n)];
    const PdfWord& street = words["S" + label_number(n)];
    EXPECT_EQ(name.page, 1);
    // Across: the label's left edge, as near as whole columns of 1/10 inch come (half a column).
    const double label_left = sheet_left + across * kLabelWidth;
    EXPECT_NEAR(name.x_min, label_left, kPointsPerColumn / 2 + 0.01);
    EXPECT_NEAR(name.x_min, sheet_left + (format.start_column[across + 1] - 1) * kPointsPerColumn, 0.01);
    EXPECT_NEAR(street.x_min, name.x_min, 0.01);
    // Down: line 1 at the label's top edge, exactly (6 lines are 1 inch), line 2 a sixth of an inch below.
    // A word's box begins at the font's ascent, 2.1 points above the top of its line.
    const double label_top = sheet_top + row * kLabelHeight;
    EXPECT_NEAR(name.y_min + 2.1, label_top, 0.5);
    EXPECT_NEAR(street.y_min - name.y_min, kPointsPerLine, 0.01);
    // Inside the label: the word begins on it and its line ends above the next label.
    EXPECT_GE(name.x_min, label_left - kPointsPerColumn / 2);
    EXPECT_LE(street.y_max, label_top + kLabelHeight);
  }
}

// The extra lines after the tenth row bring the next sheet to the top of the next page.
TEST(LabelSheetTest, TheThirtyFirstLabelBeginsTheNextSheet) {
  std::vector<LabelValues> labels;
  for (int n = 1; n <= 31; ++n) {
    LabelValues values;
    values[1] = "N" + label_number(n);
    labels.push_back(values);
  }
  TemporaryDirectory temp;
  PdfPrinter printer(temp.path().string(), kLetter, kSheetOffset);
  PrinterLabelOutput output(printer);
  LabelList source(std::move(labels));
  LabelLayout layout(sheet_format(), item_lengths());
  printer.begin();
  layout.print_rows(source, output);
  ASSERT_EQ(printer.end(), PrintOutcome::kPrinted) << printer.failure();

  const std::vector<PdfWord> words = pdf_words(printer.last_file());
  ASSERT_EQ(words.size(), 31u);
  EXPECT_EQ(words[0].page, 1);
  EXPECT_EQ(words[29].page, 1);
  EXPECT_EQ(words[30].text, "N31");
  EXPECT_EQ(words[30].page, 2);
  EXPECT_NEAR(words[30].y_min, words[0].y_min, 0.01) << "at the top label of the next sheet";
  EXPECT_NEAR(words[30].x_min, words[0].x_min, 0.01);
}

}  // namespace
}  // namespace rd
