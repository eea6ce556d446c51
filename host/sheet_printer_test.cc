// The PDF printer set up by ROSTER_SHEET: the paper and print offset of the sheet from the catalogue,
// and a printer that is not ready, saying why, for a sheet that is not there or cannot be printed on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/label_sheet_fit.h"
#include "host/pdf_printer.h"
#include "host/printer.h"
#include "testing/label_sheet_fixtures.h"
#include "testing/pdf_reading.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr double kMillimetre = 72 / 25.4;

class SheetPrinterTest : public ::testing::Test {
 protected:
  SheetPrinterTest() { write_sheet_catalog(sheets_); }

  // What a job of one line "X" gives: the outcome, and why it failed.
  std::pair<PrintOutcome, std::string> print(PageSettings page) {
    page.sheets_directory = page.sheets_directory ? page.sheets_directory : sheets_dir_.c_str();
    std::unique_ptr<Printer> printer = printer_from_setting(("pdf:" + temp_.path().string()).c_str(), page);
    printer->begin();
    printer->line("X");
    const PrintOutcome outcome = printer->end();
    return {outcome, printer->failure()};
  }

  std::vector<std::filesystem::path> pdfs() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    return files;
  }

  TemporaryDirectory temp_;
  const std::filesystem::path sheets_ = temp_.path() / "sheets";
  const std::string sheets_dir_ = sheets_.string();
};

TEST_F(SheetPrinterTest, TheSheetGivesThePaperAndTheOffset) {
  const auto [outcome, why] = print({.sheet = "test l30"});
  ASSERT_EQ(outcome, PrintOutcome::kPrinted) << why;
  ASSERT_EQ(pdfs().size(), 1u);
  const PdfInfo info = pdf_info(pdfs()[0]);
  EXPECT_NEAR(info.page_width, kLetter.width, 0.01);
  EXPECT_NEAR(info.page_height, kLetter.height, 0.01);
  const std::vector<PdfWord> words = pdf_words(pdfs()[0]);
  ASSERT_EQ(words.size(), 1u);
  // Test L30 fits with the offset 15.10,5.60: column 1 at 5.60 mm, line 1's glyphs from 2.1 points
  // above 15.10 mm.
  EXPECT_NEAR(words[0].x_min, 5.60 * kMillimetre, 0.05);
  EXPECT_NEAR(words[0].y_min, 15.10 * kMillimetre - 2.1, 0.2);
}

TEST_F(SheetPrinterTest, ASheetThatCannotServeIsNotReadyAndSaysWhy) {
  struct Case {
    PageSettings page;
    std::string why;
  };
  const std::string missing = (temp_.path() / "none").string();
  const Case cases[] = {
      {{.sheet = "Test NOPE"},
       "ROSTER_SHEET=\"Test NOPE\": no such sheet in the catalogue of label sheets in " + sheets_dir_},
      {{.sheet = "Test ROUND"},
       "ROSTER_SHEET=\"Test ROUND\" cannot be printed on: its labels are round, and lines of characters print "
       "on rectangles only"},
      {{.paper = "A4", .sheet = "Test L30"},
       "ROSTER_SHEET=\"Test L30\" gives the paper and the offset: leave ROSTER_PAPER and ROSTER_PRINTER_OFFSET "
       "unset"},
      {{.offset = "1,1", .sheet = "Test L30"},
       "ROSTER_SHEET=\"Test L30\" gives the paper and the offset: leave ROSTER_PAPER and ROSTER_PRINTER_OFFSET "
       "unset"},
      {{.sheet = "Test L30", .sheets_directory = missing.c_str()},
       "ROSTER_SHEET=\"Test L30\": no catalogue of label sheets in " + missing +
           " (No such file or directory): install the package glabels-data, or name the catalogue's directory "
           "in ROSTER_SHEETS_DIR"},
  };
  for (const Case& c : cases) {
    const auto [outcome, why] = print(c.page);
    EXPECT_EQ(outcome, PrintOutcome::kNotReady) << c.why;
    EXPECT_EQ(why, c.why);
  }
  EXPECT_TRUE(pdfs().empty()) << "no job left a file";
}

TEST_F(SheetPrinterTest, AnEmptySheetSettingLeavesThePaperSettings) {
  const auto [outcome, why] = print({.paper = "A4", .offset = "10,10", .sheet = ""});
  ASSERT_EQ(outcome, PrintOutcome::kPrinted) << why;
  EXPECT_NEAR(pdf_info(pdfs()[0]).page_height, kA4.height, 0.01);
}

}  // namespace
}  // namespace rd
