// An addition, a key change and a deletion in Update File whose writes fail, one write at a time: the
// failure reaches the step where the change commits (its writes are held until its journal is flushed
// there), and the change is rolled back: every file exactly as before it, no journal left. A full disk
// at an addition or a change is told on the prompt row; every other failure, and a full disk at a
// deletion, reaches the error trap with the file system's number.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "storage/journal_room.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

// Select the list (two indexes: look up by the first), type a key that is not there, add it, RETURN
// through the record screen and accept.
constexpr const char* kAddZed = "UF{RET}MEMBERS{RET}{RET}Zed{RET}Y{RET}{RET}{RET}{RET}{RET}Y{RET}";

// Location numbers of the addition's steps (update/record_entry.cc).
constexpr int kInsertKeyStep = 3360;  // its key into each index, then the commit

// A list of two members filed under last name and city, and the system over it.
struct AdditionRun {
  AdditionRun() : list(system.files(), spec()) {
    list.create();
    list.add({"Smith", "Ann", "Leeds"});
    list.add({"Brown", "Bob", "York"});
  }
  static ListSpec spec() {
    ListSpec s;
    s.index_items = {1, 3, 0};
    return s;
  }
  std::vector<uint8_t> bytes_on_disk(const std::filesystem::path& file) const {
    return read_file_bytes(file);
  }
  // Whether the run waits at "Disk full - press RETURN" on the prompt row.
  bool tells_disk_full() {
    return system.terminal().screens_at_waits().back().row_text(23).starts_with("Disk full - press RETURN");
  }
  // The fatal-error screen's number and location, or none when the run did not end there.
  std::optional<std::pair<int, int>> fatal_error() {
    const VirtualScreen& shown = system.terminal().screens_at_waits().back();
    if (!shown.row_text(23).starts_with("* * FATAL ERROR:")) return std::nullopt;
    return std::pair{std::stoi(shown.row_text(23).substr(17, 3)),
                     std::stoi(shown.row_text(24).substr(17, 6))};
  }

  SystemHarness system;
  TestList list;
};

// The list files written, in order, as a run's journal holds them: the change journal's own writes left
// out.
std::vector<std::filesystem::path> list_writes(const FaultyFileSystem& files) {
  std::vector<std::filesystem::path> written;
  for (const FaultyFileSystem::Change& change : files.journal()) {
    if (change.write != 0 && change.file.extension() != ".JNL") written.push_back(change.file.filename());
  }
  return written;
}

// Arms `fault` for list write `k` (from 1) of `written`.
void fail_list_write(FaultyFileSystem& files, const std::vector<std::filesystem::path>& written, size_t k,
                     Fault fault) {
  const auto nth =
      std::count(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(k), written[k - 1]);
  files.fail(
      {.call = Call::kWrite, .nth = static_cast<int>(nth), .fault = fault, .file = written[k - 1].string()});
}

// Every file the run changed is back as it was when the journal began (the kept journal an older list
// is given when Update File opens it may stay, idle).
void expect_rolled_back(const FaultyFileSystem& files) {
  for (const auto& [file, bytes] : files.files_after_write(0)) {
    SCOPED_TRACE(file.filename().string());
    if (!bytes) {
      EXPECT_FALSE(list_file_bytes(file));
    } else {
      EXPECT_EQ(read_file_bytes(file), *bytes);
    }
  }
}

// The host file of each write an addition makes, in order.
std::vector<std::filesystem::path> files_written_by_an_addition() {
  AdditionRun run;
  run.system.files().start_journal();
  run.system.type(kAddZed);
  run.system.run_until_script_ends();
  EXPECT_EQ(run.fatal_error(), std::nullopt);
  EXPECT_EQ(run.list.values(5), (std::vector<std::string>{"Zed", "", ""}));
  return list_writes(run.system.files());
}

TEST(FailedAdditionTest, EachWriteOfAnAdditionThatFailsReachesTheErrorTrapAndLeavesTheFilesBeforeIt) {
  const std::vector<std::filesystem::path> written = files_written_by_an_addition();
  // The data header and the record, then three writes to each index (a change marked, its page, the
  // header again).
  ASSERT_EQ(written,
            (std::vector<std::filesystem::path>{"MEMBERS.DAT", "MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.KY1",
                                                "MEMBERS.KY1", "MEMBERS.KY2", "MEMBERS.KY2", "MEMBERS.KY2"}));
  struct FaultCase {
    const char* what;
    Fault fault;
    int error;  // raised by the file system; 0: a full disk, told
  };
  const FaultCase kCases[] = {
      {"disk full", Fault::kDiskFull, 0},
      {"a write the host takes no byte of: disk full, not a wait", Fault::kNothingWritten, 0},
      {"device error", Fault::kDeviceError, 57},
      {"short write", Fault::kShortWrite, 0},
  };
  for (const FaultCase& c : kCases) {
    for (size_t k = 1; k <= written.size(); ++k) {
      SCOPED_TRACE(std::string(c.what) + ", write " + std::to_string(k) + " to " + written[k - 1].string());
      AdditionRun run;
      FaultyFileSystem& files = run.system.files();
      files.start_journal();
      fail_list_write(files, written, k, c.fault);
      run.system.type(kAddZed);
      run.system.run_until_script_ends();

      // The writes are held until the change commits, after the last key: the file system's failure
      // reaches the error trap there.
      if (c.error == 0) {
        EXPECT_TRUE(run.tells_disk_full());
      } else {
        EXPECT_EQ(run.fatal_error(), std::pair(c.error, kInsertKeyStep));
      }
      expect_rolled_back(files);
    }
  }
}

// A key change and a deletion whose writes fail with the disk full, one write at a time, as an
// addition's above: the change is rolled back where it commits, at the step of its last write; the key
// change tells the full disk, the deletion reaches the error trap there.
struct FailedChangeCase {
  const char* what;
  const char* keys;
  // The file and the step of each write the change makes, in order.
  std::vector<std::pair<std::filesystem::path, int>> writes;
  bool told = false;  // a full disk is told (a save), not trapped
};

constexpr int kSaveDeleteKeyStep = 3210;
constexpr int kSaveInsertKeyStep = 3220;
constexpr int kSaveWriteRecordStep = 3230;
constexpr int kDeleteKeysStep = 3410;
constexpr int kDeleteReleaseStep = 3420;

class FailedChangeTest : public ::testing::TestWithParam<FailedChangeCase> {};

TEST_P(FailedChangeTest, EachFailedWriteReachesTheErrorTrapAndLeavesTheFilesBeforeIt) {
  const FailedChangeCase& c = GetParam();
  {
    AdditionRun run;
    run.system.files().start_journal();
    run.system.type(c.keys);
    run.system.run_until_script_ends();
    ASSERT_EQ(run.fatal_error(), std::nullopt);
    const std::vector<std::filesystem::path> written = list_writes(run.system.files());
    std::vector<std::filesystem::path> expected;
    for (const auto& [file, step] : c.writes) expected.push_back(file);
    ASSERT_EQ(written, expected) << "the files written by " << c.what;
  }
  std::vector<std::filesystem::path> written;
  for (const auto& [file, step] : c.writes) written.push_back(file);
  for (size_t k = 1; k <= c.writes.size(); ++k) {
    const auto& [file, step] = c.writes[k - 1];
    SCOPED_TRACE(std::string(c.what) + ", write " + std::to_string(k) + " to " + file.string());
    AdditionRun run;
    FaultyFileSystem& files = run.system.files();
    files.start_journal();
    fail_list_write(files, written, k, Fault::kDiskFull);
    run.system.type(c.keys);
    run.system.run_until_script_ends();
    // Held until the change commits, at the step of its last write.
    if (c.told) {
      EXPECT_TRUE(run.tells_disk_full());
    } else {
      EXPECT_EQ(run.fatal_error(), std::pair(61, c.writes.back().second));
    }
    expect_rolled_back(files);
  }
}

// A change saved with F on a full disk: told, and F again once there is room saves it and steps on from
// the record, although the indexes were opened anew after the change was undone.
TEST(FailedChangeTest, FAgainAfterAFullDiskSavesAndStepsOnFromTheRecord) {
  AdditionRun run;
  run.system.terminal().at_script_end([&] {
    run.system.files().fail({.call = Call::kWrite, .fault = Fault::kDiskFull});
    run.system.type("{RET}{RET}{RET}");  // F: the save fails; RETURN at the message; F again
  });
  // Brown's first name changed, then F at the command prompt.
  run.system.type("UF{RET}MEMBERS{RET}{RET}Brown{RET}N{RET}{RET}{RET}Amy{RET}{RET}F");
  run.system.run_until_script_ends();
  EXPECT_EQ(run.system.files().failures(), 1);
  EXPECT_TRUE(run.system.screen_shows("Smith")) << run.system.screen().dump();
  EXPECT_EQ(run.list.values(4), (std::vector<std::string>{"Brown", "Amy", "York"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, FailedChangeTest,
                         ::testing::Values(
                             FailedChangeCase{
                                 "a key change",
                                 "UF{RET}MEMBERS{RET}{RET}Smith{RET}N{RET}Smyth{RET}{RET}{RET}{RET}{RET}",
                                 {{"MEMBERS.KY1", kSaveDeleteKeyStep},
                                  {"MEMBERS.KY1", kSaveDeleteKeyStep},
                                  {"MEMBERS.KY1", kSaveDeleteKeyStep},
                                  {"MEMBERS.KY1", kSaveInsertKeyStep},
                                  {"MEMBERS.KY1", kSaveInsertKeyStep},
                                  {"MEMBERS.KY1", kSaveInsertKeyStep},
                                  {"MEMBERS.DAT", kSaveWriteRecordStep}},
                                 true},
                             FailedChangeCase{"a deletion",
                                              "UF{RET}MEMBERS{RET}{RET}Brown{RET}D{RET}Y{RET}",
                                              {{"MEMBERS.KY1", kDeleteKeysStep},
                                               {"MEMBERS.KY1", kDeleteKeysStep},
                                               {"MEMBERS.KY1", kDeleteKeysStep},
                                               {"MEMBERS.KY2", kDeleteKeysStep},
                                               {"MEMBERS.KY2", kDeleteKeysStep},
                                               {"MEMBERS.KY2", kDeleteKeysStep},
                                               {"MEMBERS.DAT", kDeleteReleaseStep},
                                               {"MEMBERS.DAT", kDeleteReleaseStep}}}));

// A list made before lists kept their journal: Update File gives it one, at the bound of its changes,
// where the drive has the room; on a drive without it, each change makes its journal and removes it
// again, as before.
TEST(OlderListTest, UpdateFileKeepsItsJournalWhereTheDriveHasRoomAndChangesItWithoutOne) {
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "room for the kept journal" : "room only for one change's journal");
    AdditionRun run;
    const std::filesystem::path journal = run.system.drive_c() / "MEMBERS.JNL";
    ASSERT_FALSE(std::filesystem::exists(journal));
    constexpr uint64_t kUnit = 512;
    const uint64_t used = FaultyFileSystem::units_used(run.system.drive_c(), kUnit);
    const uint64_t bound =
        change_journal_bound_of(run.system.files(), "MEMBERS", run.list.block().record_length);
    // Room for the kept journal, or one unit short of it: enough still for the addition's own journal (its
    // header, the data file's two records and two pages of each of the two indexes), which is well below
    // the bound of a change that writes every index page.
    const uint64_t kept_units = (bound + kUnit - 1) / kUnit;
    run.system.files().limit_room(kUnit, used + (room ? kept_units : kept_units - 1));
    run.system.type(kAddZed);
    run.system.run_until_script_ends();
    EXPECT_EQ(run.fatal_error(), std::nullopt);
    EXPECT_EQ(run.list.values(5), (std::vector<std::string>{"Zed", "", ""}));
    EXPECT_EQ(std::filesystem::exists(journal), room);
    if (room) {
      EXPECT_TRUE(journal_is_idle(read_file_bytes(journal)));
      EXPECT_EQ(std::filesystem::file_size(journal), bound);
    }
  }
}

}  // namespace
}  // namespace rd
