/*
 * Exercises the options form of a report, the checks of its answers and the accept prompt, by
 * typing scripted keys and reading the screen where the script ends. The tests reach the form
 * through the name screen, with a blank name for a temporary procedure, a new name confirmed with
 * "Y", or a stored name. The difference matters throughout: drawing the screen resets a temporary
 * procedure to the defaults but leaves a named report's answers alone. Many tests therefore look
 * at which values survive to tell whether the screen was redrawn or the form merely asked again.
 */
#include "reports/report_options.h"

#include <gtest/gtest.h>

#include "reports/report_test_fixture.h"
#include "testing/file_bytes.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class ReportOptionsTest : public ReportTest {
 protected:
  void SetUp() override {
    make_list();
    store_format("LABELS");
  }
  // The options form is asked: the cursor on its first field.
  static void expect_form_asked(const VirtualScreen& screen) {
    // Only the cursor is checked, since row 20 may still carry the message of a failed check when
    // the form is asked again.
    EXPECT_EQ(screen.cursor_row, 6) << screen.dump();
    EXPECT_EQ(screen.cursor_column, 32);
  }
  static void expect_accept_prompt(const VirtualScreen& screen) {
    EXPECT_EQ(row_of(screen, 20), "Accept (Y/N)? Y" + std::string(18, ' ') + "(D = Delete report)")
        << screen.dump();
    EXPECT_EQ(screen.cursor_row, 20);
    EXPECT_EQ(screen.cursor_column, 15);
  }
  // A temporary procedure's form answered with the format LABELS and `answers` otherwise.
  static std::string temporary(FormAnswers answers) {
    // The defaults leave the format name blank, and the format is the first thing checked. Filling
    // it in lets a case that is about another field get as far as its own check.
    if (answers.format.empty()) answers.format = "LABELS";
    return to_report_name() + "{RET}" + answers.keys();
  }
};

// What stands where on the options screen of a temporary procedure, before anything is typed.
struct Piece {
  int row;
  int column;
  std::string text;
};

void PrintTo(const Piece& c, std::ostream* os) { *os << "row " << c.row << " column " << c.column; }

class OptionsScreenPieceTest : public ReportOptionsTest, public ::testing::WithParamInterface<Piece> {
 protected:
  // With LABELS from the base fixture this gives three formats, listed in the order they were
  // stored on rows 6, 7 and 8 from column 50.
  void SetUp() override {
    ReportOptionsTest::SetUp();
    store_format("[C]WIDE");  // names are shown as text
    store_format("SMALL");
  }
};

// Exactly as many columns are read as the piece is long, so trailing blanks in a piece are checked
// too. The piece for row 9, for instance, runs to column 50 and so shows that no fourth format
// name follows.
TEST_P(OptionsScreenPieceTest, StandsInItsPlace) {
  system.type(to_report_name() + "{RET}");
  system.run_until_script_ends();
  const std::string& text = GetParam().text;
  EXPECT_EQ(columns(system.screen(), GetParam().row, GetParam().column, static_cast<int>(text.size())), text)
      << system.screen().dump();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Screen, OptionsScreenPieceTest, ::testing::Values(
    Piece{4, 1, " Report: (temporary procedure)"},
    Piece{5, 1, std::string(45, ' ')},
    Piece{5, 46, "Current Formats:"},
    Piece{6, 1, "             Use print format:                   LABELS"},
    Piece{7, 1, "  Sort records by item number:  1                [C]WIDE"},
    Piece{8, 1, "               (opt)  then by:  0                SMALL"},
    Piece{9, 1, "               (opt)  then by:  0                 "},
    Piece{10, 1, "Ascending or Descending (A/D): A "},
    Piece{11, 1, "Send data to "},
    Piece{12, 1, "(P-Printer,D-Disk file,C-Crt): P "},
    Piece{13, 1, "          (if disk) File name:             "},
    Piece{14, 1, "       Continuous forms (Y/N): Y "},
    Piece{15, 1, "   Compress blank lines (Y/N): Y "},
    Piece{16, 1, "  Compress blank spaces (Y/N): N "},
    Piece{17, 1, "Reverse halves at comma for "},
    Piece{18, 1, "  item number (0 if not used):  1 "},
    Piece{19, 1, "  Number of copies per record: 1 "},
    Piece{20, 1, std::string(80, ' ')},
    Piece{21, 1, " 1-Last name, 2-First name, 3-City, 4-State, 5-Zip, 6-Notes "}),
    [](const ::testing::TestParamInfo<Piece>& info) {
      // Row 5 has two pieces, at columns 1 and 46, so the row alone would not give the unique name
      // that each test needs.
      return "Row" + std::to_string(info.param.row) + "Column" + std::to_string(info.param.column);
    });
// clang-format on

TEST_F(ReportOptionsTest, ShowsTheValuesInHighIntensityAndTheLabelsInNormal) {
  system.type(to_report_name() + "{RET}");
  system.run_until_script_ends();
  // The mark and the form's values switch to high intensity themselves, while the labels and the
  // item legend are drawn in normal.
  EXPECT_TRUE(system.screen().at(4, 10).high) << "the temporary mark";
  EXPECT_FALSE(system.screen().at(6, 14).high);
  EXPECT_TRUE(system.screen().at(10, 32).high);
  EXPECT_FALSE(system.screen().at(21, 2).high);
}

// The fixture's own list already holds LABELS, so a second list without formats is created and
// picked through Select File. The last RETURN is the blank report name.
TEST_F(ReportOptionsTest, SaysNoneWhenTheListHasNoPrintFormat) {
  ListSpec spec = report_list();
  spec.name = "OTHER";
  TestList(system.files(), spec).create();
  system.type("SF{RET}OTHER{RET}PR{RET}{RET}");
  system.run_until_script_ends();
  // substr(32) drops columns 1 to 32, so the 17 blanks cover 33 to 49 and "(none)" starts at
  // column 50, where the first format name would stand.
  EXPECT_EQ(row_of(system.screen(), 6).substr(32), std::string(17, ' ') + "(none)");
}

// draw() sets defaults only for a temporary procedure, so a new named report must arrive at this
// screen with them already in place.
TEST_F(ReportOptionsTest, ANewReportStartsFromTheDefaults) {
  system.type(to_report_name() + "NEW{RET}Y{RET}");
  system.run_until_script_ends();
  const VirtualScreen& screen = system.screen();
  EXPECT_EQ(columns(screen, 6, 32, 8), "        ") << "no format name: it must be typed";
  EXPECT_EQ(columns(screen, 7, 32, 2), " 1");
  EXPECT_EQ(columns(screen, 8, 32, 2), " 0");
  EXPECT_EQ(columns(screen, 9, 32, 2), " 0");
  EXPECT_EQ(columns(screen, 10, 32, 1), "A");
  EXPECT_EQ(columns(screen, 12, 32, 1), "P");
  EXPECT_EQ(columns(screen, 13, 32, 10), std::string(10, ' '));
  EXPECT_EQ(columns(screen, 14, 32, 1), "Y");
  EXPECT_EQ(columns(screen, 15, 32, 1), "Y");
  EXPECT_EQ(columns(screen, 16, 32, 1), "N");
  EXPECT_EQ(columns(screen, 18, 32, 2), " 1");
  EXPECT_EQ(columns(screen, 19, 32, 1), "1");
  // The 21 columns from 10 to 30 are exactly those "(temporary procedure)" would fill.
  EXPECT_EQ(columns(screen, 4, 10, 21), "NEW" + std::string(18, ' ')) << "no temporary mark";
  expect_form_asked(screen);
}

// Accepting the form unchanged fails at the first check, because the blank format name matches no
// stored format.
TEST_F(ReportOptionsTest, TheDefaultsWithoutAFormatNameAreRefused) {
  system.type(to_report_name() + "{RET}" + keep_form());
  system.run_until_script_ends();
  EXPECT_EQ(system.row(20), "Print format not defined!");
  expect_form_asked(system.screen());
}

// The checks of the answers, each failing one with its message on row 20 and the form asked again.
struct CheckCase {
  const char* why;
  FormAnswers answers;  // the format LABELS unless given
  const char* message;  // row 20
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.why; }

class OptionsCheckTest : public ReportOptionsTest, public ::testing::WithParamInterface<CheckCase> {
 protected:
  void SetUp() override {
    ReportOptionsTest::SetUp();
    // Gives the case that types JUNE as a format something to find in the wrong place: a report's
    // name must not pass for that of a print format.
    store_report(new_report("JUNE"));
  }
};

// A failed check makes run() ask the form again without calling draw(), which is why the answers
// survive. Cases with two wrong answers fix the order of the checks: with reverse item 8 and sort
// item 9, both beyond the six items, the message names 8, because the reverse item is compared
// first.
TEST_P(OptionsCheckTest, NamesTheCauseAndAsksTheFormAgainWithTheAnswersKept) {
  system.type(temporary(GetParam().answers));
  system.run_until_script_ends();
  EXPECT_EQ(system.row(20), GetParam().message) << system.screen().dump();
  EXPECT_EQ(system.terminal().bells(), 1);
  // The item message is drawn in normal intensity with only its number high. The other messages
  // are high from their first column.
  EXPECT_EQ(system.screen().at(20, 1).high, std::string(GetParam().message).find("Item") != 0);
  expect_form_asked(system.screen());
  // The answers as typed, and the temporary procedure's values not set back.
  const FormAnswers& typed = GetParam().answers;
  if (!typed.format.empty()) {
    EXPECT_EQ(columns(system.screen(), 6, 32, 8), padded(typed.format));
  }
  if (!typed.sort2.empty()) {
    // Sort items stand right-aligned in two columns, so a typed "9" is expected back as " 9" and
    // "15" as it is.
    EXPECT_EQ(columns(system.screen(), 8, 32, 2), std::string(2 - typed.sort2.size(), ' ') + typed.sort2);
  }
  if (!typed.device.empty()) {
    EXPECT_EQ(columns(system.screen(), 12, 32, 1), typed.device);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, OptionsCheckTest, ::testing::Values(
    CheckCase{"format not stored", {.format = "NOSUCH"}, "Print format not defined!"},
    CheckCase{"format named like a stored report", {.format = "JUNE"}, "Print format not defined!"},
    CheckCase{"reverse item beyond the list", {.reverse = "7"}, "Item  7 is not defined!"},
    CheckCase{"sort item 2 beyond the list", {.sort2 = "15"}, "Item 15 is not defined!"},
    CheckCase{"sort item 3 beyond the list", {.sort3 = "99"}, "Item 99 is not defined!"},
    CheckCase{"sort item 1 beyond the list", {.sort1 = "7"}, "Item  7 is not defined!"},
    CheckCase{"format checked before the items", {.format = "NOSUCH", .sort2 = "15"}, "Print format not defined!"},
    CheckCase{"reverse item checked before the sort items", {.sort2 = "9", .reverse = "8"},
              "Item  8 is not defined!"},
    CheckCase{"sort items checked in order", {.sort2 = "9", .sort3 = "8"}, "Item  9 is not defined!"},
    CheckCase{"sort item 1 of 0", {.sort1 = "0"}, "Invalid sort description"},
    CheckCase{"direction neither A nor D", {.direction = "X"}, "Invalid sort description"},
    CheckCase{"items checked before the sort description", {.sort1 = "0", .sort2 = "15"},
              "Item 15 is not defined!"},
    CheckCase{"device none of C P D", {.device = "X"}, "Invalid output"},
    CheckCase{"device blank", {.device = " "}, "Invalid output"},
    CheckCase{"sort description checked before the device", {.direction = "Q", .device = "X"},
              "Invalid sort description"}),
    NameBy<&CheckCase::why>());
// clang-format on

TEST_F(ReportOptionsTest, TheItemNumberStandsInTheGapOfItsMessage) {
  system.type(temporary({.sort2 = "15"}));
  system.run_until_script_ends();
  // "Item" fills columns 1 to 4 and "is" starts at column 9. The two-digit number goes into
  // columns 6 and 7 of the gap, in its own intensity.
  EXPECT_FALSE(system.screen().at(20, 1).high) << "Item";
  EXPECT_TRUE(system.screen().at(20, 6).high) << "the number";
  EXPECT_FALSE(system.screen().at(20, 9).high) << "is not defined!";
}

TEST_F(ReportOptionsTest, AnsweringTheRefusedFieldAgainPasses) {
  // The second round gives only the direction. LABELS and the rest are still in the form from the
  // first round, so they need not be typed again.
  system.type(temporary({.direction = "X"}) + FormAnswers{.direction = "D"}.keys());
  system.run_until_script_ends();
  expect_accept_prompt(system.screen());
}

// A disk file name refused by the drive and name check: its message on row 20 with "Press RETURN",
// erased after RETURN, and the form asked again.
struct RefusedFileCase {
  const char* file;
  const char* message;
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << printable(c.file); }

class RefusedFileTest : public ReportOptionsTest, public ::testing::WithParamInterface<RefusedFileCase> {};

// The added RETURN answers the wait that follows the message. The message is therefore read from
// the screen kept at that wait, while the final screen shows row 20 erased and the form asked.
TEST_P(RefusedFileTest, IsReportedOnRow20ByTheDriveCheck) {
  system.type(temporary({.device = "D", .file = GetParam().file}) + "{RET}");
  system.run_until_script_ends();
  const VirtualScreen& message = at_wait(1);  // at the wait for RETURN
  EXPECT_EQ(row_of(message, 20), GetParam().message);
  EXPECT_TRUE(message.at(20, 1).high);
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(system.row(20), "");
  expect_form_asked(system.screen());
  EXPECT_EQ(columns(system.screen(), 13, 32, 10), padded(GetParam().file, 10)) << "the name kept";
}

// A typed extension is refused because the program adds ".DOC" itself. The other cases are a drive
// without a name, a name of nine characters and a drive the system does not have.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedFileTest,
    ::testing::Values(RefusedFileCase{"OUT.DOC", "Invalid drive or file name - Press RETURN"},
                      RefusedFileCase{"B:", "Invalid drive or file name - Press RETURN"},
                      RefusedFileCase{"NINECHARS", "Invalid drive or file name - Press RETURN"},
                      RefusedFileCase{"Q:OUT", "Drive not in system. Press RETURN"}),
    [](const ::testing::TestParamInfo<RefusedFileCase>& info) { return spelled_test_name(info.param.file); });

// A name without a drive letter is checked against the current drive, and with no OUT.DOC there
// the label on row 13 stays free of the warning.
TEST_F(ReportOptionsTest, ADiskFileThatDoesNotExistLeadsToTheAcceptPrompt) {
  system.type(temporary({.device = "D", .file = "OUT"}));
  system.run_until_script_ends();
  expect_accept_prompt(system.screen());
  EXPECT_EQ(system.row(13), std::string(10, ' ') + "(if disk) File name: OUT");
  EXPECT_EQ(system.disk().last_checked_drive(), 'C') << "the current drive";
}

// check() replaces the name with blanks and also blanks its field on the screen, so what is shown
// agrees with what the report holds. The count of drive checks adds up over both runs.
TEST_F(ReportOptionsTest, TheScreenOrThePrinterBlanksATypedFileName) {
  for (const char* device : {"C", "P"}) {
    system.type(temporary({.device = device, .file = "OUT"}));
    system.run_until_script_ends();
    expect_accept_prompt(system.screen());
    EXPECT_EQ(columns(system.screen(), 13, 32, 10), std::string(10, ' ')) << device;
  }
  EXPECT_EQ(system.disk().checked_drives().size(), 2u)
      << "no drive check for the screen or the printer: only Select File's, once in each run";
}

class ExistingFileTest : public ReportOptionsTest {
 protected:
  void SetUp() override {
    ReportOptionsTest::SetUp();
    // The file carries the extension that check_output_file() appends, so typing just OUT finds
    // it.
    write_file_text(system.drive_c() / "OUT.DOC", "an earlier run\r\n");
  }
};

// An existing file does not fail the check; it only warns, and the accept prompt follows.
TEST_F(ExistingFileTest, WarnsOverTheFileNameLabelAndGoesOnToTheAcceptPrompt) {
  system.type(temporary({.device = "D", .file = "OUT"}));
  system.run_until_script_ends();
  // The warning covers columns 2 to 29, and the colon at column 30 is what is left of the label
  // "(if disk) File name:" underneath.
  EXPECT_EQ(system.row(13), " File exists - will overwrite: OUT");
  EXPECT_TRUE(system.screen().at(13, 2).high);
  EXPECT_EQ(system.terminal().bells(), 1);
  expect_accept_prompt(system.screen());
}

// "N" after a warning makes run() call draw(), since the warning has overwritten the label. For a
// temporary procedure that also sets every answer back, so the device returns from D to P and the
// format name to blank.
TEST_F(ExistingFileTest, NoAtTheAcceptPromptDrawsTheWholeScreenAgainWithTheDefaults) {
  system.type(temporary({.device = "D", .file = "OUT"}) + "N{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(13), std::string(10, ' ') + "(if disk) File name:");
  // A temporary procedure starts from the defaults on every redraw.
  EXPECT_EQ(columns(system.screen(), 12, 32, 1), "P");
  EXPECT_EQ(columns(system.screen(), 6, 32, 8), std::string(8, ' '));
  EXPECT_EQ(row_of(system.screen(), 4), " Report: (temporary procedure)");
  EXPECT_EQ(row_of(system.screen(), 6).substr(49), "LABELS") << "the format list drawn again";
  expect_form_asked(system.screen());
}

// The same redraw as for a temporary procedure, but draw() leaves the values of a named report as
// they are: the label comes back and the answers stay.
TEST_F(ExistingFileTest, ANamedReportKeepsItsAnswersOverTheRedraw) {
  system.type(to_report_name() + "NEW{RET}Y{RET}" +
              FormAnswers{.format = "LABELS", .device = "D", .file = "OUT"}.keys() + "N{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(13), std::string(10, ' ') + "(if disk) File name: OUT");
  EXPECT_EQ(columns(system.screen(), 12, 32, 1), "D");
  expect_form_asked(system.screen());
}

// run() clears warning_shown_ at the start of each round. If it stayed set, the second "N" would
// draw the screen again and put the copies back from 4 to 1.
TEST_F(ExistingFileTest, TheWarningIsForgottenOnceTheFormIsAskedAgain) {
  // Warned, redrawn with the defaults; then answered for the printer and refused once more: no redraw,
  // so the copies typed stay.
  system.type(temporary({.device = "D", .file = "OUT"}) + "N{RET}" +
              FormAnswers{.format = "LABELS", .copies = "4"}.keys() + "N{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(columns(system.screen(), 19, 32, 1), "4");
  EXPECT_EQ(columns(system.screen(), 6, 32, 8), padded("LABELS"));
  expect_form_asked(system.screen());
}

// There is no NEW.DOC on the drive, so no label was overwritten and "N" goes straight back to the
// form. A redraw would have changed the device back to P.
TEST_F(ExistingFileTest, NoRedrawWhenTheFileHasNoWarning) {
  system.type(temporary({.device = "D", .file = "NEW"}) + "N{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(columns(system.screen(), 12, 32, 1), "D") << "the answers kept: nothing drawn again";
  expect_form_asked(system.screen());
}

TEST_F(ReportOptionsTest, EscapeAtTheFormGoesBackToTheReportName) {
  system.type(to_report_name() + "{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.screen().cursor_row, 4);
  EXPECT_EQ(system.screen().cursor_column, 10);
  EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "(none)");
}

// Answers at the accept prompt after the options.
struct AcceptCase {
  const char* keys;
  // Each word selects its own group of expectations in the test, so a new destination needs a
  // branch there too.
  const char* leads_to;  // "form", "name", "accept", "delete", "profile"
  int bells;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.keys; }

class OptionsAcceptTest : public ReportOptionsTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(OptionsAcceptTest, LeadsWhereTheAnswerSays) {
  // temporary({}) changes nothing but the format, which is enough to pass the checks and stand at
  // the accept prompt before the case's keys are read.
  system.type(temporary({}) + GetParam().keys);
  system.run_until_script_ends();
  const VirtualScreen& screen = system.screen();
  const std::string leads_to = GetParam().leads_to;
  if (leads_to == "form") expect_form_asked(screen);
  if (leads_to == "accept") expect_accept_prompt(screen);
  if (leads_to == "name") {
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_column, 10);
  }
  if (leads_to == "delete") {
    // The confirmation offers N, so a plain RETURN does not delete.
    EXPECT_EQ(row_of(screen, 20), "Delete (Y/N)? N");
    EXPECT_EQ(screen.cursor_column, 15);
  }
  if (leads_to == "profile") {
    EXPECT_EQ(row_of(screen, 5), "Profile: Include all records");
  }
  EXPECT_EQ(system.terminal().bells(), GetParam().bells);
}

// Letters other than Y, N and D ring the bell and bring the prompt back with "Y" offered again. N
// or ESC at the delete confirmation also returns to the accept prompt, but without a bell. A small
// "y" must count as "Y", although ask_acceptance() compares with capitals only.
INSTANTIATE_TEST_SUITE_P(
    Answers, OptionsAcceptTest,
    ::testing::Values(AcceptCase{"", "accept", 0}, AcceptCase{"{ESC}", "name", 0},
                      AcceptCase{"N{RET}", "form", 0}, AcceptCase{"X{RET}", "accept", 1},
                      AcceptCase{" {RET}", "accept", 1}, AcceptCase{"D{RET}", "delete", 0},
                      AcceptCase{"D{RET}N{RET}", "accept", 0}, AcceptCase{"D{RET}{ESC}", "accept", 0},
                      AcceptCase{"D{RET}Y{RET}", "name", 0}, AcceptCase{"y{RET}", "profile", 0}),
    NameBy<&AcceptCase::keys>());

// MAY is the second report, so the test also shows that the entry freed is the chosen one and not
// simply the first. Its record keeps its bytes, as only the directory entry is given up.
TEST_F(ReportOptionsTest, DeletingAStoredReportFreesItsEntryAndLeavesItsRecord) {
  store_report(new_report("JUNE"));
  store_report(new_report("MAY"));
  const LibraryRecordBytes record = report_record(2);
  system.type(to_report_name() + "MAY{RET}D{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(stored_names(), std::vector<std::string>{padded("JUNE")});
  EXPECT_EQ(report_record(2), record);
  EXPECT_EQ(row_of(system.screen(), 6), "") << "the name screen shows the reports left";
  EXPECT_EQ(row_of(system.screen(), 5), std::string(49, ' ') + "JUNE");
}

// One script covers both kinds, because each deletion leads back to the name prompt, where the
// next name can be typed. JUNE is there so that a deletion applied to the wrong entry would change
// the file.
TEST_F(ReportOptionsTest, DeletingATemporaryProcedureOrANewReportDeletesNothing) {
  store_report(new_report("JUNE"));
  const std::vector<uint8_t> before = read_file_bytes(system.drive_c() / "MEMBERS.QSB");
  system.type(temporary({}) + "D{RET}Y{RET}NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS"}.keys() +
              "D{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(read_file_bytes(system.drive_c() / "MEMBERS.QSB"), before);
  EXPECT_EQ(system.screen().cursor_row, 4);
}

// A stored report is only shown on the first round, and "N" must then open its form for typing.
// The device C, unlike the default P, proves that the stored values are still in the fields.
TEST_F(ReportOptionsTest, NoAtTheAcceptPromptOfAStoredReportAsksItsForm) {
  ReportDefinition june = new_report("JUNE");
  june.device_letter = "C";
  store_report(june);
  system.type(to_report_name() + "JUNE{RET}N{RET}");
  system.run_until_script_ends();
  expect_form_asked(system.screen());
  EXPECT_EQ(columns(system.screen(), 12, 32, 1), "C");
}

// Stored reports whose records hold what the checks refuse: shown, refused with the message, and the
// form asked (never shown again without asking).
struct StoredRefusedCase {
  const char* why;
  std::vector<std::pair<int, uint8_t>> bytes;  // record byte (from 1) and the value written there
  const char* message;
};

void PrintTo(const StoredRefusedCase& c, std::ostream* os) { *os << c.why; }

class StoredReportRefusedTest : public ReportOptionsTest,
                                public ::testing::WithParamInterface<StoredRefusedCase> {};

// The form is shown, the check fails, and run() has by then cleared show_only, so the next round
// asks. If it went on only showing, the same values would fail the same check without end.
TEST_P(StoredReportRefusedTest, AsksTheFormAfterTheMessage) {
  store_report(new_report("JUNE"));
  LibraryRecordBytes bytes = report_record(1);
  // Byte 1 begins the format name, so 'G' turns LABELS into a name that is not stored. Sort items
  // start at byte 26: a 200 there is loaded as 0 and fails as a missing first sort item, while 12
  // in byte 27 is kept and then refused as beyond the list.
  for (const auto& [at, value] : GetParam().bytes) bytes[at - 1] = value;
  library().write_library_record(17, bytes);
  system.type(to_report_name() + "JUNE{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(system.row(20), GetParam().message) << system.screen().dump();
  EXPECT_EQ(system.screen().cursor_row, 6);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, StoredReportRefusedTest, ::testing::Values(
    StoredRefusedCase{"format since deleted", {{1, 'G'}}, "Print format not defined!"},
    StoredRefusedCase{"sort item above 14 taken as none", {{26, 200}}, "Invalid sort description"},
    StoredRefusedCase{"sort item beyond the list", {{27, 12}}, "Item 12 is not defined!"},
    StoredRefusedCase{"direction letter damaged", {{9, 'Z'}}, "Invalid sort description"},
    StoredRefusedCase{"device letter damaged", {{10, 0}}, "Invalid output"}),
    NameBy<&StoredRefusedCase::why>());
// clang-format on

}  // namespace
}  // namespace rd
