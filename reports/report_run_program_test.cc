/*
 * Runs the report program over small lists of members and compares what it leaves: the bytes of
 * LABELS.DOC, the totals row, the program that follows and the files on drive C. Every test keeps
 * one order: make the list, put the report into the hand-over block, run with scripted keys, then
 * look at the results. `run_report` does the first three at once; tests that must act in between,
 * to take a call count, remove a file, arm a fault or start another process, call the steps
 * singly. Two tables drive the layout and totals tests, while the later tests cover record order,
 * the prompt, errors and the work files' lock.
 */
#include "reports/report_run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reports/report_run_test_fixture.h"
#include "testing/locking_child.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

// A printed line from its texts and the print columns (from 1) they start at.
std::string line(std::vector<std::pair<int, std::string>> pieces) {
  // Pieces must come in ascending column order without overlap: the text only grows to the right,
  // and a piece that starts before the end of the previous one would cut it.
  std::string text;
  for (const auto& [column, piece] : pieces) {
    // Pads to just before the column: after "Adams" a piece at 23 resizes 5 characters to 22,
    // adding 17 blanks. After the 19 characters of "Bristol Harbourside" a piece at 20 adds none,
    // so the two texts touch.
    text.resize(column - 1, ' ');
    text += piece;
  }
  return text;
}

// Gives only the first item, Name, a value; the items after it read back as blanks.
Member named(std::string name, int copies = 1) { return {{std::move(name)}, copies}; }

// ---- The labels, byte for byte ----------------------------------------------------------------------

// The edge cases of label output, each a small list written to LABELS.DOC and compared whole.
struct LabelCase {
  // A sentence that also becomes the name of the test, so each case needs its own.
  const char* name;
  std::vector<Member> members;
  ReportSettings report;
  // Lines without their CR LF, which the test adds; an empty string stands for an empty line in
  // the file.
  Lines expected;
  int records;  // the totals
  int copies;
};

// All but the format keeps the defaults: output to LABELS on disk, one copy, every record, sorted
// by name ascending through the work files. Expected lines therefore follow the names and not the
// order in which the members are given.
ReportSettings settings(LabelFormat format) {
  ReportSettings report;
  report.format = std::move(format);
  return report;
}

// `change` runs after the format is in place, so it can alter the format as well as the report.
// The start columns are worked out later, at the hand-over, and so follow a changed width: with
// width 30 and 2 between, the second label starts at column 33.
template <typename Change>
ReportSettings settings(LabelFormat format, Change change) {
  ReportSettings report = settings(std::move(format));
  change(report);
  return report;
}

// Twenty-character items two apart: labels start at columns 1, 23, 45, 67.
LabelFormat across(int count, int lines = 1, int skip = 0) {
  LabelFormat format;
  format.across = count;
  format.lines = lines;
  format.skip = skip;
  return format;
}

// Replaces the placed items and does not add to them; an empty list gives labels that print only
// blank lines.
LabelFormat with_pairs(LabelFormat format, std::vector<std::array<int, 3>> pairs) {
  format.pairs = std::move(pairs);
  return format;
}

// `extra_every` counts rows and not labels: two across with 2 extra lines every 2 rows, four
// labels make two rows and are followed by the extra lines once.
LabelFormat with_extra(LabelFormat format, int extra_lines, int extra_every) {
  format.extra_lines = extra_lines;
  format.extra_every = extra_every;
  return format;
}

// Already in name order, so the default sort leaves them as written. Seven does not divide by
// three, which leaves a last row of one label.
const std::vector<Member> kSeven = {named("Adams"), named("Baker"), named("Clark"), named("Dunn"),
                                    named("Evans"), named("Fox"),   named("Grant")};

// clang-format off
const LabelCase kLabelCases[] = {
    {"copies 3 times report copies 2 fill six positions across rows and copies 0 still prints one",
     {named("Adams", 3), named("Baker", 0)},
     settings(across(4), [](ReportSettings& r) { r.copies = 2; }),
     {line({{1, "Adams"}, {23, "Adams"}, {45, "Adams"}, {67, "Adams"}}),
      line({{1, "Adams"}, {23, "Adams"}, {45, "Baker"}})},
     2, 7},
    {"seven labels three across leave two empty positions in the third row and end there",
     kSeven, settings(across(3, 1, 1)),
     {line({{1, "Adams"}, {23, "Baker"}, {45, "Clark"}}), "",
      line({{1, "Dunn"}, {23, "Evans"}, {45, "Fox"}}), "",
      "Grant", ""},
     7, 7},
    {"a blank second line with blank line compression moves the third up and ends with an empty line",
     {{{"Adams", "", "York", "", "12345"}}, {{"Baker", "1 High St", "Leeds", "", "67890"}}},
     settings(with_pairs(across(2, 4), {{1, 1, kName}, {2, 1, kStreet}, {3, 1, kCity}, {4, 1, kZip}}),
              [](ReportSettings& r) { r.compress_lines = true; }),
     {line({{1, "Adams"}, {23, "Baker"}}), line({{1, "York"}, {23, "1 High St"}}),
      line({{1, "12345"}, {23, "Leeds"}}), line({{23, "67890"}})},
     2, 2},
    {"a blank line before a line without items winds the shift back so later lines keep their places",
     {{{"Adams", "", "York", "", "12345"}}},
     settings(with_pairs(across(1, 5), {{1, 1, kName}, {2, 1, kStreet}, {4, 1, kCity}, {5, 1, kZip}}),
              [](ReportSettings& r) { r.compress_lines = true; }),
     {"Adams", "", "", "York", "12345"},
     1, 1},
    {"without blank line compression a blank line stays in its place",
     {{{"Adams", "", "York"}}},
     settings(with_pairs(across(1, 3), {{1, 1, kName}, {2, 1, kStreet}, {3, 1, kCity}})),
     {"Adams", "", "York"},
     1, 1},
    {"blank space compression moves the state to column 9 and the ZIP code to column 12 of each label",
     {{{"Adams", "", "Bristol", "AV", "12345"}}, {{"Baker", "", "Leeds", "WY", "67890"}}},
     settings(with_pairs(across(2), {{1, 1, kCity}, {1, 22, kState}, {1, 25, kZip}}),
              [](ReportSettings& r) { r.compress_spaces = true; r.format.width = 30; }),
     {line({{1, "Bristol AV 12345"}, {33, "Leeds WY 67890"}})},
     2, 2},
    {"without blank space compression the items keep their columns",
     {{{"Adams", "", "Bristol", "AV", "12345"}}},
     settings(with_pairs(across(1), {{1, 1, kCity}, {1, 22, kState}, {1, 25, kZip}}),
              [](ReportSettings& r) { r.format.width = 30; }),
     {line({{1, "Bristol"}, {22, "AV"}, {25, "12345"}})},
     1, 1},
    {"the reverse item changes halves at its first comma and a value without one prints as it is",
     {named("Van Buren, Martin"), named("Smith, John, Jr"), named("Cher")},
     settings(across(1), [](ReportSettings& r) { r.reverse_item = kName; }),
     {"Cher", "John, Jr Smith", "Martin Van Buren"},
     3, 3},
    {"the last record filling its row exactly is still followed by the skipped and the extra lines",
     {named("Adams"), named("Baker"), named("Clark"), named("Dunn")},
     settings(with_extra(across(2, 1, 1), 2, 2)),
     {line({{1, "Adams"}, {23, "Baker"}}), "", line({{1, "Clark"}, {23, "Dunn"}}), "", "", ""},
     4, 4},
    {"a row in which the records run out gets its skipped lines and no extra lines",
     {named("Adams"), named("Baker"), named("Clark")},
     settings(with_extra(across(2, 1, 1), 2, 2)),
     {line({{1, "Adams"}, {23, "Baker"}}), "", "Clark", ""},
     3, 3},
    {"extra lines follow every third row",
     kSeven, settings(with_extra(across(1), 1, 3)),
     {"Adams", "Baker", "Clark", "", "Dunn", "Evans", "Fox", "", "Grant"},
     7, 7},
    {"an item longer than its label (lengthened after the format was laid out) prints whole, and the next label's item after it",
     {{{"Adams", "", "Bristol Harbourside"}}, {{"Baker", "", "Leeds"}}},
     settings(with_pairs(across(2), {{1, 1, kCity}}), [](ReportSettings& r) { r.format.width = 10; }),
     {line({{1, "Bristol Harbourside"}, {20, "Leeds"}})},
     2, 2},
    {"an item above the list's item count prints nothing and the items after it print",
     {{{"Adams", "", "", "", "12345"}}},
     settings(with_pairs(across(1), {{1, 1, kName}, {1, 22, 9}, {1, 25, kZip}}),
              [](ReportSettings& r) { r.format.width = 30; }),
     {line({{1, "Adams"}, {25, "12345"}})},
     1, 1},
    {"a value is cut before a run of twelve blanks inside it",
     {{{"Adams", "12" + std::string(12, ' ') + "34", "York"}}},
     settings(with_pairs(across(1), {{1, 1, kStreet}, {1, 22, kCity}}),
              [](ReportSettings& r) { r.format.width = 41; r.compress_spaces = true; }),
     {"12 York"},
     1, 1},
};
// clang-format on

class LabelOutputTest : public ::testing::TestWithParam<LabelCase>, public ReportRunFixture {};

// The copies total counts labels, not records. In the first case Adams gives 3 x 2 = 6 and Baker,
// with 0 copies, still gives 1, so 2 records make 7.
TEST_P(LabelOutputTest, WritesTheLabelsByteForByte) {
  const LabelCase& c = GetParam();
  run_report(c.members, c.report);
  expect_handed_back();
  EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(crlf(c.expected)));
  EXPECT_EQ(totals(), totals_for(c.records, c.copies));
}

// googletest accepts only letters, digits and underscores in a parameter name and wants each name
// unique, so the sentence goes through `test_name`.
INSTANTIATE_TEST_SUITE_P(ReportRun, LabelOutputTest, ::testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return test_name(info.param.name); });

// ---- The totals of a long list ------------------------------------------------------------------------

// Lists up to the largest a list can hold, each record with its own copies and the report's: the totals
// row as the user reads it, every count whole and apart from the text before it.
struct TotalsCase {
  const char* name;
  int records;
  int copies;         // each record's own
  int report_copies;  // the report's, per record
  // Written out in full and not built by `totals_for`, so a wrong width in that helper cannot hide
  // here. The last case, 32765 x 9 x 9 = 2653965, fills all seven places of the copies count.
  const char* row;    // row 23, trailing blanks removed
};

// clang-format off
const TotalsCase kTotalsCases[] = {
    {"9,999 records, the most of four digits",
     9999, 1, 1, "    9999  Records matched profile.    9999  Copies printed."},
    {"10,000 records",
     10000, 1, 1, "   10000  Records matched profile.   10000  Copies printed."},
    {"32,765 records, a full list",
     32765, 1, 1, "   32765  Records matched profile.   32765  Copies printed."},
    {"32,765 records of 9 copies each",
     32765, 9, 1, "   32765  Records matched profile.  294885  Copies printed."},
    {"32,765 records of 9 copies each, 9 times each in the report",
     32765, 9, 9, "   32765  Records matched profile. 2653965  Copies printed."},
};
// clang-format on

class TotalsTest : public ::testing::TestWithParam<TotalsCase>, public ReportRunFixture {};

TEST_P(TotalsTest, CountEveryRecordAndCopyOfAFullList) {
  const TotalsCase& c = GetParam();
  make_long_list(c.records, c.copies);
  // Five across, the labels empty: the file holds one empty line a row, and the counts are what is read.
  ReportSettings report = settings(with_pairs(across(5), {}));
  report.copies = static_cast<int16_t>(c.report_copies);
  hand_over(report);
  run("{RET}");
  expect_handed_back();
  // Every copy of a record is repeated for every report copy, so the two multiply; the largest
  // product fits an int easily.
  const int labels = c.records * c.copies * c.report_copies;
  // Rows are the labels divided by five, rounded up, and each is just CR LF, two bytes: 9999
  // labels make 2000 rows and 4000 bytes.
  EXPECT_EQ(bytes("LABELS.DOC").size(), static_cast<size_t>((labels + 4) / 5 * 2));
  EXPECT_EQ(totals(), c.row);
  const VirtualScreen* screen = totals_screen();
  // `totals_screen` gives null when the prompt never came, so the test must stop here before the
  // screen is used.
  ASSERT_NE(screen, nullptr);
  // Columns 8 and 42 hold the last digits of the two right-aligned counts, which are filled
  // whatever the size of the number.
  EXPECT_TRUE(screen->at(23, 8).high && screen->at(23, 42).high) << "the counts in high intensity";
  // Columns 11 and 45 hold the first letters of "Records" and "Copies".
  EXPECT_FALSE(screen->at(23, 11).high || screen->at(23, 45).high);
}

INSTANTIATE_TEST_SUITE_P(ReportRun, TotalsTest, ::testing::ValuesIn(kTotalsCases),
                         [](const auto& info) { return test_name(info.param.name); });

// ---- The records and their order --------------------------------------------------------------------

class ReportRunTest : public ::testing::Test, public ReportRunFixture {
 protected:
  // Members in record order; by name they are Adams, Baker, Clark, Dunn; by city Bath, Leeds, York.
  const std::vector<Member> kMembers = {
      {{"Clark", "", "York"}}, {{"Adams", "", "Leeds"}}, {{"Dunn", "", "Bath"}}, {{"Baker", "", "York"}}};
};

TEST_F(ReportRunTest, FollowsTheReportOrderAndTheProfile) {
  struct Order {
    const char* why;
    // Item numbers from the first sort key to the last; 0 marks an unused place.
    std::array<int16_t, 3> sort_items;
    bool ascending;
    // 1 is the primary index and 2 is cross index 1, so a cross index's number here is one higher
    // than its own.
    int16_t index;
    std::optional<ReportSettings::Criterion> criterion;
    Lines names;
  };
  // Descending turns every sort key round: by city then name, York comes first and within it Clark
  // before Baker. The criterion "YORK" selects records holding "York", so case does not matter in
  // the comparison.
  const Order orders[] = {
      {"work files by name", {kName, 0, 0}, true, 0, {}, {"Adams", "Baker", "Clark", "Dunn"}},
      {"work files by city, then name, descending",
       {kCity, kName, 0},
       false,
       0,
       {},
       {"Clark", "Baker", "Adams", "Dunn"}},
      {"the primary index forward", {kName, 0, 0}, true, 1, {}, {"Adams", "Baker", "Clark", "Dunn"}},
      {"the primary index backward", {kName, 0, 0}, false, 1, {}, {"Dunn", "Clark", "Baker", "Adams"}},
      {"cross index 1 with a profile: city equals YORK",
       {kCity, 0, 0},
       true,
       2,
       ReportSettings::Criterion{kCity, 2, "YORK"},
       {"Clark", "Baker"}},
      {"work files with a profile: name equal or greater than B",
       {kName, 0, 0},
       true,
       0,
       ReportSettings::Criterion{kName, 4, "B"},
       {"Baker", "Clark", "Dunn"}},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.why);
    // Each case needs a system of its own, because `expect_handed_back` compares the whole list of
    // programs run and a second run would lengthen it. The local name hides the inherited `run`
    // method.
    ReportRunFixture run;
    // The default format is one label across and one line high, so every line of the file is one
    // name.
    ReportSettings report;
    report.sort_items = order.sort_items;
    report.ascending = order.ascending;
    report.index = order.index;
    report.criterion = order.criterion;
    run.run_report(kMembers, report);
    run.expect_handed_back();
    Lines names;
    std::string text = run.bytes("LABELS.DOC");
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      names.push_back(text.substr(start, end - start));
    EXPECT_EQ(names, order.names);
    // Each member has one copy, so records and copies are the same number.
    const int count = static_cast<int>(order.names.size());
    EXPECT_EQ(run.totals(), totals_for(count, count));
  }
}

TEST_F(ReportRunTest, ShowsTheTotalsAndWaitsForReturnBeforeHandingBack) {
  run_report(kMembers, settings(across(1)), "{RET}");
  expect_handed_back();
  const VirtualScreen* screen = totals_screen();
  ASSERT_NE(screen, nullptr) << system.screen().dump();
  // 59 is the full length of the row: 8 columns to the end of the first count, 42 to the end of
  // the second, then 17 for the closing text.
  EXPECT_EQ(screen->row_text(23).substr(0, 59), totals_for(4, 4));
  EXPECT_EQ(screen->row_text(24).substr(0, 35), "          Press RETURN to continue:");
  EXPECT_EQ(screen->cursor_row, 24);
  // The prompt ends at column 35, which leaves one blank before the cursor.
  EXPECT_EQ(screen->cursor_column, 37);
  // The last wait is the one at which the script had no more keys; row 24 must be blank there,
  // with nothing left of the prompt.
  EXPECT_EQ(system.terminal().screens_at_waits().back().row_text(24).substr(0, 35), std::string(35, ' '))
      << "RDPR's menu follows";
}

TEST_F(ReportRunTest, AnyAnswerAtTheTotalsGoesOn) {
  run_report(kMembers, settings(across(1)), "{ESC}");
  expect_handed_back();
}

// No name equals ZZ, yet the run still goes through to the totals prompt and shows two zeros.
TEST_F(ReportRunTest, NoRecordSelectedPrintsNothingAndCountsNothing) {
  ReportSettings report = settings(across(1));
  report.criterion = ReportSettings::Criterion{kName, 2, "ZZ"};
  run_report(kMembers, report);
  expect_handed_back();
  EXPECT_EQ(bytes("LABELS.DOC"), "");
  EXPECT_EQ(totals(), totals_for(0, 0));
}

TEST_F(ReportRunTest, LeavesTheListAndItsFilesAsTheyWere) {
  make_list(kMembers);
  hand_over(settings(across(2)));
  // Taken after the list is made, since making it writes to these same files; only the run's own
  // writes must count.
  const int data_writes = system.files().calls(FaultyFileSystem::Call::kWrite, "MEMBERS.DAT");
  const int library_writes = system.files().calls(FaultyFileSystem::Call::kWrite, "MEMBERS.QSB");
  run("{RET}");
  expect_handed_back();
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite, "MEMBERS.DAT"), data_writes);
  EXPECT_EQ(system.files().calls(FaultyFileSystem::Call::kWrite, "MEMBERS.QSB"), library_writes);
  // Record 3 is the first member, as the list numbers its members from 3.
  EXPECT_EQ(list->values(3), (std::vector<std::string>{"Clark", "", "York", "", ""}));
}

TEST_F(ReportRunTest, AMissingDataFileIsError133AtTheOpeningStep) {
  make_list(kMembers);
  hand_over(settings(across(1)));
  // Removed only after the hand-over, so the block still names a list whose data file is gone.
  std::filesystem::remove(system.drive_c() / "MEMBERS.DAT");
  // A fatal error never reaches the menu's wait for a key, so the run must go to the end of the
  // system.
  run("{RET}", /*to_the_end=*/true);
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(system.fatal_error()->number, 133);
  EXPECT_EQ(system.fatal_error()->location, 8500);
  // The data file is opened before the device is prepared, so the failure comes before any output
  // file exists.
  EXPECT_FALSE(has_file("LABELS.DOC"));
}

// An error that ends the run while the labels are printed leaves no work file behind.
// The calls of the file system a long run makes: the sort reads the data file a block of records at a
// time, the printing reads each record once, and NAME.DOC is written in blocks, not line by line.
TEST_F(ReportRunTest, ALongRunReadsEachRecordOnceWhilePrintingAndWritesTheFileInBlocks) {
  constexpr int kRecords = 3000;  // four blocks of the scan
  make_long_list(kRecords, 1);
  hand_over(settings(across(1)));
  // Leaves out the reads made while the list was built.
  const int reads_before = system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.DAT");
  run("{RET}");
  expect_handed_back();
  EXPECT_EQ(totals(), totals_for(kRecords, kRecords));
  const int reads = system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.DAT") - reads_before;
  EXPECT_GE(reads, kRecords);
  // Reading each record twice while printing would take at least 6000 reads, far over the limit of
  // 3008.
  EXPECT_LE(reads, kRecords + 8) << "the open's reads, the scan's blocks and each record once";
  const size_t size = bytes("LABELS.DOC").size();
  // The division rounds down, and the one added allows for the last, partly filled block. One
  // write a line would take 3000.
  EXPECT_LE(system.files().calls(FaultyFileSystem::Call::kWrite, "LABELS.DOC"),
            static_cast<int>(size / DiskReportOutput::kDocumentBlock) + 1);
}

TEST_F(ReportRunTest, AnErrorWhilePrintingLeavesNoWorkFile) {
  make_list(kMembers);
  hand_over(settings(across(1)));
  // The open reads the header, the sort the four records in one read; the second read of a record while
  // printing fails.
  system.files().fail(
      {FaultyFileSystem::Call::kRead, 4, FaultyFileSystem::Fault::kDeviceError, "MEMBERS.DAT"});
  run("{RET}", /*to_the_end=*/true);
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(system.fatal_error()->number, 57);
  EXPECT_EQ(system.fatal_error()->location, 8530);
  // The sort had finished by then, so these files had been in use; they must be gone even though
  // the run ended in an error.
  EXPECT_FALSE(has_file(kSortInputFile));
  EXPECT_FALSE(has_file(kSortOutputFile));
  // Adams was the first record read and its row was complete before the failing read. It must
  // reach the file although output is gathered into blocks.
  EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(crlf({"Adams"})));
}

// The work files of a directory are one run's at a time: while another process holds them the run waits
// with its message on row 24, and ESC there gives up without printing or touching the work files.
TEST_F(ReportRunTest, WaitsForTheWorkFilesAnotherRunHoldsAndEscapeGivesUp) {
  make_list(kMembers);
  // The default report has index 0 and so sorts through the work files, which is why it needs the
  // lock.
  hand_over(ReportSettings{});
  LockingChild other_run(system.files(), "QSSI.$$$");
  ASSERT_TRUE(other_run.holds());
  // The waiting run polls the keyboard instead of waiting for a key, so ESC is given here and the
  // script of the run stays empty.
  system.terminal().press_while_polling("{ESC}", 2);
  run("");
  ASSERT_EQ(system.terminal().screens_at_polled_keys().size(), 1u);
  EXPECT_EQ(system.terminal().screens_at_polled_keys()[0].row_text(24).substr(0, 66),
            "Sort work files in use by another report - waiting, ESC to stop   ");
  // Giving up is not an error: control goes back to RDPR with the same `pending_choice` as after a
  // full run.
  EXPECT_FALSE(system.fatal_error().has_value());
  EXPECT_EQ(system.block().pending_choice, 9);
  EXPECT_EQ(system.programs_run().back(), std::string(program_name::kReport));
  EXPECT_FALSE(has_file("LABELS.DOC"));
  EXPECT_FALSE(has_file(kSortInputFile));
  // The text `totals` returns when the prompt never appeared.
  EXPECT_EQ(totals(), "(no totals)");
}

// Once the other run is gone (killed, here), the lock is free and the run prints as usual.
TEST_F(ReportRunTest, RunsOnceTheOtherRunIsGone) {
  make_list(kMembers);
  hand_over(ReportSettings{});
  LockingChild other_run(system.files(), "QSSI.$$$");
  // Killed before the run starts, so it cannot release the lock itself; the system does so when
  // the process ends.
  ASSERT_TRUE(other_run.kill());
  run("{RET}");
  expect_handed_back();
  EXPECT_EQ(totals(), totals_for(4, 4));
}

}  // namespace
}  // namespace rd
