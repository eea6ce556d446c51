// A full disk during a report run: while the work files are written the sort is abandoned, while
// NAME.DOC is written the output ends; either way the user is told, and the run ends in order with its
// totals and hands back to RDPR, leaving no work file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/report_run_program.h"
#include "reports/report_run_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

const std::vector<Member> kMembers = {{{"Adams"}}, {{"Baker"}}, {{"Clark"}}, {{"Dunn"}}, {{"Evans"}}};

struct DiskFull {
  const char* name;
  FaultyFileSystem::Failure failure;
  const char* message;  // row 20
  std::string answer;   // at the pause after the message
  bool file_made;       // LABELS.DOC was created
  std::string file;     // what it holds then
  int records;          // the totals: records fetched
  int copies;           // and labels whose row is whole in the file
};

const char kWriteMessage[] = "** Insufficient disk space to write data to disk";
const char kSortMessage[] = "** Insufficient disk space to complete sort";

// The five rows are gathered and written at once, after the last record: a failed write finds every
// record fetched, and only the rows that lie whole in the file count.
// clang-format off
const DiskFull kDiskFulls[] = {
    {"the write of the file", {Call::kWrite, 1, Fault::kDiskFull, "LABELS.DOC", true},
     kWriteMessage, "{RET}", true, "", 5, 0},
    {"the write of the file, ESC at the pause", {Call::kWrite, 1, Fault::kDiskFull, "LABELS.DOC", true},
     kWriteMessage, "{ESC}", true, "", 5, 0},
    {"half of the write landing, in the third line", {Call::kWrite, 1, Fault::kShortWrite, "LABELS.DOC", true},
     kWriteMessage, "{RET}", true, "Adams\r\nBaker\r\nCla", 5, 2},
    {"creating the file", {Call::kOpen, 1, Fault::kDiskFull, "LABELS.DOC"},
     kWriteMessage, "{RET}", false, "", 0, 0},
    {"the first work file line", {Call::kWrite, 1, Fault::kDiskFull, "QSSO.$$$", true},
     kSortMessage, "{RET}", false, "", 0, 0},
    {"creating the first work file, ESC at the pause", {Call::kOpen, 1, Fault::kDiskFull, "QSSI.$$$"},
     kSortMessage, "{ESC}", false, "", 0, 0},
};
// clang-format on

class DiskFullTest : public ::testing::TestWithParam<DiskFull>, public ReportRunFixture {};

TEST_P(DiskFullTest, IsToldAndTheRunEndsWithItsTotals) {
  const DiskFull& c = GetParam();
  make_list(kMembers);
  ReportSettings report;
  report.device = output_device::kDisk;
  hand_over(report);
  system.files().fail(c.failure);
  run(c.answer + "{RET}");

  expect_handed_back();
  EXPECT_EQ(system.files().failures(), 1) << "nothing is written after the disk was found full";
  const auto told = screens_at_waits(24, "Press RETURN to continue or ESC to stop:");
  ASSERT_EQ(told.size(), 1u) << system.screen().dump();
  EXPECT_TRUE(told[0]->row_text(20).starts_with(c.message)) << told[0]->dump();
  EXPECT_TRUE(told[0]->at(20, 4).high);
  EXPECT_EQ(told[0]->row_text(21), std::string(80, ' '));
  EXPECT_EQ(system.terminal().bells(), 1);
  EXPECT_EQ(has_file("LABELS.DOC"), c.file_made);
  if (c.file_made) {
    EXPECT_EQ(printable(bytes("LABELS.DOC")), printable(c.file));
  }
  EXPECT_EQ(totals(), totals_for(c.records, c.copies)) << "a label counts once its row is in the file";
}

INSTANTIATE_TEST_SUITE_P(ReportRun, DiskFullTest, ::testing::ValuesIn(kDiskFulls),
                         [](const auto& info) { return test_name(info.param.name); });

// A long report is written in blocks of whole rows as it goes. A full disk at the second block leaves the
// first in the file, and a block half written the rows that lie whole in it; either way the copies
// printed are the rows in the file, and the output ends there.
struct LongDiskFull {
  const char* name;
  Fault fault;
};

class LongReportDiskFullTest : public ::testing::TestWithParam<LongDiskFull> {};

TEST_P(LongReportDiskFullTest, CountsTheRowsInTheFile) {
  constexpr int kRecords = 6000;  // "Member n": 13 to 15 bytes a row, over two blocks and a half
  ReportSettings report;
  report.device = output_device::kDisk;
  std::string whole;
  {
    ReportRunFixture reference;
    reference.make_long_list(kRecords, 1);
    reference.hand_over(report);
    reference.run("{RET}");
    whole = reference.bytes("LABELS.DOC");
    ASSERT_GT(whole.size(), 2 * DiskReportOutput::kDocumentBlock);
  }
  ReportRunFixture run;
  run.make_long_list(kRecords, 1);
  run.hand_over(report);
  run.system.files().fail({Call::kWrite, 2, GetParam().fault, "LABELS.DOC", true});
  run.run("{RET}{RET}");
  run.expect_handed_back();
  ASSERT_EQ(run.screens_at_waits(24, "Press RETURN to continue or ESC to stop:").size(), 1u);
  const std::string file = run.bytes("LABELS.DOC");
  ASSERT_GE(file.size(), DiskReportOutput::kDocumentBlock);
  ASSERT_LT(file.size(), 2 * DiskReportOutput::kDocumentBlock);
  EXPECT_EQ(file, whole.substr(0, file.size())) << "the file holds the rows as they were written";
  int rows_in_file = 0;
  for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++rows_in_file;
  // The records fetched by then are the rows laid out so far; the copies are those in the file.
  const std::string totals = run.totals();
  const std::string expected = ReportRunFixture::totals_for(0, rows_in_file);
  EXPECT_TRUE(totals.ends_with(expected.substr(expected.find("profile.") + 8))) << totals;
  EXPECT_LT(rows_in_file, kRecords);
}

INSTANTIATE_TEST_SUITE_P(ReportRun, LongReportDiskFullTest,
                         ::testing::Values(LongDiskFull{"disk full", Fault::kDiskFull},
                                           LongDiskFull{"half written", Fault::kShortWrite}),
                         [](const auto& info) { return test_name(info.param.name); });

// The screen and the printer write no file: a full disk there is no concern of theirs, and one met by
// the sort is told the same way whatever the device.
TEST(ReportDiskFullTest, TheSortIsAbandonedWhateverTheDevice) {
  for (int16_t device : {output_device::kScreen, output_device::kPrinter}) {
    SCOPED_TRACE(device);
    ReportRunFixture run;
    run.make_list(kMembers);
    ReportSettings report;
    report.device = device;
    run.hand_over(report);
    run.system.files().fail({Call::kWrite, 1, Fault::kDiskFull, "QSSO.$$$", true});
    run.run("{RET}{RET}");
    run.expect_handed_back();
    const auto told = run.screens_at_waits(24, "Press RETURN to continue or ESC to stop:");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0]->row_text(20).starts_with(kSortMessage));
    EXPECT_TRUE(run.system.printer().jobs().empty());
    EXPECT_EQ(run.system.printer().jobs_not_printed(), 0) << "no job was begun";
    EXPECT_EQ(run.totals(), ReportRunFixture::totals_for(0, 0));
  }
}

}  // namespace
}  // namespace rd
