/*
 * Runs the report name screen end to end: each test prepares a list, types a script of keys into
 * the emulated system and reads the screen left when the script runs out. Since the script stops
 * at whichever prompt is waiting, the cursor position tells where the program went. The fixtures
 * build on one another, from a list with one print format, through a reports half filled to its
 * limit, to a stored record with overwritten bytes. Where storing or deleting is at stake, the
 * tests also compare names, records or the whole library.
 */
#include "reports/report_name_screen.h"

#include <gtest/gtest.h>

#include "reports/report_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class ReportNameScreenTest : public ReportTest {
 protected:
  // LABELS is the format that a report made by new_report names. Without it a stored report chosen
  // by name would be refused with "Print format not defined!" and never reach the accept prompt.
  void SetUp() override {
    make_list();
    store_format("LABELS");
  }
  // The name prompt is asked: the cursor on the empty name field of row 4.
  void expect_name_prompt(const VirtualScreen& screen) {
    // The 45 columns compared are the 8 of " Report:" and 37 blanks, so a name or a question left
    // over from an earlier step fails here. The comparison stops before column 46, where "Current
    // Reports:" begins.
    EXPECT_EQ(screen.row_text(4).substr(0, 45), " Report:" + std::string(37, ' ')) << screen.dump();
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_column, 10);
  }
};

// The heading over the stored reports, by the list's title.
struct HeadingCase {
  const char* title;
  const char* heading;  // row 2
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << "title " << printable(c.title); }

class ReportHeadingTest : public ReportTest, public ::testing::WithParamInterface<HeadingCase> {};

// The cases cover three shapes of heading: an empty title adds nothing, a title of one character
// gets the colon without a blank, and a longer one gets both.
TEST_P(ReportHeadingTest, PutsTheTitleAfterAColonAndABlankCutToItsLength) {
  ListSpec spec = report_list();
  spec.title = GetParam().title;
  make_list(spec);
  system.type(to_report_name());
  system.run_until_script_ends();
  EXPECT_EQ(system.row(2), GetParam().heading);
  // find() counts from 0 and the division drops the remainder: the 12 characters of "Club members"
  // give 12 / 2 + 4 = 10, which is column 11, while "" and "A" both give 4.
  EXPECT_EQ(system.row(1).find("ROSTER DESK"), std::string(GetParam().title).size() / 2 + 4)
      << "the product name centred over the heading, and the screen not cleared by the title";
  EXPECT_EQ(columns(system.screen(), 4, 46, 16), "Current Reports:");
  EXPECT_FALSE(system.screen().at(2, 1).high);
}

INSTANTIATE_TEST_SUITE_P(Titles, ReportHeadingTest,
                         ::testing::Values(HeadingCase{"", "** Produce Report **"},
                                           HeadingCase{"A", "** Produce Report:A **"},
                                           HeadingCase{"Club members", "** Produce Report: Club members **"},
                                           // A title is text, never markup: "[C]" does not clear the screen.
                                           HeadingCase{"[C]lub <x>", "** Produce Report: [C]lub <x> **"}),
                         NameBy<&HeadingCase::title>());

TEST_F(ReportNameScreenTest, SaysNoneWhenNoReportIsStored) {
  system.type(to_report_name());
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "(none)");
  EXPECT_EQ(row_of(system.screen(), 6), "");
  expect_name_prompt(system.screen());
}

// JULY is stored last but must be listed second, so the test tells the order of directory entries
// from the order of storing.
TEST_F(ReportNameScreenTest, ListsTheStoredReportsInEntryOrderFromRow5AtColumn50) {
  store_report(new_report("JUNE"));
  ReportDefinition gone = store_report(new_report("MAY"));
  store_report(new_report("[C]<>"));  // names are shown as text
  {
    // The inner scope ends this library object before the next report is stored.
    LibraryFile lib = library();
    DeleteReport(lib, gone);
  }
  store_report(new_report("JULY"));  // takes the freed entry 2
  system.type(to_report_name());
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "JUNE");
  EXPECT_EQ(row_of(system.screen(), 6), std::string(49, ' ') + "JULY");
  EXPECT_EQ(row_of(system.screen(), 7), std::string(49, ' ') + "[C]<>");
  EXPECT_EQ(row_of(system.screen(), 8), "");
  expect_name_prompt(system.screen());
}

// RDPR appears once and last among the programs run, so the menu comes back without another
// program being started. No bell sounds, as ESC is a regular way out.
TEST_F(ReportNameScreenTest, EscapeReturnsToTheMenuOfProduceReport) {
  system.type(to_report_name() + "{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF", "RDPR"}));
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.terminal().bells(), 0);
}

// RETURN on the empty field asks no "New procedure" question and goes straight to the options
// form, whose first field is at row 6, column 32.
TEST_F(ReportNameScreenTest, ABlankNameIsATemporaryProcedure) {
  system.type(to_report_name() + "{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 4), " Report: (temporary procedure)");
  EXPECT_TRUE(system.screen().at(4, 10).high);
  EXPECT_EQ(system.screen().cursor_row, 6) << "the options form is asked";
  EXPECT_EQ(system.screen().cursor_column, 32);
}

TEST_F(ReportNameScreenTest, AStoredNameShowsItsOptionsAndAsksForAcceptance) {
  ReportDefinition june = new_report("JUNE");
  // Three differs from the 1 copy of a new report, so the value seen on row 19 must come from the
  // stored record.
  june.copies = 3;
  store_report(june);
  system.type(to_report_name() + "JUNE{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 4).substr(0, 17), " Report: JUNE");
  EXPECT_EQ(columns(system.screen(), 6, 32, 8), "LABELS  ");
  EXPECT_EQ(columns(system.screen(), 19, 32, 1), "3");
  EXPECT_EQ(row_of(system.screen(), 20), "Accept (Y/N)? Y" + std::string(18, ' ') + "(D = Delete report)");
  // The script ran out at the accept prompt: the form was shown, not asked.
  EXPECT_EQ(system.screen().cursor_row, 20);
  EXPECT_EQ(system.screen().cursor_column, 15);
}

// Print formats and reports share one library directory, so the search for a report name must pass
// over the entries of the formats. Finding LABELS there would open the options instead of asking
// the question in columns 20 to 39.
TEST_F(ReportNameScreenTest, AStoredNameIsFoundOnlyInTheReportsHalf) {
  // LABELS is a print format; as a report name it is new.
  system.type(to_report_name() + "LABELS{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(columns(system.screen(), 4, 20, 20), "New procedure (Y/N)?");
}

TEST_F(ReportNameScreenTest, ANewNameAsksNewProcedureWithNoAnswerOffered) {
  system.type(to_report_name() + "NEW{RET}");
  system.run_until_script_ends();
  // The 41 columns are 9 for " Report: ", 10 for the padded name, 20 for the question, one blank
  // and the empty answer field at column 41, where the cursor waits.
  EXPECT_EQ(system.screen().row_text(4).substr(0, 41), " Report: NEW       New procedure (Y/N)?  ");
  EXPECT_EQ(columns(system.screen(), 4, 41, 1), " ");
  EXPECT_EQ(system.screen().cursor_row, 4);
  EXPECT_EQ(system.screen().cursor_column, 41);
}

// Answers to "New procedure (Y/N)?" that lead back to the name prompt.
struct RefusedNewCase {
  const char* keys;
};

class NewProcedureRefusedTest : public ReportNameScreenTest,
                                public ::testing::WithParamInterface<RefusedNewCase> {};

TEST_P(NewProcedureRefusedTest, AsksForANameAgain) {
  system.type(to_report_name() + "NEW{RET}" + GetParam().keys);
  system.run_until_script_ends();
  expect_name_prompt(system.screen());
  // These are the 20 columns the question stood in: it must be erased before the name is asked
  // again.
  EXPECT_EQ(columns(system.screen(), 4, 20, 20), std::string(20, ' '));
  EXPECT_TRUE(stored_names().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, NewProcedureRefusedTest,
                         ::testing::Values(RefusedNewCase{"N{RET}"}, RefusedNewCase{"{ESC}"},
                                           RefusedNewCase{"{RET}"}),  // no answer given stays no answer
                         NameBy<&RefusedNewCase::keys>());

// The cursor on row 6 shows that the form is asked. A stored report would go on to the accept
// prompt on row 20, since its form is only shown at first.
TEST_F(ReportNameScreenTest, YesToNewProcedureShowsTheDefaultsOfANewReport) {
  system.type(to_report_name() + "NEW{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 4).substr(0, 44), " Report: NEW") << "no temporary mark";
  EXPECT_EQ(columns(system.screen(), 7, 32, 2), " 1");
  EXPECT_EQ(system.screen().cursor_row, 6);
  EXPECT_TRUE(stored_names().empty()) << "a new report is stored only when it is accepted";
}

// Fills all the entries for reports, so that a further new name finds no free one. LABELS does not
// count towards the limit, as it stands among the formats.
class FullReportsHalfTest : public ReportNameScreenTest {
 protected:
  void SetUp() override {
    ReportNameScreenTest::SetUp();
    for (int k = 1; k <= kMaxReports; ++k) {
      // Adding 100 and dropping the first digit keeps two digits: k = 1 gives "101" and so "R01",
      // k = 14 gives "R14".
      store_report(new_report("R" + std::to_string(100 + k).substr(1)));
    }
  }
  // The keys to the maximum message: a new name, and yes.
  static std::string to_maximum() { return to_report_name() + "NEW{RET}Y{RET}"; }
};

// The limit is reported only after "Y" to the new procedure question. The names stay in view
// beside the message, because they are what the user must choose from: R01 stands on row 5, so R06
// shares row 10 with the first message line and R14 ends the list on row 18.
TEST_F(FullReportsHalfTest, ANewNameGivesTheMaximumMessageAfterYes) {
  system.type(to_maximum());
  system.run_until_script_ends();
  EXPECT_EQ(system.row(10), "** Maximum number of mailings defined **         R06");
  EXPECT_EQ(system.row(11), "To define a new one, delete one of these ->      R07");
  EXPECT_EQ(row_of(system.screen(), 18), std::string(49, ' ') + "R14");
  EXPECT_EQ(system.row(24), "Press RETURN to continue or ESC to stop:");
  EXPECT_EQ(system.terminal().bells(), 1);
}

TEST_F(FullReportsHalfTest, ReturnAtTheMaximumMessageAsksForANameAgain) {
  system.type(to_maximum() + "{RET}");
  system.run_until_script_ends();
  expect_name_prompt(system.screen());
  // Only the name is left on row 10: the message beside it has been erased without disturbing the
  // list.
  EXPECT_EQ(system.row(10), std::string(49, ' ') + "R06");
  EXPECT_EQ(stored_names().size(), 14u);
}

// Unlike RETURN, ESC leaves the name screen altogether. RDPR is still the last program run, so the
// menu is its own.
TEST_F(FullReportsHalfTest, EscapeAtTheMaximumMessageReturnsToTheMenu) {
  system.type(to_maximum() + "{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:");
  EXPECT_EQ(system.programs_run().back(), "RDPR");
}

// With the reports half full, a temporary procedure and a stored report are still chosen.
struct StillChosenCase {
  const char* keys;
  const char* row4;  // the start of row 4 on the options screen
};

void PrintTo(const StillChosenCase& c, std::ostream* os) { *os << c.keys; }

class FullHalfStillChosenTest : public FullReportsHalfTest,
                                public ::testing::WithParamInterface<StillChosenCase> {};

// The limit concerns only new names: neither a blank name nor a stored one needs a free entry, so
// both must get past the name prompt.
TEST_P(FullHalfStillChosenTest, ShowsTheOptions) {
  system.type(to_report_name() + GetParam().keys);
  system.run_until_script_ends();
  EXPECT_EQ(row_of(system.screen(), 4).substr(0, 30), GetParam().row4);
  // On the name screen row 9 held R05 at column 50. The only format, LABELS, is listed on row 6,
  // so nothing may remain to the right of the form here.
  EXPECT_EQ(system.row(9), std::string(15, ' ') + "(opt)  then by:  0") << "the form drawn over the names";
}

INSTANTIATE_TEST_SUITE_P(Names, FullHalfStillChosenTest,
                         ::testing::Values(StillChosenCase{"{RET}", " Report: (temporary procedure)"},
                                           StillChosenCase{"R07{RET}", " Report: R07"}),
                         NameBy<&StillChosenCase::keys>());

// A stored report whose record bytes are written over, before the run.
struct DamageCase {
  const char* why;
  std::vector<std::pair<int, uint8_t>> bytes;  // record byte (from 1) and the value written there
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.why; }

class DamagedReportRecordTest : public ReportNameScreenTest,
                                public ::testing::WithParamInterface<DamageCase> {
 protected:
  // The report is stored whole first and then patched, so the bytes under test are the only
  // difference from a sound record. JUNE is report 1, which lies in library record 17.
  void SetUp() override {
    ReportNameScreenTest::SetUp();
    store_report(new_report("JUNE"));
    damaged_ = report_record(1);
    // Case positions count from 1, the array from 0: position 29 changes damaged_[28].
    for (const auto& [at, value] : GetParam().bytes) damaged_[at - 1] = value;
    library().write_library_record(17, damaged_);
  }
  // Kept after SetUp so that a test can show that choosing the report left its record on disk
  // untouched.
  LibraryRecordBytes damaged_;
};

// Ten criteria State equals "" joined by "and": bytes 29 to 58, then `closing` at byte 59.
std::vector<std::pair<int, uint8_t>> ten_criteria(uint8_t closing) {
  std::vector<std::pair<int, uint8_t>> bytes;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    // Each criterion takes three bytes: conjunction, item number, comparison. Criterion 1 fills 29
    // to 31 and criterion 10 fills 56 to 58, so the byte after the last comparison is 59.
    bytes.push_back({3 * c + 26, c == 1 ? conjunction::kForWhich : conjunction::kAnd});
    bytes.push_back({3 * c + 27, 4});
    bytes.push_back({3 * c + 28, comparison::kEquals});
  }
  bytes.push_back({59, closing});
  return bytes;
}

// Faults that loading mends: the report is chosen as mended, its options shown for acceptance.
using MendedReportTest = DamagedReportRecordTest;

// Reaching the accept prompt means that the mended values also passed the checks of the options
// screen. A reverse item still at 20, for example, would have been refused as beyond the list.
TEST_P(MendedReportTest, IsLoadedAndShownOnTheOptionsScreen) {
  system.type(to_report_name() + "JUNE{RET}");
  system.run_until_script_ends();
  EXPECT_FALSE(system.fatal_error());
  EXPECT_EQ(row_of(system.screen(), 20), "Accept (Y/N)? Y" + std::string(18, ' ') + "(D = Delete report)");
  EXPECT_EQ(columns(system.screen(), 19, 32, 1), "1") << "copies";
  EXPECT_EQ(report_record(1), damaged_) << "the record on disk is left as it is until it is stored";
}

INSTANTIATE_TEST_SUITE_P(
    Records, MendedReportTest,
    ::testing::Values(DamageCase{"closing code 0 after ten criteria", ten_criteria(0)},
                      DamageCase{"code 0 after the last criterion", {{29, 0}, {30, 4}, {31, 2}, {32, 0}}},
                      DamageCase{"copies 10", {{25, 10}}}, DamageCase{"reverse item above 14", {{24, 20}}}),
    NameBy<&DamageCase::why>());

// Faults that leave a record that cannot be loaded: the message row offers to delete it, and nothing is
// written until the answer is Y.
using UnloadableReportTest = DamagedReportRecordTest;

// The answer offered is N, so a bare RETURN cannot delete. The message fills 39 columns with its
// last blank, which puts the answer and the cursor at column 40.
TEST_P(UnloadableReportTest, IsOfferedForDeletion) {
  system.type(to_report_name() + "JUNE{RET}");
  system.run_until_script_ends();
  EXPECT_FALSE(system.fatal_error());
  EXPECT_EQ(row_of(system.screen(), 20), "Report JUNE is damaged - Delete (Y/N)? N");
  EXPECT_EQ(system.screen().cursor_row, 20);
  EXPECT_EQ(system.screen().cursor_column, 40);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(report_record(1), damaged_);
}

// The three runs share one library. Each must leave it byte for byte as it was, or the next would
// not find the damaged report again.
TEST_P(UnloadableReportTest, NoAsksForTheNameAgainAndKeepsIt) {
  const std::vector<uint8_t> before = library_bytes();
  for (const char* answer : {"N{RET}", "{RET}", "{ESC}"}) {
    SCOPED_TRACE(answer);
    system.type(to_report_name() + "JUNE{RET}" + answer);
    system.run_until_script_ends();
    expect_name_prompt(system.screen());
    EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "JUNE");
    EXPECT_EQ(row_of(system.screen(), 20), "");
    EXPECT_EQ(library_bytes(), before);
  }
}

TEST_P(UnloadableReportTest, YesFreesItsDirectoryEntryOnly) {
  std::vector<uint8_t> expected = library_bytes();
  // Directory entries are 9 bytes each from offset 256, so entry 15 begins at 256 + 9 * 14 = 382
  // and ends at 390. The expected bytes are made before the run from the library as it stood.
  std::fill_n(expected.begin() + 256 + 9 * 14, 9, 0);  // entry 15; record 17 as it was
  system.type(to_report_name() + "JUNE{RET}Y{RET}");
  system.run_until_script_ends();
  expect_name_prompt(system.screen());
  EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "(none)");
  EXPECT_EQ(library_bytes(), expected);
}

// Compare these with the mended records: a conjunction code of 0 after the last criterion is put
// right, but a code of 7 is not, and neither is a criterion's item number or comparison code out
// of range.
INSTANTIATE_TEST_SUITE_P(Records, UnloadableReportTest,
                         ::testing::Values(DamageCase{"profile item beyond the list",
                                                      {{26, 1}, {29, 0}, {30, 15}, {31, 2}, {32, 5}}},
                                           DamageCase{"comparison code 9",
                                                      {{29, 0}, {30, 1}, {31, 9}, {32, 5}}},
                                           DamageCase{"conjunction code 7 after criterion 1",
                                                      {{29, 0}, {30, 1}, {31, 2}, {32, 7}, {33, 1}, {34, 2}}},
                                           DamageCase{"value running past the record", {{26, 1}, {60, 250}}}),
                         NameBy<&DamageCase::why>());

}  // namespace
}  // namespace rd
