// The README's worked example typed at the screens of Define Print Formats: a format for a sheet of
// 3 x 10 labels of 1 by 2 5/8 inches described, its item placed, its starting columns set at Vertical
// Alignment and a test print made on the PDF printer, read back from the PDF.

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/print_formats_test_util.h"
#include "host/pdf_printer.h"
#include "testing/pdf_reading.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

class LabelSheetTestPrintTest : public PrintFormatsTest {};

TEST_F(LabelSheetTestPrintTest, TheTopRowLandsOnTheLabelsOfTheSheet) {
  make_list();
  TemporaryDirectory spool;
  const PrintOffset sheet{12.7, 7.9};
  PdfPrinter printer(spool.path().string(), kLetter, sheet);
  system.use_printer(printer);

  // Last name at line 1, column 1 of the label; the default columns 1, 27, 53 changed to 1, 27, 54.
  run(new_format("SHEET", Described{3, 26, 6, 0, 0, 6, 10}) +
      "{F3}{RET}{ESC}V{RET}1{RET}27{RET}54{RET}T{RET}S{RET}");

  const std::optional<PrintFormat> saved = stored("SHEET");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->start_column, (std::array<int16_t, 6>{0, 1, 27, 54, 0, 0}));
  EXPECT_EQ(saved->extra_lines, 6);
  EXPECT_EQ(saved->extra_every, 10);

  ASSERT_FALSE(printer.last_file().empty()) << printer.failure();
  const std::filesystem::path pdf = printer.last_file();
  EXPECT_EQ(pdf_info(pdf).pages, 1);
  EXPECT_NEAR(pdf_info(pdf).page_height, 792, 0.01);
  // The placeholder "Last name******" once on each label of the top row, as near to the labels' left
  // edges (0, 2 5/8 and 5 1/4 inches from the sheet's first label) as whole columns come.
  const std::vector<PdfWord> words = pdf_words(pdf);
  std::vector<PdfWord> placeholders;
  for (const PdfWord& word : words) {
    if (word.text == "name******") placeholders.push_back(word);
  }
  ASSERT_EQ(placeholders.size(), 3u) << "of " << words.size() << " words";
  const double millimetre = 72 / 25.4;
  for (int across = 0; across < 3; ++across) {
    SCOPED_TRACE("label " + std::to_string(across + 1));
    const double label_left = sheet.left_mm * millimetre + across * 2.625 * 72;
    // "name" is the placeholder's second word, five columns into the label.
    EXPECT_NEAR(placeholders[across].x_min - 5 * kPointsPerColumn, label_left, kPointsPerColumn / 2 + 0.01);
    EXPECT_NEAR(placeholders[across].y_min + 2.1, sheet.top_mm * millimetre, 0.5) << "on the sheet's top row";
  }
}

}  // namespace
}  // namespace rd
