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

// clang-format off
const DiskFull kDiskFulls[] = {
    {"the first line of the file", {Call::kWrite, 1, Fault::kDiskFull, "LABELS.DOC", true},
     kWriteMessage, "{RET}", true, "", 1, 0},
    {"the third line of the file, ESC at the pause", {Call::kWrite, 3, Fault::kDiskFull, "LABELS.DOC", true},
     kWriteMessage, "{ESC}", true, "Adams\r\nBaker\r\n", 3, 2},
    {"half of the fourth line landing", {Call::kWrite, 4, Fault::kShortWrite, "LABELS.DOC", true},
     kWriteMessage, "{RET}", true, "Adams\r\nBaker\r\nClark\r\nDun", 4, 3},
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
