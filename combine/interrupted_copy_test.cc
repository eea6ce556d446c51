// A copy cut short leaves the To File exactly as it was before the copy, and a copy that is not leaves
// it as after a whole copy: the whole copy is one change of the To File under its journal. A call of the
// disk that fails (a full disk, a device error) is told (the error trap with the disk's number) and the
// change is rolled back at once; a process that dies leaves the journal, which the next open of a file
// of the list rolls back. The Add File is never written.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "combine/combine_program.h"
#include "frame/program_runner.h"
#include "host/change_journal.h"
#include "rdstart/program_catalog.h"
#include "repair/list_check.h"
#include "storage/list_names.h"
#include "testing/captured_printer.h"
#include "testing/failed_call_loop.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

constexpr const char* kCopyByName = "CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}Y{RET}";

// Location numbers of the copy.
constexpr int kFirstCopyLocation = 7300;
constexpr int kLastCopyLocation = 7599;

ListSpec members_spec() {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  return spec;
}

ListSpec add_spec() {
  ListSpec spec;
  spec.name = "ADD";
  spec.items = {{"Surname", 30}, {"Town", 12}};
  return spec;
}

// MEMBERS with one freed record (the first copy reuses it) and ADD with six records, the rest appended.
void make_lists(FileSystem& files) {
  TestList members(files, members_spec());
  members.create();
  members.add({"Smith", "Ann", "Leeds"});
  const int freed = members.add({"Gone", "", "Ely"});
  {
    BTreeKeyedAccess keys(files);
    int16_t status = 0;
    keys.InitKeyedAccess(status, 10);
    const std::pair<int16_t, std::string> kKeys[] = {{1, members.key(1, "Gone")}, {2, members.key(2, "Ely")}};
    for (const auto& [j, key] : kKeys) {
      keys.OpenIndex(status, list_file_name("MEMBERS", index_file_kind(j)), j);
      const int16_t record = static_cast<int16_t>(freed);
      keys.DeleteKey(status, j, record, key);
      keys.CloseIndex(status, j);
    }
    DataFile data = OpenDataFile(files, members.block());
    data.ReleaseRecord(freed);
  }
  TestList add(files, add_spec());
  add.create();
  const char* const kNames[] = {"Fox", "Bell", "Dunn", "Ash", "Cole", "Eyre"};
  for (const char* name : kNames) add.add({name, std::string(name) + "ton"});
}

// What an index of MEMBERS says of itself now, against the records the data file has in use.
enum class IndexState { kComplete, kChangeInProgress, kMissesRecords };

std::string state_name(IndexState state) {
  switch (state) {
    case IndexState::kComplete:
      return "complete";
    case IndexState::kChangeInProgress:
      return "change in progress";
    case IndexState::kMissesRecords:
      return "misses records";
  }
  return "?";
}

std::vector<IndexState> index_states(FileSystem& files) {
  TestList members(files, members_spec());
  members.open_definition();
  HandoverBlock& b = members.block();
  DataFile data = OpenDataFile(files, b);
  std::vector<IndexState> states;
  for (int16_t j = 1; j <= b.index_count; ++j) {
    const int item = b.index_item(j);
    std::set<std::pair<std::string, int16_t>> expected;
    for (int r = kFirstDataRecord; r <= data.header().high_record; ++r) {
      const DataRecord& record = data.ReadRecord(r);
      if (record.in_use()) expected.insert({members.key(j, record.values[item]), static_cast<int16_t>(r)});
    }
    BTreeKeyedAccess keys(files);
    int16_t status = 0;
    keys.InitKeyedAccess(status, 10);
    keys.OpenIndex(status, list_file_name("MEMBERS", index_file_kind(j)), j);
    if (status == keyed_status::kDamagedPage) {
      states.push_back(IndexState::kChangeInProgress);
      continue;
    }
    EXPECT_EQ(status, 0);
    std::set<std::pair<std::string, int16_t>> found;
    while (true) {
      int16_t record = 0;
      std::string key(members.key(j, "").size(), ' ');
      keys.NextKey(status, j, record, key);
      if (status != 0) break;
      found.insert({key, record});
    }
    // Keys of records beyond the header's high record (written ahead of the header) may be there too.
    states.push_back(std::includes(found.begin(), found.end(), expected.begin(), expected.end())
                         ? IndexState::kComplete
                         : IndexState::kMissesRecords);
  }
  return states;
}

std::string describe(const std::vector<IndexState>& states) {
  std::string out;
  for (IndexState s : states) out += state_name(s) + "; ";
  return out;
}

// The writes of a whole copy, file by file, from a run with a journal.
std::vector<std::filesystem::path> writes_of_a_copy() {
  SystemHarness system;
  make_lists(system.files());
  system.files().start_journal();
  system.type(kCopyByName);
  system.run_until_script_ends();
  std::vector<std::filesystem::path> written;
  for (const FaultyFileSystem::Change& change : system.files().journal()) {
    if (change.write != 0) written.push_back(change.file.filename());
  }
  EXPECT_EQ(index_states(system.files()),
            (std::vector<IndexState>{IndexState::kComplete, IndexState::kComplete}));
  return written;
}

// The files of list `name` among the files of a drive.
DriveFiles files_of(const DriveFiles& drive, const std::string& name) {
  DriveFiles list;
  for (const auto& [file, bytes] : drive) {
    if (file.starts_with(name + ".")) list[file] = bytes;
  }
  return list;
}

// The disk full at any write of the copy: the fatal-error screen says so (61, or 108 from an index) at a
// step of the copy, and every file is as before the copy, no journal left.
TEST(InterruptedCopyTest, ADiskFullAtAnyWriteIsToldAndLeavesTheToFileAsBefore) {
  const std::vector<std::filesystem::path> written = writes_of_a_copy();
  ASSERT_GT(written.size(), 10u);
  for (size_t k = 1; k <= written.size(); ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " to " + written[k - 1].string());
    SystemHarness system;
    make_lists(system.files());
    const DriveFiles before = files_in(system.drive_c());
    system.files().fail({.call = Call::kWrite, .nth = static_cast<int>(k), .fault = Fault::kDiskFull});
    system.type(std::string(kCopyByName) + "{RET}");
    system.run();
    ASSERT_TRUE(system.fatal_error().has_value());
    const int number = system.fatal_error()->number;
    EXPECT_TRUE(number == 61 || number == 108) << number;
    EXPECT_GE(system.fatal_error()->location, kFirstCopyLocation);
    EXPECT_LE(system.fatal_error()->location, kLastCopyLocation);
    const VirtualScreen& told = system.terminal().screens_at_waits().back();
    std::string shown_number = std::to_string(number);
    shown_number.insert(0, 3 - shown_number.size(), ' ');
    EXPECT_EQ(told.row_text(23).substr(0, 20), "* * FATAL ERROR: " + shown_number) << told.dump();
    EXPECT_EQ(files_in(system.drive_c()), before);
  }
}

TEST(InterruptedCopyTest, TheFilesAsAfterAnyWriteOfTheCopyHoldNoIndexThatMissesARecord) {
  SystemHarness system;
  make_lists(system.files());
  system.files().start_journal();
  system.type(kCopyByName);
  system.run_until_script_ends();
  const int writes = system.files().journal_writes();
  std::map<std::string, int> seen;
  for (int k = 0; k <= writes; ++k) {
    SCOPED_TRACE("after write " + std::to_string(k));
    system.files().restore_after_write(k);
    const std::vector<IndexState> states = index_states(system.files());
    for (IndexState state : states) EXPECT_NE(state, IndexState::kMissesRecords) << describe(states);
    ++seen[describe(states)];
  }
  // Before the copy and after it both are complete; between, the marks come and go index by index.
  EXPECT_EQ(seen.count("change in progress; change in progress; "), 1u);
  EXPECT_EQ(seen.count("complete; change in progress; "), 1u) << "index 1 done before index 2";
}

// A copy of more than a mebibyte: the journal is written, and the held writes made, part way through
// the copy, long before its commit. BIG's records are 300 bytes, so 2,500 of them take three quarters of
// a mebibyte, and as much again in the blocks the journal holds.
void make_big_lists(FileSystem& files) {
  ListSpec big;
  big.name = "BIG";
  big.reserved = 2500;
  big.items = {{"Surname", 99}, {"Street", 99}, {"Town", 99}};
  TestList add(files, big);
  add.create();
  for (int i = 0; i < 2500; ++i)
    add.add({"Name" + std::to_string(i), "Street", "Town" + std::to_string(i % 9)});
  ListSpec to = members_spec();
  to.reserved = 2600;
  TestList members(files, to);
  members.create();
  members.add({"Smith", "Ann", "Leeds"});
}

constexpr const char* kBigCopy = "CF{RET}BIG{RET}MEMBERS{RET}1{RET}0{RET}3{RET}Y{RET}";

// The disk full at a write made part way through a big copy: the journal's first writes, the first
// write of a list file after them, and the commit's last writes. The fatal-error screen says so and
// every file is as before the copy.
TEST(InterruptedCopyTest, ADiskFullPartWayThroughABigCopyIsToldAndLeavesTheToFileAsBefore) {
  std::vector<std::string> written;
  {
    SystemHarness system;
    make_big_lists(system.files());
    system.files().start_journal();
    system.type(kBigCopy);
    system.run_until_script_ends();
    for (const FaultyFileSystem::Change& change : system.files().journal()) {
      if (change.write != 0) written.push_back(change.file.filename().string());
    }
  }
  const auto first_of = [&](const std::string& name, size_t from) {
    return static_cast<int>(std::find(written.begin() + static_cast<long>(from), written.end(), name) -
                            written.begin()) +
           1;
  };
  const int first_journal = first_of("MEMBERS.JNL", 0);
  const int first_data = first_of("MEMBERS.DAT", 0);
  const int last = static_cast<int>(written.size());
  const int second_journal = first_of("MEMBERS.JNL", static_cast<size_t>(first_data));
  ASSERT_LT(second_journal, last - 10) << "the journal is written again before the commit";
  for (const int k : {first_journal, first_data, second_journal, last}) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(last) + ", to " + written[k - 1]);
    SystemHarness system;
    make_big_lists(system.files());
    const DriveFiles before = files_in(system.drive_c());
    system.files().fail({.call = Call::kWrite, .nth = k, .fault = Fault::kDiskFull});
    system.type(std::string(kBigCopy) + "{RET}");
    system.run();
    ASSERT_TRUE(system.fatal_error().has_value());
    const int number = system.fatal_error()->number;
    EXPECT_TRUE(number == 61 || number == 108) << number;
    const VirtualScreen& told = system.terminal().screens_at_waits().back();
    EXPECT_EQ(told.row_text(23).substr(0, 16), "* * FATAL ERROR:") << told.dump();
    EXPECT_EQ(files_in(system.drive_c()), before);
  }
}

// Room for batches of two Add File records.
constexpr int kTwoRecordBatches = 500 + 2 * 39 + 2 * 40 + 20;

// The copy in batches of two records: the reused record, then batches of two, two and one.
const FailedCallScript kFailedCopy = {"CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}Y", "{RET}{RET}{RET}"};

void set_up_copy(SystemHarness& system) {
  make_lists(system.files());
  system.use_program(std::string(program_name::kCombine), [](ProgramContext& context) {
    return std::make_unique<CombineProgram>(context, kTwoRecordBatches);
  });
}

// The journal is made once and removed once, flushed once: the reused record, the three batches and
// the keys of every index are one change.
TEST(InterruptedCopyTest, AWholeCopyIsOneChangeOfTheToFile) {
  SystemHarness system;
  set_up_copy(system);
  FaultyFileSystem& files = system.files();
  const int add_writes = files.calls(Call::kWrite, "ADD.DAT");
  system.type(kCopyByName);
  system.run_until_script_ends();
  EXPECT_EQ(files.calls(Call::kRemove, "MEMBERS.JNL"), 1);
  EXPECT_EQ(files.calls(Call::kFlush, "MEMBERS.JNL"), 1);
  EXPECT_EQ(files.calls(Call::kWrite, "ADD.DAT"), add_writes);
  EXPECT_EQ(index_states(files), (std::vector<IndexState>{IndexState::kComplete, IndexState::kComplete}));
}

// The process dying after any write of the copy in batches (the host's cache kept, or lost for every
// file of the To File): once the journal is rolled back, as the next open does, the To File is as
// before the copy or, once its change is committed, as after it, and checks clean.
TEST(InterruptedCopyTest, ADeathAfterAnyWriteLeavesTheToFileAsBeforeOrAsAfter) {
  SystemHarness system;
  set_up_copy(system);
  FaultyFileSystem& files = system.files();
  DriveFiles before;
  system.terminal().at_script_end([&] {
    before = files_in(system.drive_c());
    files.start_journal();
    system.type(kFailedCopy.operation);
  });
  system.type(kFailedCopy.to_operation);
  ASSERT_EQ(system.run_as_far_as_it_goes(), std::nullopt);
  const DriveFiles after = files_in(system.drive_c());
  ASSERT_NE(files_of(after, "MEMBERS"), files_of(before, "MEMBERS"));
  std::set<std::filesystem::path> every_file;
  for (const char* name : {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.KY2", "MEMBERS.JNL"})
    every_file.insert(system.drive_c() / name);
  const int writes = files.journal_writes();
  int as_before = 0, as_after = 0;
  for (int k = 0; k <= writes + 1; ++k) {
    for (const bool cache_lost : {false, true}) {
      SCOPED_TRACE("after write " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
      files.restore_after_write(k, cache_lost ? every_file : std::set<std::filesystem::path>{});
      roll_back_as_the_next_open_does(files, "MEMBERS");
      const DriveFiles now = files_in(system.drive_c());
      EXPECT_TRUE(now == before || now == after);
      as_before += now == before;
      as_after += now == after;
      if (k == writes + 1) {
        EXPECT_EQ(now, after) << "committed";
      }
      expect_list_checks_clean(files, "MEMBERS");
    }
  }
  EXPECT_GT(as_before, 0);
  EXPECT_GT(as_after, 0);
}

// After a copy cut short by a device error, the To File is as before: Update File uses it as usual, and
// a second copy copies each record of the Add File once.
TEST(InterruptedCopyTest, AfterACopyCutShortTheToFileIsUsedAndCopiedIntoAsBefore) {
  SystemHarness system;
  make_lists(system.files());
  const DriveFiles before = files_in(system.drive_c());
  // The third write of the data file: the last ones of the copy are the keys, long after.
  system.files().fail({.call = Call::kWrite, .nth = 3, .fault = Fault::kDeviceError, .file = "MEMBERS.DAT"});
  system.type(std::string(kCopyByName) + "{RET}");
  system.run();
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(system.fatal_error()->number, 57);
  EXPECT_EQ(files_in(system.drive_c()), before);

  system.type("UF{RET}MEMBERS{RET}{RET}Smith{RET}");
  system.run_until_script_ends();
  EXPECT_FALSE(system.fatal_error().has_value());
  EXPECT_TRUE(system.row(8).starts_with("Last name.: Smith")) << system.screen().dump();

  system.type(kCopyByName);
  system.run_until_script_ends();
  EXPECT_FALSE(system.fatal_error().has_value());
  TestList members(system.files(), members_spec());
  members.open_definition();
  EXPECT_EQ(members.header()[3], 7) << "Smith and the six records of ADD, each once";
  std::multiset<std::string> last_names;
  for (const IndexEntryRead& entry : members.entries(1)) last_names.insert(trim(entry.key));
  EXPECT_EQ(last_names, (std::multiset<std::string>{"Ash", "Bell", "Cole", "Dunn", "Eyre", "Fox", "Smith"}));
  EXPECT_EQ(index_states(system.files()),
            (std::vector<IndexState>{IndexState::kComplete, IndexState::kComplete}));
}

// Failed-call loops: the copy in batches of two records with call N of one kind failing, for every N the
// copy reaches and every kind. The run ends in the error trap with the disk's number at a step of the
// copy, and afterwards (the journal rolled back, as the next open does) every file of the drive is as
// before the copy, the To File checking clean; a run where nothing failed leaves them as after it.
class FailedCopyTest : public ::testing::TestWithParam<FailedCallKind> {};

TEST_P(FailedCopyTest, LeavesTheToFileAsBefore) {
  const FailedCallKind& kind = GetParam();
  const BeforeAndAfter files = files_before_and_after(kFailedCopy, set_up_copy);
  const int calls = run_failed_call_loop(
      kind, kFailedCopy, set_up_copy, [&](SystemHarness& system, const FailedCallRun& run) {
        if (run.failed) {
          expect_error_trap(run, kFirstCopyLocation, kLastCopyLocation);
        } else {
          EXPECT_EQ(run.end, std::nullopt);
        }
        roll_back_as_the_next_open_does(system.files(), "MEMBERS");
        EXPECT_EQ(files_in(system.drive_c()), run.failed ? files.before : files.after);
        expect_list_checks_clean(system.files(), "MEMBERS");
      });
  if (kind.call != Call::kReserve && kind.call != Call::kRename) {
    EXPECT_GT(calls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedCopyTest, each_failed_call_kind(),
                         [](const auto& info) { return test_name(std::string_view(info.param.what)); });

// A file system that kills its own process with SIGKILL right after the `kill_after`-th write to one
// file, the write itself done: the process dies in the middle of the copy with its files open. Laid over
// the journaled file system it counts the writes as the copy makes them (a record, a header); laid under
// it, as the journal makes them on the disk at the commit.
class KillingFileSystem : public FileSystem {
 public:
  KillingFileSystem(FileSystem& real, std::string file, int kill_after)
      : real_(real), file_(std::move(file)), writes_left_(kill_after) {}

  const DriveMap& drives() const override { return real_.drives(); }
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override {
    auto file = real_.open_bytes(name, mode);
    if (name != file_) return file;
    return std::make_unique<Killing>(std::move(file), writes_left_);
  }
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override {
    return real_.open_host_file(path);
  }
  void rename(std::string_view from, std::string_view to) override { real_.rename(from, to); }
  void remove(std::string_view name) override { real_.remove(name); }
  bool exists(std::string_view name) override { return real_.exists(name); }
  std::optional<FileIdentity> identity(std::string_view name) override { return real_.identity(name); }
  void flush_directory(std::string_view name) override { real_.flush_directory(name); }
  std::unique_ptr<FileLock> lock(std::string_view name) override { return real_.lock(name); }
  // Laid over the journaled file system, it hands the changes on to it.
  void begin_change(std::string_view journal) override { real_.begin_change(journal); }
  void commit_change() override { real_.commit_change(); }
  bool abandon_change() override { return real_.abandon_change(); }
  bool roll_back(std::string_view journal) override { return real_.roll_back(journal); }
  void remove_all(std::string_view journal, std::span<const std::string> names) override {
    real_.remove_all(journal, names);
  }

 private:
  class Killing : public ByteFile {
   public:
    Killing(std::unique_ptr<ByteFile> file, int& writes_left)
        : file_(std::move(file)), writes_left_(writes_left) {}
    uint64_t size() override { return file_->size(); }
    size_t read_at(uint64_t offset, std::span<uint8_t> out) override { return file_->read_at(offset, out); }
    void write_at(uint64_t offset, std::span<const uint8_t> bytes) override {
      file_->write_at(offset, bytes);
      if (--writes_left_ == 0) ::kill(::getpid(), SIGKILL);
    }
    void reserve(uint64_t size) override { file_->reserve(size); }
    void truncate(uint64_t size) override { file_->truncate(size); }
    void flush() override { file_->flush(); }

   private:
    std::unique_ptr<ByteFile> file_;
    int& writes_left_;
  };

  FileSystem& real_;
  std::string file_;
  int writes_left_;
};

// Where a killing file system lies: over the journaled one, counting the copy's own writes of the data
// file (a record, a batch's header), or under it, counting those the journal makes at the commit.
enum class KillLayer { kOverTheJournal, kUnderTheJournal };

// Runs the copy in batches of two in a child process over the host's files of `drive_c`, killed with
// SIGKILL after write `kill_after` to MEMBERS.DAT; gives whether it was killed (false: the copy ended).
bool copy_killed_after(const std::filesystem::path& drive_c, KillLayer layer, int kill_after) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    DriveMap drives(drive_c);
    HostFileSystem host(drives);
    KillingFileSystem under(host, "MEMBERS.DAT", layer == KillLayer::kUnderTheJournal ? kill_after : -1);
    JournaledFileSystem journaled(under);
    KillingFileSystem files(journaled, "MEMBERS.DAT", layer == KillLayer::kOverTheJournal ? kill_after : -1);
    FakeDiskServices disk(drives);
    BTreeKeyedAccess keyed_access(files);
    ScriptedTerminal terminal;
    terminal.type(kCopyByName);
    ScreenDriver screen(terminal);
    CapturedPrinter printer;
    Resident resident{screen, keyed_access, disk, files, terminal, &printer};
    HandoverBlock block;
    ProgramFactory factory = [](std::string_view name, ProgramContext& context) -> std::unique_ptr<Program> {
      if (name == program_name::kCombine) return std::make_unique<CombineProgram>(context, kTwoRecordBatches);
      return make_program(name, context);
    };
    try {
      run_system(factory, block, resident);
    } catch (...) {
    }
    ::_exit(3);  // the copy ended before the kill
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A process killed at every batch of the copy, and at every write of the commit: the next open of the
// To File rolls its journal back, and every file is as before the copy, the To File checking clean. Once
// the writes run out, the copy ends whole.
TEST(InterruptedCopyTest, AProcessKilledAtAnyBatchLeavesTheToFileAsBefore) {
  for (const KillLayer layer : {KillLayer::kOverTheJournal, KillLayer::kUnderTheJournal}) {
    int kills = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(layer == KillLayer::kOverTheJournal ? "the copy's" : "the commit's") +
                   " write " + std::to_string(k) + " of the data file");
      ASSERT_LT(k, 100);
      TemporaryDirectory drive_c;
      DriveMap drives(drive_c.path());
      HostFileSystem files(drives);
      make_lists(files);
      const DriveFiles before = files_in(drive_c.path());
      const bool killed = copy_killed_after(drive_c.path(), layer, k);
      // Select File opens the library file first: its list's journal is rolled back before.
      JournaledFileSystem(files).open_bytes("MEMBERS.QSB", OpenMode::kRead);
      EXPECT_FALSE(files.exists("MEMBERS.JNL"));
      const DriveFiles now = files_in(drive_c.path());
      expect_list_checks_clean(files, "MEMBERS");
      if (!killed) {
        EXPECT_NE(files_of(now, "MEMBERS"), files_of(before, "MEMBERS")) << "the whole copy";
        EXPECT_EQ(index_states(files),
                  (std::vector<IndexState>{IndexState::kComplete, IndexState::kComplete}));
        break;
      }
      ++kills;
      EXPECT_EQ(now, before);
    }
    // The reused record and its header, then three batches of records, each with its header.
    EXPECT_GE(kills, 10);
  }
}

}  // namespace
}  // namespace rd
