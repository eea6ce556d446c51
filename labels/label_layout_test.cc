#include "labels/label_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/captured_printer.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

// NAME 10, CITY 20, ST 2, ZIP 5; items 5 to 14 are not in the list (length 0).
std::array<int16_t, kMaxItems + kMaxIndexes + 1> item_lengths() {
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> lengths{};
  lengths[1] = 10;
  lengths[2] = 20;
  lengths[3] = 2;
  lengths[4] = 5;
  return lengths;
}

// The item placeholders of the test print, each exactly as long as its item.
LabelValues placeholders() {
  LabelValues values;
  values[1] = "NAME******";
  values[2] = "CITY****************";
  values[3] = "ST";
  values[4] = "ZIP**";
  return values;
}

// A record's values as the report run holds them: each as long as its item, blank-padded.
LabelValues record(std::string name, std::string city, std::string state, std::string zip) {
  LabelValues values;
  const auto lengths = item_lengths();
  values[1] = std::move(name);
  values[2] = std::move(city);
  values[3] = std::move(state);
  values[4] = std::move(zip);
  for (int item = 1; item <= 4; ++item) values[item].resize(lengths[item], ' ');
  return values;
}

// A format `across` labels across of the given width and lines, with default starting columns for 3
// characters between, and the given pairs (line, column, item).
PrintFormat format_of(int across, int width, int lines, int skip, std::vector<std::array<int, 3>> pairs) {
  PrintFormat format;
  format.records_across = static_cast<int16_t>(across);
  format.label_width = static_cast<int16_t>(width);
  format.label_lines = static_cast<int16_t>(lines);
  format.skip_lines = static_cast<int16_t>(skip);
  format.between_chars = 3;
  DefaultStartColumns(format);
  for (const auto& [line, column, item] : pairs) {
    format.line_items[line].push_back({static_cast<int16_t>(column), static_cast<int16_t>(item)});
  }
  return format;
}

// The lines printed for `labels` by `format` as one print job.
Lines printed(const PrintFormat& format, std::vector<LabelValues> labels, LabelOptions options = {}) {
  CapturedPrinter printer;
  PrinterLabelOutput output(printer);
  LabelList source(std::move(labels));
  LabelLayout layout(format, item_lengths(), options);
  printer.begin();
  layout.print_rows(source, output);
  printer.end();
  return printer.jobs().at(0);
}

// One test print: a row of placeholders, `records_across` of them.
Lines test_print(const PrintFormat& format) {
  return printed(format, std::vector<LabelValues>(format.records_across, placeholders()));
}

std::string blanks(int count) { return std::string(count, ' '); }

// --- The layout of one row ---------------------------------------------------------------------------

struct RowCase {
  const char* name;
  PrintFormat format;
  Lines lines;
};

// clang-format off
const RowCase kRows[] = {
    {"two across 35 wide with 3 between print at columns 1 and 39",
     format_of(2, 35, 1, 0, {{1, 1, 1}}), {"NAME******" + blanks(28) + "NAME******"}},
    {"a 5-line label with items only on line 3",
     format_of(1, 30, 5, 2, {{3, 1, 1}}), {"", "", "NAME******", "", "", "", ""}},
    {"a 4-line label with items only on line 2",
     format_of(1, 30, 4, 1, {{2, 4, 1}}), {"", "   NAME******", "", "", ""}},
    {"before any item is placed only empty lines", format_of(2, 30, 3, 1, {}), {"", "", "", ""}},
    {"a label of no lines prints its skip lines", format_of(1, 30, 0, 2, {{1, 1, 1}}), {"", ""}},
    {"items of one line in column order",
     format_of(1, 40, 2, 0, {{1, 1, 1}, {1, 15, 3}, {2, 1, 2}, {2, 22, 3}, {2, 25, 4}}),
     {"NAME******    ST", "CITY**************** ST ZIP**"}},
    {"items that touch", format_of(1, 15, 1, 0, {{1, 1, 1}, {1, 11, 4}}), {"NAME******ZIP**"}},
    {"three across, each label its own items on each line",
     format_of(3, 12, 2, 0, {{1, 3, 3}, {2, 1, 4}}),
     {"  ST" + blanks(13) + "ST" + blanks(13) + "ST", "ZIP**" + blanks(10) + "ZIP**" + blanks(10) + "ZIP**"}},
    {"an item the list does not have prints nothing",
     format_of(1, 30, 1, 0, {{1, 1, 9}, {1, 12, 3}}), {blanks(11) + "ST"}},
};
// clang-format on

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class LabelRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(LabelRowTest, PrintsTheLinesOfOneRow) { EXPECT_EQ(test_print(GetParam().format), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(LabelLayout, LabelRowTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test_name(info.param.name); });

TEST(LabelLayoutTest, AValueLongerThanItsItemIsCutToTheItem) {
  LabelValues values = placeholders();
  values[3] = "STATE";
  EXPECT_EQ(printed(format_of(1, 30, 1, 0, {{1, 1, 3}, {1, 3, 4}}), {values}), Lines{"STZIP**"});
}

TEST(LabelLayoutTest, NoLabelAtAllPrintsNothing) {
  EXPECT_EQ(printed(format_of(2, 30, 3, 2, {{1, 1, 1}}), {}), Lines{});
}

// --- Rows, spacing and the extra lines ---------------------------------------------------------------

// The number of lines each of `prints` test prints of `format` gives, the row counter carried from one
// to the next as Define Print Formats carries it.
std::vector<size_t> lines_per_test_print(const PrintFormat& format, int prints) {
  std::vector<size_t> counts;
  int counter = 0;
  for (int n = 0; n < prints; ++n) {
    CapturedPrinter printer;
    PrinterLabelOutput output(printer);
    LabelList source(std::vector<LabelValues>(format.records_across, placeholders()));
    LabelLayout layout(format, item_lengths());
    layout.set_row_counter(counter);
    printer.begin();
    layout.print_rows(source, output);
    printer.end();
    counter = layout.row_counter();
    counts.push_back(printer.jobs().at(0).size());
  }
  return counts;
}

TEST(LabelLayoutTest, ExtraLinesFollowEveryThirdTestPrint) {
  PrintFormat format = format_of(2, 30, 3, 1, {{1, 1, 1}});
  format.extra_lines = 2;
  format.extra_every = 3;
  EXPECT_EQ(lines_per_test_print(format, 9), (std::vector<size_t>{4, 4, 6, 4, 4, 6, 4, 4, 6}));
}

TEST(LabelLayoutTest, ExtraLinesEveryZeroRowsNeverCome) {
  PrintFormat format = format_of(1, 30, 3, 1, {{1, 1, 1}});
  format.extra_lines = 5;
  format.extra_every = 0;
  EXPECT_EQ(lines_per_test_print(format, 4), (std::vector<size_t>{4, 4, 4, 4}));
}

TEST(LabelLayoutTest, ANewLayoutCountsRowsFromZero) {
  PrintFormat format = format_of(1, 30, 1, 0, {{1, 1, 1}});
  format.extra_lines = 1;
  format.extra_every = 2;
  EXPECT_EQ(lines_per_test_print(format, 1), (std::vector<size_t>{1}));
  EXPECT_EQ(lines_per_test_print(format, 3), (std::vector<size_t>{1, 2, 1}));
}

// What a layout asked of its output, as words: "5:TEXT" printed at column 5, "|" a line end, "_2" two
// empty lines, "pause" the after-row hook.
class RecordingOutput : public LabelOutput {
 public:
  void print_at(int column, std::string_view text) override {
    events.push_back(std::to_string(column) + ":" + std::string(text));
  }
  void end_line() override { events.push_back("|"); }
  void empty_lines(int count) override { events.push_back("_" + std::to_string(count)); }
  bool wants_skip_lines(int) override { return skip_lines; }
  bool wants_extra_lines() override { return extra_lines; }
  bool after_row() override {
    events.push_back("pause");
    return --rows_before_stop != 0;
  }

  std::vector<std::string> events;
  bool skip_lines = true;
  bool extra_lines = true;
  int rows_before_stop = -1;  // after_row ends the output after this many rows; -1 never
};

// Labels "1", "2", ... in item 1.
std::vector<LabelValues> numbered_labels(int count) {
  std::vector<LabelValues> labels(count);
  for (int n = 0; n < count; ++n) labels[n][1] = std::to_string(n + 1);
  return labels;
}

// A one-line label with item 1 at column 1; rows followed by 1 skip line and, every second row, 2 more.
PrintFormat counted_rows(int across) {
  PrintFormat format = format_of(across, 5, 1, 1, {{1, 1, 1}});
  format.extra_lines = 2;
  format.extra_every = 2;
  return format;
}

struct RowsCase {
  const char* name;
  int across;
  int labels;
  std::vector<std::string> events;
  int rows;
};

// clang-format off
const RowsCase kRowsCases[] = {
    {"a last row filled exactly still gets its extra lines and pause", 2, 4,
     {"1:1", "9:2", "|", "_1", "pause", "1:3", "9:4", "|", "_1", "_2", "pause"}, 2},
    {"a last row not filled ends after its skip lines", 3, 7,
     {"1:1", "9:2", "17:3", "|", "_1", "pause", "1:4", "9:5", "17:6", "|", "_1", "_2", "pause", "1:7", "|", "_1"}, 3},
    {"a single label", 1, 1, {"1:1", "|", "_1", "pause"}, 1},
};
// clang-format on

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class LabelRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(LabelRowsTest, EndWhereTheLabelsRunOut) {
  const RowsCase& c = GetParam();
  RecordingOutput output;
  LabelList source(numbered_labels(c.labels));
  LabelLayout layout(counted_rows(c.across), item_lengths());
  EXPECT_EQ(layout.print_rows(source, output), c.rows);
  EXPECT_EQ(output.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(LabelLayout, LabelRowsTest, ::testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return test_name(info.param.name); });

TEST(LabelLayoutTest, SevenLabelsThreeAcrossPrintOneLabelAndTwoEmptyPositionsLast) {
  PrintFormat format = format_of(3, 4, 1, 0, {{1, 1, 1}});
  EXPECT_EQ(printed(format, numbered_labels(7)), (Lines{"1      2      3", "4      5      6", "7"}));
}

TEST(LabelLayoutTest, AfterRowCanEndTheOutput) {
  RecordingOutput output;
  output.rows_before_stop = 1;
  LabelList source(numbered_labels(4));
  LabelLayout layout(counted_rows(1), item_lengths());
  EXPECT_EQ(layout.print_rows(source, output), 1);
  EXPECT_EQ(output.events, (std::vector<std::string>{"1:1", "|", "_1", "pause"}));
}

// A source the user interrupts while the first row is being filled: it still gives that row's labels.
class InterruptedSource : public LabelSource {
 public:
  std::optional<LabelValues> next_label() override {
    ++given_;
    LabelValues values;
    values[1] = "L" + std::to_string(given_);
    return values;
  }
  bool more() const override { return given_ < 2; }

 private:
  int given_ = 0;
};

TEST(LabelLayoutTest, AnInterruptedSourceEndsAfterTheRowInHand) {
  RecordingOutput output;
  InterruptedSource source;
  LabelLayout layout(counted_rows(2), item_lengths());
  EXPECT_EQ(layout.print_rows(source, output), 1);
  EXPECT_EQ(output.events, (std::vector<std::string>{"1:L1", "9:L2", "|", "_1"}));
}

TEST(LabelLayoutTest, AnOutputCanLeaveOutSkipLinesAndExtraLines) {
  RecordingOutput output;
  output.skip_lines = false;
  output.extra_lines = false;
  LabelList source(numbered_labels(3));
  LabelLayout layout(counted_rows(1), item_lengths());
  EXPECT_EQ(layout.print_rows(source, output), 3);
  EXPECT_EQ(output.events,
            (std::vector<std::string>{"1:1", "|", "pause", "1:2", "|", "pause", "1:3", "|", "pause"}));
  EXPECT_EQ(layout.row_counter(), 0);  // rows not counted where there are no extra lines
}

// --- The report run's options ------------------------------------------------------------------------

struct OptionsCase {
  const char* name;
  PrintFormat format;
  LabelOptions options;
  std::vector<LabelValues> labels;
  Lines lines;
};

const LabelOptions kCut{.cut_texts = true};
const LabelOptions kCompressLines{.cut_texts = true, .compress_lines = true};
const LabelOptions kCompressSpaces{.cut_texts = true, .compress_spaces = true};

// Name on line 1, city on line 2, state on line 3, ZIP code on line 4.
PrintFormat four_lines(int across = 1) {
  return format_of(across, 20, 4, 0, {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}});
}

// Name on line 1, city on line 2, nothing on line 3, ZIP code on line 4.
PrintFormat line_three_empty() { return format_of(1, 20, 4, 0, {{1, 1, 1}, {2, 1, 2}, {4, 1, 4}}); }

// City, state at column 22 and ZIP code at column 25 on one line.
PrintFormat city_line() { return format_of(1, 30, 1, 0, {{1, 1, 2}, {1, 22, 3}, {1, 25, 4}}); }

// clang-format off
const OptionsCase kOptions[] = {
    {"texts printed whole keep their blanks", city_line(), {}, {record("", "ABILENE", "", "")},
     {"ABILENE" + blanks(22)}},
    {"texts cut before twelve blanks leave the line short", city_line(), kCut,
     {record("", "ABILENE", "", "")}, {"ABILENE"}},
    {"an inner run of twelve blanks ends a text", city_line(), kCut,
     {record("", "AB" + blanks(12) + "CD", "TX", "")}, {"AB" + blanks(19) + "TX"}},
    {"without compression a blank line prints empty", four_lines(), kCut,
     {record("SMITH", "", "TX", "79601")}, {"SMITH", "", "TX", "79601"}},
    {"a blank second line is left out and the label ends with an empty line", four_lines(), kCompressLines,
     {record("SMITH", "", "TX", "79601")}, {"SMITH", "TX", "79601", ""}},
    {"an item-less line after a blank one winds the shift back", line_three_empty(), kCompressLines,
     {record("SMITH", "", "TX", "79601")}, {"SMITH", "", "", "79601"}},
    {"two blank lines in a row", four_lines(), kCompressLines, {record("SMITH", "", "", "79601")},
     {"SMITH", "79601", "", ""}},
    {"each label across keeps its own shift", four_lines(2), kCompressLines,
     {record("SMITH", "", "TX", "79601"), record("JONES", "WACO", "TX", "76701")},
     {"SMITH" + blanks(18) + "JONES", "TX" + blanks(21) + "WACO", "79601" + blanks(18) + "TX",
      blanks(23) + "76701"}},
    {"the empty positions of a last row print nothing", four_lines(2), kCompressLines,
     {record("SMITH", "ABILENE", "TX", "79601")}, {"SMITH", "ABILENE", "TX", "79601"}},
    {"compressed spaces move later items left", city_line(), kCompressSpaces,
     {record("", "ABILENE", "TX", "79601")}, {"ABILENE TX 79601"}},
    {"without compressed spaces items keep their columns", city_line(), kCut,
     {record("", "ABILENE", "TX", "79601")}, {"ABILENE" + blanks(14) + "TX 79601"}},
    {"a blank item moves nothing", city_line(), kCompressSpaces, {record("", "", "TX", "79601")},
     {blanks(21) + "TX 79601"}},
};
// clang-format on

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class LabelOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(LabelOptionsTest, ActWithinTheLayout) {
  const OptionsCase& c = GetParam();
  EXPECT_EQ(printed(c.format, c.labels, c.options), c.lines);
}

INSTANTIATE_TEST_SUITE_P(LabelLayout, LabelOptionsTest, ::testing::ValuesIn(kOptions),
                         [](const auto& info) { return test_name(info.param.name); });

// --- Overlapping labels ------------------------------------------------------------------------------

TEST(LabelOverlapTest, ALabelStartingInsideTheOneBeforeIsPrintedAfterIt) {
  PrintFormat format = format_of(2, 12, 1, 0, {{1, 1, 1}});
  format.start_column[2] = 5;  // hand-set, inside label 1's name
  EXPECT_EQ(test_print(format), Lines{"NAME******NAME******"});
}

TEST(LabelOverlapTest, ALabelStartingLeftOfTheOneBeforeIsPrintedAfterIt) {
  PrintFormat format = format_of(2, 12, 1, 0, {{1, 4, 3}});
  format.start_column[1] = 20;
  format.start_column[2] = 1;
  EXPECT_EQ(test_print(format), Lines{blanks(22) + "STST"});
}

TEST(LabelOverlapTest, PairsOutOfColumnOrderPrintTheLaterAfterTheEarlier) {
  PrintFormat format = format_of(1, 30, 1, 0, {{1, 12, 3}, {1, 1, 1}});
  EXPECT_EQ(test_print(format), Lines{blanks(11) + "STNAME******"});
}

TEST(LabelOverlapTest, TheNextLineStartsAfresh) {
  PrintFormat format = format_of(2, 12, 2, 0, {{1, 1, 1}, {2, 1, 3}});
  format.start_column[2] = 5;
  EXPECT_EQ(test_print(format), (Lines{"NAME******NAME******", "ST  ST"}));
}

// Whatever the starting columns and pairs, the output is never asked to go back on a line and every
// character of every text that is printed arrives.
TEST(LabelOverlapTest, RandomLayoutsNeverMoveBackAndLoseNoText) {
  std::mt19937 random(2024);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 500; ++round) {
    PrintFormat format;
    format.records_across = static_cast<int16_t>(pick(1, 5));
    format.label_lines = static_cast<int16_t>(pick(0, 9));
    for (int r = 1; r <= 5; ++r) format.start_column[r] = static_cast<int16_t>(pick(1, 60));
    size_t expected_characters = 0;
    for (int line = 1; line <= format.label_lines; ++line) {
      for (int n = pick(0, 3); n > 0; --n) {
        const int item = pick(1, 4);
        format.line_items[line].push_back({static_cast<int16_t>(pick(1, 40)), static_cast<int16_t>(item)});
        expected_characters += placeholders()[item].size() * format.records_across;
      }
    }
    RecordingOutput output;
    LabelList source(std::vector<LabelValues>(format.records_across, placeholders()));
    LabelLayout layout(format, item_lengths());
    layout.print_rows(source, output);

    size_t characters = 0;
    int line_end = 0;
    for (const std::string& event : output.events) {
      if (event == "|") {
        line_end = 0;
        continue;
      }
      const size_t colon = event.find(':');
      if (colon == std::string::npos) continue;
      const int column = std::stoi(event.substr(0, colon));
      const size_t length = event.size() - colon - 1;
      ASSERT_GT(column, line_end) << "round " << round;
      line_end = column + static_cast<int>(length) - 1;
      characters += length;
    }
    ASSERT_EQ(characters, expected_characters) << "round " << round;
  }
}

// --- A format out of range in memory ------------------------------------------------------------------

TEST(LabelLayoutTest, AFormatOutOfRangeInMemoryPrintsWithinTheRules) {
  PrintFormat format;
  format.records_across = 0;  // a new format that was never described
  format.label_lines = 12;
  format.start_column[1] = 1;
  format.line_items[1] = {{1, 0}, {1, 20}, {2, 1}};
  format.line_items[10] = {{1, 3}};  // past the longest label
  const Lines lines = test_print(format);
  EXPECT_EQ(lines.size(), 0u);  // no label across asked for, none given
  EXPECT_EQ(printed(format, {placeholders()}), (Lines{" NAME******", "", "", "", "", "", "", "", ""}));
}

}  // namespace
}  // namespace rd
