// A print format laid out for a sheet of labels: stored as Define Print Formats stores the same
// description with the same starting columns typed, items kept where they fit, and what a format cannot
// hold refused.

#include "labels/sheet_format.h"

#include <gtest/gtest.h>

#include "testing/described_format.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Test L30 of the fixtures (Letter, 3 x 10): 3 across, 24 wide, 5 lines, 1 between rows, 4 between
// labels, columns 1, 29 and 57, 6 extra lines after the 10 rows of a sheet.
SheetFit letter_fit() {
  SheetFit fit;
  fit.paper = kLetter;
  fit.offset = {15.10, 5.60};
  fit.across = 3;
  fit.width = 24;
  fit.lines = 5;
  fit.between_lines = 1;
  fit.between_chars = 4;
  fit.extra_lines = 6;
  fit.rows = 10;
  fit.start_column = {0, 1, 29, 57, 0, 0};
  return fit;
}

// Name 20, Street 24, City 12, Zip 5.
std::array<int16_t, kMaxItems + 1> lengths() {
  std::array<int16_t, kMaxItems + 1> item_lengths{};
  item_lengths[1] = 20;
  item_lengths[2] = 24;
  item_lengths[3] = 12;
  item_lengths[4] = 5;
  return item_lengths;
}

PrintFormat fitted(const PrintFormat& format, const SheetFit& fit, std::vector<int>* taken_off = nullptr) {
  std::string why;
  const std::optional<SheetFormat> sheet = format_for_sheet(format, fit, lengths(), &why);
  EXPECT_TRUE(sheet) << why;
  if (!sheet) return format;
  if (taken_off) *taken_off = sheet->taken_off;
  return sheet->format;
}

TEST(SheetFormatTest, ANewFormatIsStoredAsDefinePrintFormatsStoresTheSameDescription) {
  PrintFormat fresh;
  fresh.name = "LABELS  ";
  const PrintFormat format = fitted(fresh, letter_fit());

  // The description typed: "Print 3 record(s) across", "24 characters wide by 5 lines long", "Skip 1
  // line(s) between records", "put 4 characters between", "Skip 6 extra line(s) every 10"; accepting
  // it sets the default starting columns (1, 29, 57), and Vertical Alignment leaves them so.
  const PrintFormat typed = described_format("LABELS", 3, 24, 5, 1, 4, 6, 10);
  EXPECT_EQ(encode_format_record(format), encode_format_record(typed));
  EXPECT_EQ(format, typed);

  LibraryRecordBytes expected{};
  const uint8_t values[] = {1, 29, 57, 0, 0, 24, 5, 1, 4, 3, 6, 10};
  std::copy(std::begin(values), std::end(values), expected.begin());  // then ten empty line lists
  EXPECT_EQ(encode_format_record(format), expected);
}

TEST(SheetFormatTest, StartingColumnsNotTheDefaultsAreThoseTypedAtVerticalAlignment) {
  SheetFit fit = letter_fit();
  fit.start_column = {0, 1, 29, 58, 0, 0};  // the third label a column further than 1 + 2 x 28
  PrintFormat typed = described_format("", 3, 24, 5, 1, 4, 6, 10);
  typed.name = PrintFormat().name;
  typed.start_column[3] = 58;  // typed at Vertical Alignment
  EXPECT_EQ(encode_format_record(fitted(PrintFormat(), fit)), encode_format_record(typed));
}

TEST(SheetFormatTest, PlacedItemsStayWhereTheyFitAndTheOthersComeOff) {
  PrintFormat stored;
  stored.name = "OLD     ";
  stored.slot = 2;
  stored.records_across = 2;
  stored.label_width = 35;
  stored.label_lines = 8;
  stored.start_column = {0, 1, 39, 77, 115, 153};
  stored.line_items[1] = {{1, 1}};   // Name 1 to 20: fits
  stored.line_items[2] = {{2, 2}};   // Street 2 to 25: past column 24
  stored.line_items[3] = {{1, 3}};   // City: fits
  stored.line_items[6] = {{14, 4}};  // Zip: below the sheet's 5 lines
  std::vector<int> taken_off;
  const PrintFormat format = fitted(stored, letter_fit(), &taken_off);
  EXPECT_EQ(taken_off, (std::vector<int>{2, 4}));
  EXPECT_EQ(format.name, "OLD     ");
  EXPECT_EQ(format.slot, 2);
  EXPECT_EQ(format.line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(format.line_items[2], LineList{});
  EXPECT_EQ(format.line_items[3], (LineList{{1, 3}}));
  for (int line = 4; line <= kLineLists; ++line) EXPECT_EQ(format.line_items[line], LineList{}) << line;
  EXPECT_EQ(format.item_line[1], 1);
  EXPECT_EQ(format.item_line[2], 0);
  EXPECT_EQ(format.item_line[4], 0);
  // Labels 4 and 5 are not across on the sheet: their columns stay as Vertical Alignment left them.
  EXPECT_EQ(format.start_column, (std::array<int16_t, kMaxAcross + 1>{0, 1, 29, 57, 115, 153}));
}

TEST(SheetFormatTest, ASheetThatIsOnePageExactlyHasNoExtraLines) {
  SheetFit fit = letter_fit();
  fit.between_lines = 2;  // 10 rows of 7 lines: 70 lines, an A4 page
  fit.paper = kA4;
  fit.extra_lines = 0;
  const PrintFormat format = fitted(PrintFormat(), fit);
  EXPECT_EQ(format.extra_lines, 0);
  EXPECT_EQ(format.extra_every, 0) << "never, as Define Print Formats stores it";
}

struct LimitCase {
  SheetFit fit;
  const char* reason;
  const char* why;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.why; }

SheetFit with(void (*change)(SheetFit&)) {
  SheetFit fit = letter_fit();
  change(fit);
  return fit;
}

class SheetFormatLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SheetFormatLimitTest, IsRefusedWithTheReasonAndNothingCut) {
  std::string why;
  EXPECT_FALSE(format_for_sheet(PrintFormat(), GetParam().fit, lengths(), &why));
  EXPECT_EQ(why, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SheetFormatLimitTest,
    ::testing::Values(
        LimitCase{with([](SheetFit& f) { f.across = 6; }),
                  "6 labels across, more than the 5 a print format prints", "six across"},
        LimitCase{with([](SheetFit& f) { f.width = 76; }),
                  "its labels are 76 columns wide, more than the 75 of a print format", "wider than 75"},
        LimitCase{with([](SheetFit& f) { f.width = 4; }),
                  "its labels are 4 columns wide, narrower than the shortest item of the list (5)",
                  "narrower than every item"},
        LimitCase{with([](SheetFit& f) { f.lines = 10; }),
                  "its labels are 10 lines long, more than the 9 of a print format", "ten lines"},
        LimitCase{with([](SheetFit& f) { f.between_lines = 10; }),
                  "its rows of labels are 10 lines apart, more than the 9 a print format skips",
                  "rows far apart"},
        LimitCase{with([](SheetFit& f) { f.between_chars = 12; }),
                  "its labels are 12 columns apart, more than the 9 a print format puts between",
                  "labels far apart"},
        LimitCase{
            with([](SheetFit& f) { f.extra_lines = 65; }),
            "65 lines of the page are left after a sheet's rows, more than the 9 extra lines of a print format",
            "one row a page"},
        LimitCase{with([](SheetFit& f) { f.rows = 100; }),
                  "100 rows of labels a sheet, more than the 99 a print format counts", "a hundred rows"}),
    NameBy<&LimitCase::why>());

}  // namespace
}  // namespace rd
