#include "reports/report_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/code_page_437.h"
#include "reports/report_run_test_fixture.h"
#include "testing/slow_printer.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

// Columns count from 1 and must rise from piece to piece. For {1, "A"}, {23, "B"} the text is
// padded to 22 characters before "B" is added, which puts it in column 23. A column inside the
// text already built would cut that text short.
std::string line(std::vector<std::pair<int, std::string>> pieces) {
  std::string text;
  for (const auto& [column, piece] : pieces) {
    text.resize(column - 1, ' ');
    text += piece;
  }
  return text;
}

Member named(std::string name) { return {{std::move(name)}}; }

// The two-digit number makes text order equal number order up to 99: "Name 09" sorts before "Name
// 10", while an unpadded "Name 9" would sort after it. The fourth value stays empty, and no label
// built by labels() asks for it.
std::vector<Member> members(int count) {
  std::vector<Member> list;
  for (int i = 1; i <= count; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    list.push_back({{"Name " + n, "Street " + n, "City " + n, "", "Zip" + n}});
  }
  return list;
}

// Twenty-character labels two apart, the items on lines of their own.
LabelFormat labels(int across, int lines, int skip) {
  // A pair holds the label line, the column within the label and the item. Lines past the fourth
  // would get no item and print blank.
  LabelFormat format;
  format.across = across;
  format.lines = lines;
  format.skip = skip;
  format.pairs = {{1, 1, kName}};
  if (lines >= 2) format.pairs.push_back({2, 1, kStreet});
  if (lines >= 3) format.pairs.push_back({3, 1, kCity});
  if (lines >= 4) format.pairs.push_back({4, 1, kZip});
  return format;
}

class ReportOutputTest : public ::testing::Test, public ReportRunFixture {
 protected:
  ReportSettings on(int16_t device, LabelFormat format) {
    ReportSettings report;
    report.device = device;
    report.format = std::move(format);
    return report;
  }
  std::string row(const VirtualScreen& screen, int r) {
    std::string text = screen.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::vector<const VirtualScreen*> pauses() {
    return screens_at_waits(24, "Press RETURN to continue or ESC to stop:");
  }
  /// Ten members as four-line labels, one across with a line skipped: two full pages and the last two.
  void expect_ten_members_on_three_pages();
};

// ---- The screen -------------------------------------------------------------------------------------

TEST_F(ReportOutputTest, ScreenShowsFourRowsOfFourLineLabelsThenPauses) {
  run_report(members(10), on(output_device::kScreen, labels(1, 4, 1)), "{RET}{RET}{RET}");
  expect_ten_members_on_three_pages();
}

// The labels are drawn at most once per interval of the screen driver's clock, not item by item; every
// screen the user waits at shows them all.
TEST_F(ReportOutputTest, ScreenLabelsAreNotDrawnOneByOne) {
  system.screen_clock().set_step(0);  // the whole run within one interval
  const int shows_before = system.terminal().shows();
  run_report(members(10), on(output_device::kScreen, labels(1, 4, 1)), "{RET}{RET}{RET}");
  expect_ten_members_on_three_pages();
  // Each page: the screen cleared, the interrupt line, the cursor, the pause; then the totals.
  EXPECT_LE(system.terminal().shows() - shows_before, 20) << "drawn for each of 40 items and 50 lines";
}

void ReportOutputTest::expect_ten_members_on_three_pages() {
  expect_handed_back();
  const auto shown = pauses();
  ASSERT_EQ(shown.size(), 2u) << "after labels 4 and 8; the last screen is not full";
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const VirtualScreen& screen = *shown[page];
    for (int label = 0; label < 4; ++label) {
      const std::string n = "0" + std::to_string(page * 4 + label + 1);
      const int top = 1 + 5 * label;
      EXPECT_EQ(row(screen, top), "Name " + n);
      EXPECT_EQ(row(screen, top + 1), "Street " + n);
      EXPECT_EQ(row(screen, top + 2), "City " + n);
      EXPECT_EQ(row(screen, top + 3), "Zip" + n);
      EXPECT_EQ(row(screen, top + 4), "");
    }
    for (int r = 21; r <= 23; ++r) EXPECT_EQ(row(screen, r), "");
  }
  const VirtualScreen* last = totals_screen();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(row(*last, 1), "Name 09");
  EXPECT_EQ(row(*last, 6), "Name 10");
  EXPECT_EQ(row(*last, 11), "");
  EXPECT_EQ(totals(), totals_for(10, 10));
}

// Where the rows of labels stand on a page of the screen, and where the pause comes.
struct ScreenPage {
  const char* name;
  int label_lines;
  int skip;
  // The screen leaves these out; the third case sets them to prove it.
  int extra_lines;        // after every row
  std::vector<int> tops;  // the screen row of each row of labels on the first page
};

// In the second case a label covers rows 1 to 3 and nine skipped lines lead to row 13. After rows
// 13 to 15 the skip would cover 16 to 24, so it is dropped and the next label starts at 16, then
// at 19. One more would need rows 22 to 24, so the page is full. In the third case the skip after
// row 17 would run to 26, which puts the last label at 18.
const ScreenPage kScreenPages[] = {
    {"two-line labels fill eleven rows, the last reaching row 22",
     2,
     0,
     0,
     {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}},
    {"skipped lines that would reach row 24 are left out", 3, 9, 0, {1, 13, 16, 19}},
    {"skipped lines that would pass row 24 are left out, and extra lines are never shown",
     4,
     9,
     5,
     {1, 14, 18}},
};

class ScreenPageTest : public ::testing::TestWithParam<ScreenPage>, public ReportRunFixture {};

TEST_P(ScreenPageTest, RowsStandWhereTheScreenRulesPutThem) {
  const ScreenPage& c = GetParam();
  // One member more than the page holds forces exactly one pause and leaves a single label for the
  // next page.
  const int on_page = static_cast<int>(c.tops.size());
  LabelFormat format = labels(1, c.label_lines, c.skip);
  format.extra_lines = c.extra_lines;
  format.extra_every = c.extra_lines > 0 ? 1 : 0;
  ReportSettings report;
  report.device = output_device::kScreen;
  report.format = format;
  run_report(members(on_page + 1), report, "{RET}{RET}");
  expect_handed_back();
  const auto shown = screens_at_waits(24, "Press RETURN to continue or ESC to stop:");
  ASSERT_EQ(shown.size(), 1u) << "one full page, then the pause";
  std::vector<int> tops;
  for (int r = 1; r <= 23; ++r) {
    // The name is the first item of a label and stands in column 1, so a row that begins with it
    // is the top of a label.
    if (shown[0]->row_text(r).starts_with("Name ")) tops.push_back(r);
  }
  EXPECT_EQ(tops, c.tops) << shown[0]->dump();
  // With four labels on the page the next is "Name 05"; with eleven it is "Name 12", which needs
  // no leading zero.
  const std::string next = "Name " + std::string(on_page + 1 < 10 ? "0" : "") + std::to_string(on_page + 1);
  EXPECT_TRUE(totals_screen()->row_text(1).starts_with(next)) << "the next page starts at row 1";
}

INSTANTIATE_TEST_SUITE_P(ReportOutput, ScreenPageTest, ::testing::ValuesIn(kScreenPages),
                         [](const auto& info) { return test_name(info.param.name); });

// ESC answers the pause after the fourth label and RETURN the totals. Both totals stop at 4
// although the list holds ten members.
TEST_F(ReportOutputTest, EscAtTheScreenPauseEndsTheOutput) {
  run_report(members(10), on(output_device::kScreen, labels(1, 4, 1)), "{ESC}{RET}");
  expect_handed_back();
  EXPECT_EQ(pauses().size(), 1u);
  EXPECT_EQ(totals(), totals_for(4, 4)) << "the fifth record is never fetched";
}

// Item values are text: a name that looks like markup is shown as it is, and clears, moves or asks
// nothing.
TEST_F(ReportOutputTest, ScreenShowsItemValuesAsTextNeverAsMarkup) {
  const std::vector<Member> odd = {named("[C]x"), named("[M0101]y"), named("<N010102>"), named("a<"),
                                   named("[V41][B]")};
  run_report(odd, on(output_device::kScreen, labels(1, 1, 0)));
  expect_handed_back();
  const VirtualScreen* screen = totals_screen();
  ASSERT_NE(screen, nullptr) << system.screen().dump();
  // Sorted by code: "<" 60, "[" 91, "a" 97.
  EXPECT_EQ(row(*screen, 1), "<N010102>");
  EXPECT_EQ(row(*screen, 2), "[C]x");
  EXPECT_EQ(row(*screen, 3), "[M0101]y");
  EXPECT_EQ(row(*screen, 4), "[V41][B]");
  EXPECT_EQ(row(*screen, 5), "a<");
  // The bell and the waits are counted as well as the rows, because a value acted on as markup
  // could leave the rows looking right.
  EXPECT_EQ(system.terminal().bells(), 0);
  EXPECT_EQ(system.terminal().screens_at_waits().size(), 2u) << "the totals, then RDPR's menu";
}

// Labels are 22 columns apart, so the fifth would start at 1 + 4 * 22 = 89. It is pulled back to
// 79, where the two characters of "EF" just fill columns 79 and 80.
TEST_F(ReportOutputTest, ScreenPlacesAnItemPastColumn79AtColumn79) {
  LabelFormat format = labels(5, 1, 0);  // labels at columns 1, 23, 45, 67 and 89
  run_report({named("A"), named("B"), named("C"), named("D"), named("EF")},
             on(output_device::kScreen, format));
  const VirtualScreen* screen = totals_screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(row(*screen, 1), line({{1, "A"}, {23, "B"}, {45, "C"}, {67, "D"}, {79, "EF"}}));
}

TEST_F(ReportOutputTest, EachDeviceShowsItsInterruptLine) {
  const std::pair<int16_t, const char*> devices[] = {
      {output_device::kScreen, "Press ESC to interrupt display..."},
      {output_device::kPrinter, "Press ESC to interrupt printing..."},
      {output_device::kDisk, "Press ESC to interrupt file creation..."},
  };
  for (const auto& [device, interrupt_line] : devices) {
    SCOPED_TRACE(interrupt_line);
    ReportRunFixture run;
    // A key other than ESC is taken and dropped; the screen is read when it is taken.
    run.system.terminal().press_while_polling("x", 2);
    run.run_report(members(3), on(device, labels(1, 1, 0)));
    run.expect_handed_back();
    // The dropped key must cost nothing: all three records still come through.
    EXPECT_EQ(run.totals(), totals_for(3, 3));
    const auto& polled = run.system.terminal().screens_at_polled_keys();
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(row(polled[0], 24), interrupt_line);
    // "Press " fills columns 1 to 6 and ESC columns 7 to 9, so columns 6 and 10 check that the
    // highlight does not spill over on either side.
    EXPECT_FALSE(polled[0].at(24, 6).high);
    EXPECT_TRUE(polled[0].at(24, 7).high) << "ESC in high intensity";
    EXPECT_FALSE(polled[0].at(24, 10).high);
  }
}

// ---- The printer ------------------------------------------------------------------------------------

TEST_F(ReportOutputTest, PrinterOnContinuousFormsPrintsTheRunAsOneJob) {
  // A full row gives two label lines, one skipped line and one extra line. The last row holds a
  // single label and gets its skipped line but no extra one, so the job ends with one blank line
  // instead of two.
  LabelFormat format = labels(2, 2, 1);
  format.extra_lines = 1;
  format.extra_every = 1;
  run_report(members(5), on(output_device::kPrinter, format));
  expect_handed_back();
  ASSERT_EQ(system.printer().jobs().size(), 1u);
  EXPECT_EQ(system.printer().jobs()[0],
            (Lines{line({{1, "Name 01"}, {23, "Name 02"}}), line({{1, "Street 01"}, {23, "Street 02"}}), "",
                   "", line({{1, "Name 03"}, {23, "Name 04"}}), line({{1, "Street 03"}, {23, "Street 04"}}),
                   "", "", "Name 05", "Street 05", ""}));
  EXPECT_TRUE(pauses().empty());
  EXPECT_EQ(totals(), totals_for(5, 5));
}

// On single forms each row is a job of its own, handed over before the pause for the next sheet.
TEST_F(ReportOutputTest, PrinterOnSingleFormsHandsEachRowOverBeforeItsPause) {
  // The callback notes how many pauses have been seen at the moment a job is handed over. The
  // result 0, 1, 2 shows that a row reaches the printer before the user is asked for the next
  // sheet.
  std::vector<size_t> pauses_before_job;
  system.printer().while_handing_over([&] { pauses_before_job.push_back(pauses().size()); });
  LabelFormat format = labels(2, 1, 1);
  format.extra_lines = 1;
  // The extra line follows every second row, so only the second job ends with two blank lines.
  format.extra_every = 2;
  ReportSettings report = on(output_device::kPrinter, format);
  report.continuous = false;
  run_report(members(5), report, "{RET}{RET}{RET}");
  expect_handed_back();
  EXPECT_EQ(system.printer().jobs(), (std::vector<Lines>{{line({{1, "Name 01"}, {23, "Name 02"}}), ""},
                                                         {line({{1, "Name 03"}, {23, "Name 04"}}), "", ""},
                                                         {"Name 05", ""}}));
  EXPECT_EQ(pauses_before_job, (std::vector<size_t>{0, 1, 2}));
  // The third row runs out of records before it is full, so the run already knows that no sheet is
  // needed after it.
  EXPECT_EQ(pauses().size(), 2u) << "none after the last row";
  EXPECT_EQ(totals(), totals_for(5, 5));
}

// Four members fill two rows exactly. After the second row the run has not yet met the end of the
// records, so it pauses once more and only then finds nothing to print.
TEST_F(ReportOutputTest, PrinterOnSingleFormsPausesAfterALastRowThatWasFull) {
  ReportSettings report = on(output_device::kPrinter, labels(2, 1, 0));
  report.continuous = false;
  run_report(members(4), report, "{RET}{RET}{RET}");
  expect_handed_back();
  EXPECT_EQ(system.printer().jobs().size(), 2u) << "no empty job for the row that finds no record";
  EXPECT_EQ(pauses().size(), 2u);
}

// The first sheet is already handed over when ESC is pressed, so its job and its two records still
// count.
TEST_F(ReportOutputTest, EscAtAPrinterPauseEndsTheOutput) {
  ReportSettings report = on(output_device::kPrinter, labels(2, 1, 0));
  report.continuous = false;
  run_report(members(5), report, "{ESC}{RET}");
  expect_handed_back();
  EXPECT_EQ(system.printer().jobs().size(), 1u);
  EXPECT_EQ(totals(), totals_for(2, 2));
}

// A printer that is not ready is told, and the run ends in order with its totals.
TEST_F(ReportOutputTest, PrinterNotReadyIsToldAndTheRunEndsWithItsTotals) {
  struct NotReady {
    const char* why;
    bool continuous;
    int fail_at_line;  // 0: the printer cannot be reached at all
    int records;       // fetched before the output ended
  };
  const NotReady cases[] = {
      {"unreachable, continuous forms", true, 0, 2},
      {"unreachable, single forms", false, 0, 2},
      {"out of paper at the third line, continuous forms", true, 3, 6},
  };
  for (const NotReady& c : cases) {
    SCOPED_TRACE(c.why);
    ReportRunFixture run;
    if (c.fail_at_line == 0) {
      run.system.printer().make_unreachable();
    } else {
      run.system.printer().fail_at_line(c.fail_at_line);
    }
    ReportSettings report = on(output_device::kPrinter, labels(2, 1, 0));
    report.continuous = c.continuous;
    run.run_report(members(9), report, "{RET}{RET}");
    run.expect_handed_back();
    const auto told = run.screens_at_waits(23, "Printer not ready - press RETURN");
    ASSERT_EQ(told.size(), 1u) << run.system.screen().dump();
    EXPECT_TRUE(run.system.printer().jobs().empty());
    EXPECT_EQ(run.system.printer().jobs_not_printed(), 1);
    EXPECT_EQ(run.totals(), totals_for(c.records, 0)) << "no copy of a job that did not print";
    EXPECT_EQ(run.system.terminal().bells(), 1);
  }
}

// A printer that is slow to take a job asks the run whether to stop while it waits.
class SlowPrinter : public CapturedPrinter {
 protected:
  // Asks at most 20 times, so a run that nobody stops still completes its job. The loop ends early
  // once the job has failed, and the base class finishes the job in either case.
  void finish_job() override {
    for (int wait = 0; wait < 20 && !job_failed(); ++wait) {
      if (stop_requested()) mark_stopped();
    }
    CapturedPrinter::finish_job();
  }
};

// Yes while the printer is slow to take a row's sheet: the sheet is handed over whole and prints, and no
// next sheet is asked for.
TEST_F(ReportOutputTest, EscWhileTheSlowPrinterTakesARowAsksAndYesPrintsTheRowAndEnds) {
  SlowPrinter printer;
  system.use_printer(printer);
  // Polls: label 1, record 1; the third is the first question of the slow printer.
  system.terminal().press_while_polling("{ESC}", 2);
  ReportSettings report = on(output_device::kPrinter, labels(1, 1, 0));
  report.continuous = false;
  run_report(members(3), report, "Y{RET}{RET}");
  expect_handed_back();
  // One wait for each of the two keys that answer it.
  ASSERT_EQ(screens_at_waits(24, "Do you wish to cancel printing (Y/N)?").size(), 2u);
  EXPECT_TRUE(screens_at_waits(23, "Printer not ready - press RETURN").empty());
  EXPECT_EQ(printer.jobs_not_printed(), 0);
  EXPECT_EQ(printer.jobs(), (std::vector<Lines>{{"Name 01"}}));
  EXPECT_TRUE(pauses().empty());
  EXPECT_EQ(totals(), totals_for(1, 1));
}

TEST_F(ReportOutputTest, EscWhileTheSlowPrinterTakesTheLastRowStopsItWithoutAQuestion) {
  SlowPrinter printer;
  system.use_printer(printer);
  // Polls: label, record, label, record, label (no record left); then the slow printer asks.
  system.terminal().press_while_polling("{ESC}", 5);
  run_report(members(2), on(output_device::kPrinter, labels(1, 1, 0)), "{RET}{RET}");
  expect_handed_back();
  EXPECT_TRUE(screens_at_waits(24, "Do you wish to cancel").empty());
  EXPECT_EQ(screens_at_waits(23, "Printer not ready - press RETURN").size(), 1u);
  EXPECT_EQ(printer.jobs_not_printed(), 1);
  EXPECT_EQ(totals(), totals_for(2, 0)) << "the job did not print";
}

// ---- A `command:` printer slow to take the job -----------------------------------------------------------

// A list long enough that its job (a thousand lines of five labels) fills the pipe to the print program,
// so that the run waits while the program takes the lines; ESC comes in such a wait.
class SlowCommandPrinterTest : public ReportOutputTest {
 protected:
  static constexpr int kRecords = 5000;
  static constexpr int kAcross = 5;
  // Longer than the run ever takes between two polls while it prints, shorter than a wait for the
  // printer: an ESC after such a pause comes while the printer is slow to take the job.
  static constexpr std::chrono::milliseconds kPause{40};

  void run_long_report(Printer& printer, std::string_view keys) {
    system.use_printer(printer);
    make_long_list(kRecords, 1);
    hand_over(on(output_device::kPrinter, labels(kAcross, 1, 0)));
    run(keys);
    expect_handed_back();
  }
  // The first `count` labels in report order (by name), in rows of five.
  static Lines first_labels(int count) {
    std::vector<std::string> names;
    for (int n = 1; n <= kRecords; ++n) names.push_back("Member " + std::to_string(n));
    std::sort(names.begin(), names.end());
    Lines lines;
    for (int first = 0; first < count; first += kAcross) {
      std::vector<std::pair<int, std::string>> pieces;
      for (int a = 0; a < kAcross && first + a < count; ++a) pieces.push_back({1 + 22 * a, names[first + a]});
      lines.push_back(line(pieces));
    }
    return lines;
  }
  static Lines lines_of(const std::filesystem::path& file) {
    Lines lines;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) lines.push_back(text);
    return lines;
  }
  // The records count of the totals row.
  int records_counted() { return std::stoi(totals().substr(2, 6)); }

  TemporaryDirectory scripts;
};

// Yes at the cancel question while the program takes the lines slowly: the row in hand is finished, the
// job ends there and prints, and the totals count what it printed.
TEST_F(SlowCommandPrinterTest, YesFinishesTheRowAndTheJobPrints) {
  const std::filesystem::path printed = scripts.path() / "printed";
  std::unique_ptr<Printer> printer = slow_command_printer(scripts.path(), printed);
  system.terminal().press_after_a_pause("{ESC}", kPause);
  run_long_report(*printer, "Y{RET}{RET}");

  EXPECT_EQ(screens_at_waits(24, "Do you wish to cancel printing (Y/N)?").size(), 2u);
  EXPECT_TRUE(screens_at_waits(23, "Printer not ready - press RETURN").empty()) << printer->failure();
  ASSERT_TRUE(std::filesystem::exists(printed)) << "the job printed";
  const int records = records_counted();
  ASSERT_GT(records, 0);
  EXPECT_LT(records, kRecords) << "the job ended at the row in hand";
  EXPECT_EQ(lines_of(printed), first_labels(records)) << "every label counted is printed, and no other";
  EXPECT_EQ(totals(), totals_for(records, records));
}

// A program that takes nothing: yes lets the run wait for it to take the row in hand, and ESC then ends
// it; the job does not print and none of its copies is counted.
TEST_F(SlowCommandPrinterTest, EscAfterYesEndsAProgramThatTakesNothing) {
  std::unique_ptr<Printer> printer = command_printer_taking_nothing(scripts.path());
  system.terminal().press_after_a_pause("{ESC}{ESC}", kPause);
  run_long_report(*printer, "Y{RET}{RET}{RET}");

  EXPECT_EQ(screens_at_waits(24, "Do you wish to cancel printing (Y/N)?").size(), 2u);
  EXPECT_EQ(screens_at_waits(23, "Printer not ready - press RETURN").size(), 1u);
  EXPECT_EQ(printer->failure(), "stopped while the job was handed over");
  const int records = records_counted();
  EXPECT_GT(records, 0);
  EXPECT_LT(records, kRecords);
  EXPECT_EQ(totals(), totals_for(records, 0));
}

// ---- The disk file ----------------------------------------------------------------------------------

TEST_F(ReportOutputTest, DiskFileHoldsCodePage437BytesInCrLfLines) {
  // The literal is split after \xA4 because a hex escape takes in every hex digit that follows,
  // and the "e" of "ez" would become part of it.
  const std::vector<Member> accented = {{{"M\x81ller", "", "K\x94ln"}},
                                        {{"Nu\xA4"
                                          "ez",
                                          "", "Le\xA2n"}}};
  ReportSettings report = on(output_device::kDisk, labels(2, 1, 0));
  // The city stands at column 12 of its label. The second label starts at column 23, which puts
  // its city at 23 + 11 = 34.
  report.format.pairs = {{1, 1, kName}, {1, 12, kCity}};
  run_report(accented, report);
  expect_handed_back();
  EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(crlf({line({{1, "M\x81ller"},
                                                                  {12, "K\x94ln"},
                                                                  {23,
                                                                   "Nu\xA4"
                                                                   "ez"},
                                                                  {34, "Le\xA2n"}})})));

  // The printer takes the same labels as Unicode.
  ReportRunFixture printed;
  printed.run_report(accented, on(output_device::kPrinter, report.format));
  ASSERT_EQ(printed.system.printer().jobs().size(), 1u);
  EXPECT_EQ(printed.system.printer().jobs()[0], (Lines{cp437_to_utf8(line({{1, "M\x81ller"},
                                                                           {12, "K\x94ln"},
                                                                           {23,
                                                                            "Nu\xA4"
                                                                            "ez"},
                                                                           {34, "Le\xA2n"}}))}));
  // Checks the text against a literal, since the expectation above goes through the conversion
  // itself. Seven bytes are six letters here: "ü" takes two bytes in UTF-8.
  EXPECT_EQ(printed.system.printer().jobs()[0][0].substr(0, 7), "Müller");
}

// The bytes of a long report, many blocks of the file long, as the run has always written them: each
// label twice, three across, a line skipped after each row and two extra lines after every fifth row.
// Pinned by their length, their first rows and a digest (FNV-1a, 64 bits) of the whole.
TEST_F(ReportOutputTest, DiskFileOfALongReportHoldsTheBytesItAlwaysHas) {
  make_long_list(4000, 2);
  ReportSettings report = on(output_device::kDisk, labels(3, 1, 1));
  report.format.extra_lines = 2;
  report.format.extra_every = 5;
  hand_over(report);
  run("{RET}");
  expect_handed_back();
  EXPECT_EQ(totals(), totals_for(4000, 8000));
  const std::string file = bytes("LABELS.DOC");
  const std::string first_rows = crlf({line({{1, "Member 1"}, {23, "Member 1"}, {45, "Member 10"}}), "",
                                       line({{1, "Member 10"}, {23, "Member 100"}, {45, "Member 100"}}), ""});
  EXPECT_EQ(file.substr(0, first_rows.size()), first_rows);
  uint64_t digest = 14695981039346656037ull;
  for (const char c : file) digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  EXPECT_EQ(file.size(), 158720u);
  EXPECT_EQ(digest, 8598952768674814241ull);
}

TEST_F(ReportOutputTest, DiskFileIsReplacedByEachRun) {
  // The list is made once and handed over twice, so that the second run meets the file left by the
  // first.
  make_list(members(3));
  ReportSettings report = on(output_device::kDisk, labels(1, 2, 0));
  report.file = "C:OUT";
  hand_over(report);
  run("{RET}");
  EXPECT_EQ(bytes("OUT.DOC"), crlf({"Name 01", "Street 01", "Name 02", "Street 02", "Name 03", "Street 03"}));

  // The criterion is in capitals and still selects "Name 02". The second file is shorter than the
  // first, so any line left over from the earlier run would show.
  report.criterion = ReportSettings::Criterion{kName, 2, "NAME 02"};
  hand_over(report);
  run("{RET}");
  EXPECT_EQ(bytes("OUT.DOC"), crlf({"Name 02", "Street 02"}));
  EXPECT_EQ(totals(), totals_for(1, 1));
}

// The name comes as a ten-character field padded with blanks. The padding goes before the
// extension is added, a drive prefix stays, and a name that fills the field has no blank to cut at
// and is kept whole.
TEST_F(ReportOutputTest, ReportFileNameIsCutBeforeTwelveBlanks) {
  EXPECT_EQ(report_file_name("LABELS    "), "LABELS.DOC");
  EXPECT_EQ(report_file_name("B:LABELS  "), "B:LABELS.DOC");
  EXPECT_EQ(report_file_name("ABCDEFGHIJ"), "ABCDEFGHIJ.DOC");
}

}  // namespace
}  // namespace rd
