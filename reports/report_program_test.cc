/*
 * Drives the Produce Report command from typed keys to its end and checks what it leaves behind. A
 * test prepares a list and its print format, types a script and lets the programs run until the
 * keys are used up or a fatal error stops them. It then reads the library file for what was
 * stored, the hand-over block for what the run received, and the screen or the list of programs
 * run for where control went. The list and its formats must exist before the script runs, and
 * snapshots of the library bytes must be taken after that setup, or they would differ for reasons
 * of their own.
 */
#include "reports/report_program.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

#include "frame/menu_program.h"
#include "host/change_journal.h"
#include "reports/report_test_fixture.h"
#include "testing/file_bytes.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// The options and the profile accepted, then RETURN at the totals of the run.
const std::string kAcceptBoth = "Y{RET}Y{RET}{RET}";

// Gives its tests the default list with the print format LABELS in it. Tests that need other
// indexes on the list derive from ReportTest directly and make their own.
class ReportProgramTest : public ReportTest {
 protected:
  // The list comes first, since the format is stored in the list's library file.
  void SetUp() override {
    make_list();
    store_format("LABELS");
  }
  // The run went to RDPRX and back to RDPR's menu.
  void expect_run_and_back_at_the_menu() {
    const std::vector<std::string>& programs = system.programs_run();
    // Fewer than three programs would make `end() - 3` point before the first element. The
    // assertion leaves just this helper: the calling test goes on after a failure here.
    ASSERT_GE(programs.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(programs.end() - 3, programs.end()),
              (std::vector<std::string>{"RDPR", "RDPRX", "RDPR"}));
    // The run hands back with this choice pending, and it must still be in the block while the
    // menu waits for a selection.
    EXPECT_EQ(system.block().pending_choice, command::kReportRunFinished);
    EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:") << system.screen().dump();
  }
};

TEST_F(ReportProgramTest, ANewReportIsStoredAndHandedToTheRunWithEverythingTheRunNeeds) {
  const FormAnswers answers{.format = "LABELS",
                            .sort1 = "5",
                            .direction = "D",
                            .device = "C",
                            .continuous = "N",
                            .lines = "N",
                            .spaces = "Y",
                            .reverse = "0",
                            .copies = "3"};
  // In order: the report name, Y to start a new report, the whole options form, Y for the options,
  // Y for the profile, and RETURN at the totals of the run.
  system.type(to_report_name() + "NEW{RET}Y{RET}" + answers.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();

  // `new_report` supplies the defaults with the format LABELS, so the lines below set just what
  // the answers above change.
  ReportDefinition expected = new_report("NEW");
  expected.profile[sort_item_entry(1)] = 5;
  expected.sort_direction = "D";
  expected.device_letter = "C";
  expected.continuous_forms = kNo;
  expected.compress_lines = kNo;
  expected.compress_spaces = kYes;
  expected.reverse_item = 0;
  expected.copies = 3;
  EXPECT_EQ(stored_names(), std::vector<std::string>{padded("NEW")});
  // The first report stored in an empty directory takes slot 1, and so record 1. Comparing whole
  // encoded records also catches a field that this test does not name.
  EXPECT_EQ(report_record(1), encode_report_record(expected));

  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.output_device, 1);
  EXPECT_EQ(b.ascending, kNo);
  // Sort item 5 has no index to follow, so the run must sort by work files, and the index number
  // below stays 0.
  EXPECT_EQ(b.sort_by_work_files, kYes) << "Zip has no index";
  EXPECT_EQ(b.report_index, 0);
  EXPECT_EQ(b.continuous_forms, kNo);
  EXPECT_EQ(b.compress_lines, kNo);
  EXPECT_EQ(b.compress_spaces, kYes);
  EXPECT_EQ(b.reverse_item, 0);
  EXPECT_EQ(b.report_copies, 3);
  // Device C takes no file name, yet the field is handed over as ten blanks and not as an empty
  // string.
  EXPECT_EQ(b.output_file_name, std::string(10, ' '));
  EXPECT_EQ(b.profile, expected.profile);
  // The print format LABELS, its starting column counted from 0.
  EXPECT_EQ(b.format_numbers[1], 3);
  EXPECT_EQ(b.format_numbers[6], 30);
  EXPECT_EQ(b.format_numbers[7], 3);
  EXPECT_EQ(b.format_numbers[8], 1);
  // Entry 10 carries the records across: 1 here, and 5 for the format TWO in a later test.
  EXPECT_EQ(b.format_numbers[10], 1);
  EXPECT_EQ(b.format_lines[1], std::string("\x02\x01", 2));
  EXPECT_EQ(b.format_lines[2], "");
}

// An empty name at the prompt starts a temporary procedure, which is why no Y for a new report
// follows it in the script.
TEST_F(ReportProgramTest, TheMenuAfterTheRunIsTheWholeMenuOfProduceReport) {
  system.type(to_report_name() + "{RET}" + FormAnswers{.format = "LABELS"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  EXPECT_EQ(system.row(6), std::string(28, ' ') + "SF - Select File");
  EXPECT_TRUE(system.screen_shows("Current file: MEMBERS"));
}

// The sort path the run takes, by the sort items and the list's indexes.
struct SortPathCase {
  const char* why;
  // Item numbers of the primary index, cross index 1 and cross index 2, in that order.
  std::array<int, 3> index_items;
  FormAnswers answers;  // the format LABELS
  // kYes when the run has to sort for itself, kNo when it can follow an index.
  int16_t work_files;
  // 1 for the primary index, 2 and 3 for cross indexes 1 and 2, and 0 when work files are used.
  int16_t index;
  // Length of the blank key handed over: the item's length, but at most 23, and 0 without an
  // index. Notes is 30 long and gives 23; State gives 2.
  size_t key_length;
};

// GoogleTest finds this by its name and signature and prints the reason in place of the raw bytes
// of the case.
void PrintTo(const SortPathCase& c, std::ostream* os) { *os << c.why; }

// Derives from ReportTest because the list must be made with the indexes of the case, which the
// SetUp of ReportProgramTest would preempt.
class HandedSortPathTest : public ReportTest, public ::testing::WithParamInterface<SortPathCase> {};

// An index is followed when sort item 1 is the sole sort item and has an index. With indexes {2,
// 1, 1} and the default sort item 1, the primary index does not match and cross index 1 is the
// first that does, so index 2 is handed over with a key of 15 blanks. A further sort item forces
// work files even if it stands third with the second left out.
TEST_P(HandedSortPathTest, FollowsAnIndexOnlyForOneIndexedSortItem) {
  ListSpec spec = report_list();
  spec.index_items = GetParam().index_items;
  make_list(spec);
  store_format("LABELS");
  FormAnswers answers = GetParam().answers;
  // Filled in here so that a case lists just the answers that matter to its sort path.
  answers.format = "LABELS";
  system.type(to_report_name() + "{RET}" + answers.keys() + kAcceptBoth);
  system.run_until_script_ends();
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.pending_choice, command::kReportRunFinished);
  EXPECT_EQ(b.sort_by_work_files, GetParam().work_files);
  EXPECT_EQ(b.report_index, GetParam().index) << "kept across the run and back";
  EXPECT_EQ(b.report_key, std::string(GetParam().key_length, ' '));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, HandedSortPathTest, ::testing::Values(
    // Indexes: the primary on Last name (15), cross index 1 on Notes (30), cross index 2 on State (2).
    SortPathCase{"primary index item", {1, 6, 4}, {}, kNo, 1, 15},
    SortPathCase{"cross index 1 item longer than a key", {1, 6, 4}, {.sort1 = "6"}, kNo, 2, 23},
    SortPathCase{"cross index 2 item only", {1, 6, 4}, {.sort1 = "4"}, kNo, 3, 2},
    SortPathCase{"a second sort item", {1, 6, 4}, {.sort1 = "4", .sort2 = "1"}, kYes, 0, 0},
    SortPathCase{"a third sort item alone", {1, 6, 4}, {.sort1 = "4", .sort3 = "1"}, kYes, 0, 0},
    SortPathCase{"item without an index", {1, 6, 4}, {.sort1 = "2"}, kYes, 0, 0},
    SortPathCase{"the first of two indexes on the item", {2, 1, 1}, {}, kNo, 2, 15}),
    NameBy<&SortPathCase::why>());
// clang-format on

// The device and the direction as the run takes them.
struct DeviceCase {
  FormAnswers answers;  // the format LABELS
  // Position of the device letter in "CPD", counted from 1: C is 1, P is 2, D is 3.
  int16_t device;
  int16_t ascending;
  // The expected name before padding to ten characters. It is empty unless the device is D: the
  // case with device P types X as its file, and blanks are still expected.
  const char* file;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.answers.device << c.answers.direction; }

class HandedDeviceTest : public ReportProgramTest, public ::testing::WithParamInterface<DeviceCase> {};

// Letters count in either case: "a" and "c" give the same result as capitals would. The case that
// leaves the direction out expects ascending.
TEST_P(HandedDeviceTest, TakesThePositionOfItsLetterInCPD) {
  FormAnswers answers = GetParam().answers;
  answers.format = "LABELS";
  system.type(to_report_name() + "{RET}" + answers.keys() + kAcceptBoth);
  system.run_until_script_ends();
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.output_device, GetParam().device);
  EXPECT_EQ(b.ascending, GetParam().ascending);
  EXPECT_EQ(b.output_file_name, padded(GetParam().file, 10));
}

INSTANTIATE_TEST_SUITE_P(Letters, HandedDeviceTest,
                         ::testing::Values(DeviceCase{{.direction = "a", .device = "c"}, 1, kYes, ""},
                                           DeviceCase{
                                               {.direction = "D", .device = "P", .file = "X"}, 2, kNo, ""},
                                           DeviceCase{{.device = "D", .file = "OUT"}, 3, kYes, "OUT"}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                           // GoogleTest requires distinct names within a suite, so a new case
                           // needs a pair of device and direction letters not used yet.
                           return test_name({info.param.answers.device, info.param.answers.direction});
                         });

TEST_F(ReportProgramTest, EveryStartingColumnIsHandedOverCountedFromZero) {
  PrintFormat two;
  two.name = padded("TWO");
  two.records_across = 5;
  two.label_width = 20;
  two.label_lines = 2;
  // Element 0 is a filler, as the columns are numbered from 1. The values 1, 30, 60, 90 and 255
  // must arrive as 0, 29, 59, 89 and 254.
  two.start_column = {0, 1, 30, 60, 90, 255};
  {
    // The inner block ends the life of this library object before the program opens the same file.
    LibraryFile lib = library();
    StoreFormat(lib, two);
  }
  system.type(to_report_name() + "{RET}" + FormAnswers{.format = "TWO"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  const HandoverBlock& b = system.block();
  EXPECT_EQ((std::vector<int16_t>(b.format_numbers.begin() + 1, b.format_numbers.begin() + 6)),
            (std::vector<int16_t>{0, 29, 59, 89, 254}));
  EXPECT_EQ(b.format_numbers[10], 5);
}

TEST_F(ReportProgramTest, ATemporaryProcedureRunsWithoutBeingStored) {
  // Comparing the whole file covers the directory and the report records at once.
  const std::vector<uint8_t> before = library_bytes();
  system.type(to_report_name() + "{RET}" + FormAnswers{.format = "LABELS"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  EXPECT_EQ(library_bytes(), before);
}

TEST_F(ReportProgramTest, AStoredReportIsRewrittenInItsOwnRecord) {
  store_report(new_report("JUNE"));
  // MAY is the second report stored, so it owns record 2. The returned definition serves as the
  // expected record once its copies are changed.
  ReportDefinition may = store_report(new_report("MAY"));
  const LibraryRecordBytes directory = library().read_directory();
  // N refuses the stored options as shown and opens the form. Answers left out keep the stored
  // values, so just the copies differ afterwards.
  system.type(to_report_name() + "MAY{RET}N{RET}" + FormAnswers{.copies = "7"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  may.copies = 7;
  EXPECT_EQ(report_record(2), encode_report_record(may));
  EXPECT_EQ(library().read_directory(), directory);
  EXPECT_EQ(system.block().report_copies, 7);
}

// Deleting JUNE from the options prompt returns to the report-name prompt within the same command,
// so JULY can be typed at once. It takes slot 1, ahead of MAY, and overwrites record 1.
TEST_F(ReportProgramTest, ANewReportTakesTheEntryADeletedOneFreed) {
  store_report(new_report("JUNE"));
  store_report(new_report("MAY"));
  system.type(to_report_name() + "JUNE{RET}D{RET}Y{RET}" + "JULY{RET}Y{RET}" +
              FormAnswers{.format = "LABELS"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  EXPECT_EQ(stored_names(), (std::vector<std::string>{padded("JULY"), padded("MAY")}));
  EXPECT_EQ(report_record(1), encode_report_record(new_report("JULY")));
}

TEST_F(ReportProgramTest, ANewReportThatFindsNoFreeEntryStillRuns) {
  // Thirteen names listed, and an entry that is neither a name nor free (a damaged directory): the
  // count check lets a new report through, and storing finds no entry.
  for (int k = 1; k <= kMaxReports - 1; ++k)
    store_report(new_report("R" + std::to_string(100 + k).substr(1)));
  {
    LibraryFile lib = library();
    LibraryRecordBytes directory = lib.read_directory();
    // Entries are nine bytes long, so with kMaxReports at 14 this is byte 9 * 28 - 1 = 251, the
    // last byte of entry 28. That is the one report entry the thirteen names left open.
    directory[9 * (kMaxReports + kMaxReports) - 1] = 27;  // entry 28: eight zero bytes and the marker
    std::vector<uint8_t> bytes = read_file_bytes(system.drive_c() / "MEMBERS.QSB");
    // The directory lies 256 bytes into the file; it is patched there directly, past the routines
    // that keep it well formed.
    std::copy(directory.begin(), directory.end(), bytes.begin() + 256);
    write_file_bytes(system.drive_c() / "MEMBERS.QSB", bytes);
  }
  // Taken after the damage, so that equality below speaks of the run alone.
  const std::vector<uint8_t> before = library_bytes();
  system.type(to_report_name() + "NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS"}.keys() + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  EXPECT_EQ(library_bytes(), before) << "nothing at all is written";
}

TEST_F(ReportProgramTest, TheProfileEnteredIsStoredAndHandedOver) {
  // Profile: criterion 1 State (4) equals (2) "GA", then DONE (5).
  system.type(to_report_name() + "NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS"}.keys() +
              "Y{RET}N{RET}4{RET}2{RET}GA{RET}5{RET}Y{RET}{RET}");  // RETURN at the totals of the run
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  const HandoverBlock& b = system.block();
  EXPECT_EQ(b.profile[conjunction_entry(1)], conjunction::kForWhich);
  EXPECT_EQ(b.profile[item_entry(1)], 4);
  EXPECT_EQ(b.profile[comparison_entry(1)], comparison::kEquals);
  EXPECT_EQ(b.profile[conjunction_entry(2)], conjunction::kDone);
  EXPECT_EQ(b.profile_values[0], "GA");
  LibraryFile lib = library();
  // Slot 1, read for a list of six items. Its `value(1)` is the same criterion value as
  // `profile_values[0]` in the block, one counted from 1 and the other from 0.
  const ReportDefinition stored = LoadReport(lib, 1, 6);
  EXPECT_EQ(stored.profile, b.profile);
  EXPECT_EQ(stored.value(1), "GA");
}

TEST_F(ReportProgramTest, EscapeOnTheProfileScreenDrawsTheOptionsAnew) {
  system.type(to_report_name() + "{RET}" + FormAnswers{.format = "LABELS", .copies = "4"}.keys() +
              "Y{RET}{ESC}");
  system.run_until_script_ends();
  // The form is asked, and the temporary procedure starts from the defaults again.
  EXPECT_EQ(system.screen().cursor_row, 6);
  EXPECT_EQ(system.screen().cursor_column, 32);
  EXPECT_EQ(system.row(4), " Report: (temporary procedure)");
  // The copies are back at 1: the 4 typed before was dropped with the other answers.
  EXPECT_EQ(columns(system.screen(), 19, 32, 1), "1");
  EXPECT_EQ(system.row(21), " 1-Last name, 2-First name, 3-City, 4-State, 5-Zip, 6-Notes");
}

// `define_report` passes `show_only` as true on the first pass for a stored report and as false
// after the profile screen. The cursor therefore waits in the form's first field, which still
// holds the stored format.
TEST_F(ReportProgramTest, EscapeOnTheProfileScreenAsksAStoredReportsForm) {
  store_report(new_report("JUNE"));
  system.type(to_report_name() + "JUNE{RET}Y{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(system.screen().cursor_row, 6) << "asked, not only shown";
  EXPECT_EQ(columns(system.screen(), 6, 32, 8), padded("LABELS"));
}

TEST_F(ReportProgramTest, DeleteOnTheProfileScreenDeletesTheStoredReport) {
  store_report(new_report("JUNE"));
  store_report(new_report("MAY"));
  system.type(to_report_name() + "JUNE{RET}Y{RET}D{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(stored_names(), std::vector<std::string>{padded("MAY")});
  EXPECT_EQ(system.screen().cursor_row, 4) << "back at the report-name prompt";
  EXPECT_EQ(system.row(5), std::string(49, ' ') + "MAY");
  // A deletion ends the work on the report without a hand-over, so RDPRX must not follow.
  EXPECT_EQ(system.programs_run().back(), "RDPR");
}

// `delete_report` opens and commits its list change here as well; the file must come out byte for
// byte the same.
TEST_F(ReportProgramTest, DeleteOnTheProfileScreenOfATemporaryProcedureDeletesNothing) {
  store_report(new_report("JUNE"));
  const std::vector<uint8_t> before = library_bytes();
  system.type(to_report_name() + "{RET}" + FormAnswers{.format = "LABELS"}.keys() + "Y{RET}D{RET}Y{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(library_bytes(), before);
  EXPECT_EQ(system.screen().cursor_row, 4);
}

TEST_F(ReportProgramTest, AProfileLeftWithCode0AfterItsLastCriterionRunsAndIsStoredWithCode5) {
  // Criterion 1 State equals "GA"; criterion 2 as the profile entry leaves it when it ends on its
  // budgets: conjunction, item and comparison codes 0.
  ReportDefinition june = new_report("JUNE");
  june.profile[conjunction_entry(1)] = conjunction::kForWhich;
  june.profile[item_entry(1)] = 4;
  june.profile[comparison_entry(1)] = comparison::kEquals;
  june.values[0] = "GA";
  june.profile[conjunction_entry(2)] = 0;
  store_report(june);
  system.type(to_report_name() + "JUNE{RET}" + kAcceptBoth);
  system.run_until_script_ends();
  expect_run_and_back_at_the_menu();
  const VirtualScreen& profile = at_wait(2);  // at the "Y" of the profile's accept prompt
  EXPECT_EQ(row_of(profile, 5), "Profile: Include all records for which");
  EXPECT_EQ(row_of(profile, 6), "  State equals GA");
  EXPECT_EQ(row_of(profile, 7), "");
  // The 0 left in criterion 2 has become the code for done by the time the run receives the
  // profile.
  EXPECT_EQ(system.block().profile[conjunction_entry(2)], conjunction::kDone);
  EXPECT_EQ(report_record(1)[3 * 2 + 26 - 1], conjunction::kDone) << "stored as loaded";
}

TEST_F(ReportProgramTest, AMissingLibraryFileIsAFatalErrorWhenTheCommandStarts) {
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  // The block still names MEMBERS as the current file, so `carry_out` passes its check for an
  // empty name and fails when it opens the library.
  std::filesystem::remove(system.drive_c() / "MEMBERS.QSB");
  system.block().pending_choice = 0;  // RDUF shows its menu
  system.type("PR{RET}{RET}");
  EXPECT_EQ(system.run_from("RDUF"), RunEnd::kFatalError);
  ASSERT_TRUE(system.fatal_error());
  EXPECT_EQ(system.fatal_error()->number, 53);
  // `carry_out` marks its first step before opening the file, so the error is reported at that
  // step.
  EXPECT_EQ(system.fatal_error()->location, 8000);
}

// The process dying after any write of a report stored or deleted (the host's cache kept or lost): the
// next open of the list (rolling back its journal) finds the library file as before or as after, the
// directory entry and the report record together.
TEST_F(ReportProgramTest, ADeathAfterAnyWriteOfAStoreOrDeleteLeavesTheLibraryAsBeforeOrAsAfter) {
  store_report(new_report("JUNE"));
  const struct {
    const char* what;
    std::string keys;
  } kCases[] = {
      {"a new report stored",
       "NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS", .copies = "3"}.keys() + kAcceptBoth},
      {"a report deleted", "JUNE{RET}Y{RET}D{RET}Y{RET}"},
  };
  const std::filesystem::path library = system.drive_c() / "MEMBERS.QSB";
  const std::filesystem::path journal = system.drive_c() / "MEMBERS.JNL";
  const std::vector<uint8_t> first = library_bytes();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Both cases start from the same file, and it is put back before the journal starts so that
    // this write is not among those counted.
    write_file_bytes(library, first);
    system.files().start_journal();
    system.type(to_report_name() + c.keys);
    system.run_until_script_ends();
    const std::vector<uint8_t> after = library_bytes();
    // Without a real change the comparisons below would hold trivially.
    ASSERT_NE(after, first);
    const int writes = system.files().journal_writes();
    // With 5 writes, k runs from 0 to 6. Up to 5 either state is accepted; at 6 the change must
    // have lasted.
    for (int k = 0; k <= writes + 1; ++k) {
      for (const bool cache_lost : {false, true}) {
        SCOPED_TRACE("after write " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
        // The set names the files whose cached writes are lost; an empty set keeps them all.
        system.files().restore_after_write(
            k, cache_lost ? std::set{library, journal} : std::set<std::filesystem::path>{});
        JournaledFileSystem(system.files()).roll_back("MEMBERS.JNL");
        const std::vector<uint8_t> now = library_bytes();
        // A directory entry without its record, or the reverse, would equal neither snapshot.
        EXPECT_TRUE(now == first || now == after);
        if (k == writes + 1) {
          EXPECT_EQ(now, after);
        }
      }
    }
  }
}

// A disk error other than a full disk is no condition to try again under.
TEST_F(ReportProgramTest, AFailedWriteWhileStoringIsAFatalErrorAtItsStep) {
  system.files().fail({.call = FaultyFileSystem::Call::kWrite,
                       .fault = FaultyFileSystem::Fault::kDeviceError,
                       .file = "MEMBERS.QSB"});
  system.type(to_report_name() + "NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS"}.keys() + kAcceptBoth +
              "{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  ASSERT_TRUE(system.fatal_error());
  EXPECT_EQ(system.fatal_error()->number, 57);
  // This is the step `store_report` marks on entry. The later step for a full disk is not reached,
  // as this error is not turned into a false result.
  EXPECT_EQ(system.fatal_error()->location, 8300);
  EXPECT_TRUE(stored_names().empty());
  EXPECT_EQ(system.programs_run().back(), "RDPR") << "no run";
}

}  // namespace
}  // namespace rd
