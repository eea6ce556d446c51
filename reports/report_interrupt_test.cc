// The interrupt check of the report run: ESC while the labels are printed asks whether to cancel; yes
// completes the row in hand and ends the output, no goes on; other keys are dropped.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "reports/report_run_program.h"
#include "reports/report_run_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

std::string line(std::vector<std::pair<int, std::string>> pieces) {
  std::string text;
  for (const auto& [column, piece] : pieces) {
    text.resize(column - 1, ' ');
    text += piece;
  }
  return text;
}

Member named(std::string name, int copies = 1) { return {{std::move(name)}, copies}; }

// Adams has two labels; three across: Adams, Adams, Baker in the first row, Clark and Dunn in the second.
const std::vector<Member> kMembers = {named("Adams", 2), named("Baker"), named("Clark"), named("Dunn")};

ReportSettings three_across(int16_t device = output_device::kDisk) {
  ReportSettings report;
  report.device = device;
  report.format.across = 3;
  report.format.skip = 1;
  return report;
}

// The polls of the first row: position 1, Adams's record, position 2 (Adams's second label), position
// 3, Baker's record. ESC taken at poll `at`.
struct Interruption {
  const char* name;
  int at;
  std::string answer;  // the keys typed at the cancel question
  std::vector<std::string> lines;
  int records;
  int copies;
  int question_waits;  // waits for a key while the question was on view
};

// clang-format off
const Interruption kInterruptions[] = {
    {"yes at the second position completes the row with Adams's second label and ends",
     3, "Y{RET}", {line({{1, "Adams"}, {23, "Adams"}}), ""}, 1, 2, 2},
    {"yes as Baker's record is fetched ends before Baker is read",
     5, "Y{RET}", {line({{1, "Adams"}, {23, "Adams"}}), ""}, 1, 2, 2},
    {"yes at the first position of the second row prints no second row",
     6, "Y{RET}", {line({{1, "Adams"}, {23, "Adams"}, {45, "Baker"}}), ""}, 2, 3, 2},
    {"no goes on to the end", 3, "N{RET}",
     {line({{1, "Adams"}, {23, "Adams"}, {45, "Baker"}}), "", line({{1, "Clark"}, {23, "Dunn"}}), ""}, 4, 5, 2},
    {"RETURN takes the no that is offered", 3, "{RET}",
     {line({{1, "Adams"}, {23, "Adams"}, {45, "Baker"}}), "", line({{1, "Clark"}, {23, "Dunn"}}), ""}, 4, 5, 1},
    {"ESC at the question asks it again", 3, "{ESC}Y{RET}", {line({{1, "Adams"}, {23, "Adams"}}), ""}, 1, 2, 3},
};
// clang-format on

class CancelQuestionTest : public ::testing::TestWithParam<Interruption>, public ReportRunFixture {};

TEST_P(CancelQuestionTest, EscAsksAndTheAnswerDecides) {
  const Interruption& c = GetParam();
  system.terminal().press_while_polling("{ESC}", c.at - 1);
  run_report(kMembers, three_across(), c.answer + "{RET}");
  expect_handed_back();
  EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(crlf(c.lines)));
  EXPECT_EQ(totals(), totals_for(c.records, c.copies));
  const auto asked = screens_at_waits(24, "Do you wish to cancel file creation (Y/N)? ");
  ASSERT_EQ(asked.size(), static_cast<size_t>(c.question_waits));
  // The answer field at the length of "file creation" plus 32, the no offered.
  EXPECT_EQ(asked[0]->cursor_column, 45);
  EXPECT_EQ(asked[0]->row_text(24).substr(44, 1), "N");
  EXPECT_TRUE(asked[0]->at(24, 45).high);
}

INSTANTIATE_TEST_SUITE_P(ReportRun, CancelQuestionTest, ::testing::ValuesIn(kInterruptions),
                         [](const auto& info) { return test_name(info.param.name); });

class ReportInterruptTest : public ::testing::Test, public ReportRunFixture {};

TEST_F(ReportInterruptTest, OtherKeysAreDropped) {
  system.terminal().press_while_polling("ab{RET}{F3}", 1);
  run_report(kMembers, three_across());
  expect_handed_back();
  EXPECT_TRUE(screens_at_waits(24, "Do you wish to cancel").empty());
  EXPECT_EQ(system.terminal().screens_at_polled_keys().size(), 4u);
  EXPECT_EQ(totals(), totals_for(4, 5));
}

// Once the records have run out, the row is completed whatever is pressed.
TEST_F(ReportInterruptTest, EscAfterTheLastRecordAsksNothing) {
  // Polls: position 1, Adams; 2; 3, Baker; 1, Clark; 2, where the records run out; 3: poll 9.
  system.terminal().press_while_polling("{ESC}", 8);
  run_report({named("Adams", 2), named("Baker"), named("Clark")}, three_across());
  expect_handed_back();
  EXPECT_EQ(system.terminal().screens_at_polled_keys().size(), 1u);
  EXPECT_TRUE(screens_at_waits(24, "Do you wish to cancel").empty());
  EXPECT_EQ(totals(), totals_for(3, 4));
}

// A record whose labels run on past the row in hand: only the labels printed count as copies printed.
TEST_F(ReportInterruptTest, YesCountsOnlyTheCopiesOfTheRowsPrinted) {
  for (int16_t device : {output_device::kScreen, output_device::kPrinter, output_device::kDisk}) {
    SCOPED_TRACE(device);
    ReportRunFixture run;
    // Polls: position 1, Adams's record; position 2, where ESC comes.
    run.system.terminal().press_while_polling("{ESC}", 2);
    run.run_report({named("Adams", 5), named("Baker")}, three_across(device), "Y{RET}{RET}");
    run.expect_handed_back();
    EXPECT_EQ(run.totals(), totals_for(1, 3)) << "three of Adams's five labels";
  }
}

TEST_F(ReportInterruptTest, EachDeviceAsksWithItsOwnWord) {
  const std::pair<int16_t, std::string> devices[] = {
      {output_device::kScreen, "Do you wish to cancel display (Y/N)?"},
      {output_device::kPrinter, "Do you wish to cancel printing (Y/N)?"},
      {output_device::kDisk, "Do you wish to cancel file creation (Y/N)?"},
  };
  for (const auto& [device, question] : devices) {
    SCOPED_TRACE(question);
    ReportRunFixture run;
    run.system.terminal().press_while_polling("{ESC}", 2);
    run.run_report(kMembers, three_across(device), "Y{RET}{RET}");
    run.expect_handed_back();
    const auto asked = run.screens_at_waits(24, question);
    ASSERT_FALSE(asked.empty());
    const int word_length = static_cast<int>(question.size()) - 29;
    EXPECT_EQ(asked[0]->cursor_column, word_length + 32);
    EXPECT_EQ(run.totals(), totals_for(1, 2));
  }
}

// On the screen, no puts the interrupt line back and the cursor where the labels go on.
TEST_F(ReportInterruptTest, NoOnTheScreenGoesOnAtTheRowItLeft) {
  ReportSettings report;
  report.device = output_device::kScreen;
  // Polls: position and record for each label; ESC at the position of the third.
  system.terminal().press_while_polling("{ESC}", 4);
  system.terminal().press_while_polling("x", 0);
  run_report({named("Adams"), named("Baker"), named("Clark"), named("Dunn")}, report, "N{RET}{RET}");
  expect_handed_back();
  const auto& polled = system.terminal().screens_at_polled_keys();
  ASSERT_EQ(polled.size(), 2u);
  EXPECT_TRUE(polled[1].row_text(24).starts_with("Press ESC to interrupt display..."));
  EXPECT_EQ(polled[1].cursor_row, 3);
  EXPECT_EQ(polled[1].cursor_column, 1);
  const VirtualScreen* screen = totals_screen();
  ASSERT_NE(screen, nullptr);
  const std::string names[] = {"Adams", "Baker", "Clark", "Dunn"};
  for (int r = 1; r <= 4; ++r) EXPECT_TRUE(screen->row_text(r).starts_with(names[r - 1])) << r;
}

TEST_F(ReportInterruptTest, YesClearsThePromptLine) {
  ReportSettings report = three_across(output_device::kDisk);
  system.terminal().press_while_polling("{ESC}", 2);
  system.terminal().press_while_polling("x", 0);
  run_report(kMembers, report, "Y{RET}{RET}");
  const auto& polled = system.terminal().screens_at_polled_keys();
  ASSERT_EQ(polled.size(), 2u);
  EXPECT_EQ(polled[1].row_text(24), std::string(80, ' '));
  EXPECT_EQ(totals(), totals_for(1, 2));
}

// The run checks for ESC before every label position and every record, but polls the keyboard only
// at the pace of the clock: at the first check, then once 10 ms have passed since the last poll. The
// harness's clock moves a second at each reading, so there every check polls.
TEST_F(ReportInterruptTest, TheKeyboardIsPolledAtThePaceOfTheClock) {
  run_report(kMembers, three_across());
  const int checks = system.terminal().polls();
  ASSERT_GE(checks, 9) << "two rows: six positions and four records";

  struct Pace {
    std::chrono::milliseconds tick;
    int polls;
  };
  const Pace paces[] = {
      {std::chrono::milliseconds(0), 1},                 // the clock stands still: the first check alone
      {std::chrono::milliseconds(5), (checks + 1) / 2},  // every second check
      {std::chrono::milliseconds(4), (checks + 2) / 3},  // readings 0, 4, 8, 12: every third check
  };
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.tick.count());
    ReportRunFixture run;
    run.system.clock().set_tick(pace.tick);
    run.run_report(kMembers, three_across());
    run.expect_handed_back();
    EXPECT_EQ(run.system.terminal().polls(), pace.polls);
    EXPECT_EQ(run.totals(), totals_for(4, 5));
  }
}

// A key pressed between two polls waits in the terminal for the next one: ESC pressed after the first
// poll is taken at the fourth check (position 3 of the first row) when a poll is due every third check,
// and the row in hand is completed without Baker.
TEST_F(ReportInterruptTest, EscBetweenPollsIsTakenAtTheNextPoll) {
  system.clock().set_tick(std::chrono::milliseconds(4));
  system.terminal().press_while_polling("{ESC}", 1);
  run_report(kMembers, three_across(), "Y{RET}{RET}");
  expect_handed_back();
  EXPECT_EQ(system.terminal().polls(), 2);
  ASSERT_EQ(screens_at_waits(24, "Do you wish to cancel file creation (Y/N)? ").size(), 2u);
  EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(crlf({line({{1, "Adams"}, {23, "Adams"}}), ""})));
  EXPECT_EQ(totals(), totals_for(1, 2));
}

}  // namespace
}  // namespace rd
