// Test Print: the lines one T command prints, in one job, and the extra lines every so many test prints
// counted per loaded format.

#include "formats/test_print.h"

#include <gtest/gtest.h>

#include "formats/print_formats_test_util.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

class TestPrintTest : public PrintFormatsTest {
 protected:
  void SetUp() override { make_list(); }
  // Stores LABELS: `format` with Last name on line `line`, column 1.
  void store_labels(PrintFormat format, int line = 1) {
    format.line_items[line] = {{1, 1}};
    store("LABELS", format);
  }
  const std::vector<Lines>& jobs() { return system.printer().jobs(); }
};

TEST_F(TestPrintTest, PrintsOneRowOfPlaceholdersAtTheStartingColumns) {
  // 2 across, 35 wide, 3 between: the labels start at print columns 1 and 39.
  PrintFormat format = layout(2, 35, 3, 3);
  format.skip_lines = 1;
  format.line_items[2] = {{5, 2}, {20, 3}};
  store("LABELS", format);
  run("LABELS{RET}T{RET}");
  const std::string line_2 = blanks(4) + "First name" + blanks(5) + "City********";
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0], (Lines{"", line_2 + blanks(38 - static_cast<int>(line_2.size())) + line_2, "", ""}));
  EXPECT_EQ(system.row(24), "    Selection:");
}

TEST_F(TestPrintTest, AnItemAtColumnOnePrintsAtEachStartingColumn) {
  store_labels(layout(2, 35, 1, 3));
  run("LABELS{RET}T{RET}");
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0], (Lines{"Last name******" + blanks(23) + "Last name******"}));
}

TEST_F(TestPrintTest, LinesWithoutItemsAndTheSkipLinesAreEmpty) {
  // A 4-line label with its item on line 2, then 2 lines between rows.
  PrintFormat format = layout(1, 30, 4);
  format.skip_lines = 2;
  store_labels(format, 2);
  run("LABELS{RET}T{RET}");
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0], (Lines{"", "Last name******", "", "", "", ""}));
}

TEST_F(TestPrintTest, BeforeAnyItemIsPlacedOnlyEmptyLinesArePrinted) {
  run(new_format("NEWONE", {1, 30, 3, 2}) + "{ESC}T{RET}");
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0], Lines(5, ""));
}

TEST_F(TestPrintTest, TheFormatInMemoryIsPrintedSavedOrNot) {
  run(new_format("NEWONE", {1, 30, 1}) + "{RIGHT}{RIGHT}{F3}3{RET}{ESC}T{RET}");
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0], (Lines{"  City********"}));
  EXPECT_FALSE(stored("NEWONE"));
}

TEST_F(TestPrintTest, EachTestPrintIsOneJob) {
  store_labels(layout(1, 30, 2));
  run("LABELS{RET}T{RET}T{RET}");
  EXPECT_EQ(jobs().size(), 2u);
  EXPECT_EQ(system.printer().jobs_not_printed(), 0);
}

TEST_F(TestPrintTest, ShowsThatItIsPrintingWhileTheJobIsHandedOver) {
  store_labels(layout(1, 30, 2));
  std::string shown;
  system.printer().while_handing_over([&] { shown = system.row(24); });
  run("LABELS{RET}T{RET}");
  EXPECT_EQ(shown, "Printing - press ESC to stop");
}

// The number of lines of each test print in turn.
std::vector<size_t> line_counts(const std::vector<Lines>& jobs) {
  std::vector<size_t> counts;
  for (const Lines& job : jobs) counts.push_back(job.size());
  return counts;
}

TEST_F(TestPrintTest, EveryThirdTestPrintEndsWithTheExtraLines) {
  // 2 label lines, 1 between rows, 2 extra lines every 3 rows.
  PrintFormat format = layout(1, 30, 2);
  format.skip_lines = 1;
  format.extra_lines = 2;
  format.extra_every = 3;
  store_labels(format);
  run("LABELS{RET}" + std::string("T{RET}T{RET}T{RET}T{RET}T{RET}T{RET}T{RET}"));
  EXPECT_EQ(line_counts(jobs()), (std::vector<size_t>{3, 3, 5, 3, 3, 5, 3}));
  EXPECT_EQ(jobs()[2], (Lines{"Last name******", "", "", "", ""}));
}

TEST_F(TestPrintTest, LoadingTheFormatAgainStartsTheCountAnew) {
  PrintFormat format = layout(1, 30, 2);
  format.extra_lines = 2;
  format.extra_every = 3;
  store_labels(format);
  // Two test prints, back to the format list, LABELS again: its third test print is the first again.
  run("LABELS{RET}T{RET}T{RET}{ESC}LABELS{RET}T{RET}T{RET}T{RET}");
  EXPECT_EQ(line_counts(jobs()), (std::vector<size_t>{2, 2, 2, 2, 4}));
}

TEST_F(TestPrintTest, OtherCommandsKeepTheCount) {
  PrintFormat format = layout(1, 30, 2);
  format.extra_lines = 1;
  format.extra_every = 2;
  store_labels(format);
  run("LABELS{RET}T{RET}I{RET}{ESC}V{RET}{RET}F{RET}" + description({1, 30, 2, 0, 0, 1, 2}) + "T{RET}");
  EXPECT_EQ(line_counts(jobs()), (std::vector<size_t>{2, 3}));
}

TEST_F(TestPrintTest, NoExtraLinesWhenEveryIsZero) {
  PrintFormat format = layout(1, 30, 1);
  format.extra_lines = 5;
  store_labels(format);
  run("LABELS{RET}T{RET}T{RET}T{RET}");
  EXPECT_EQ(line_counts(jobs()), (std::vector<size_t>{1, 1, 1}));
}

TEST_F(TestPrintTest, APrinterNotReadyIsToldAndTheCountIsKept) {
  PrintFormat format = layout(1, 30, 1);
  format.extra_lines = 2;
  format.extra_every = 2;
  store_labels(format);
  system.printer().make_unreachable(1);
  run("LABELS{RET}T{RET}");
  EXPECT_EQ(system.row(24), "Printer not ready - press RETURN");
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(6), blanks(23) + ".Last name******" + blanks(15) + ".") << "the grid as it was";

  // RETURN: the command line. The job that did not print is not counted: the second printed row is
  // the one with the extra lines.
  system.printer().make_unreachable(1);
  run("LABELS{RET}T{RET}{RET}T{RET}T{RET}");
  EXPECT_EQ(system.row(24), "    Selection:");
  EXPECT_EQ(line_counts(jobs()), (std::vector<size_t>{1, 3}));
}

}  // namespace
}  // namespace rd
