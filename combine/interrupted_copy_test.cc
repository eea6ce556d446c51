// A copy cut short, by a write that fails or a process that dies, never leaves an index of the To File
// that opens as sound while it misses a record in use: each index is either complete or says that a
// change was in progress (106), from the first record written until its last key is in.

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

// Location numbers of the copy and of Update File's opening of index 1.
constexpr int kFirstCopyLocation = 7300;
constexpr int kLastCopyLocation = 7599;
constexpr int kUpdateOpensIndex1 = 2021;
constexpr int kCombineOpensIndex1 = 7301;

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

TEST(InterruptedCopyTest, AWriteThatFailsAnywhereLeavesEachIndexCompleteOrMarked) {
  const std::vector<std::filesystem::path> written = writes_of_a_copy();
  ASSERT_GT(written.size(), 10u);
  int marked = 0;
  for (size_t k = 1; k <= written.size(); ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " to " + written[k - 1].string());
    SystemHarness system;
    make_lists(system.files());
    system.files().fail({.call = Call::kWrite, .nth = static_cast<int>(k), .fault = Fault::kDiskFull});
    system.type(std::string(kCopyByName) + "{RET}");
    system.run();
    ASSERT_TRUE(system.fatal_error().has_value());
    EXPECT_TRUE(system.fatal_error()->number == 61 || system.fatal_error()->number == 108)
        << system.fatal_error()->number;
    EXPECT_GE(system.fatal_error()->location, kFirstCopyLocation);
    EXPECT_LE(system.fatal_error()->location, kLastCopyLocation);
    const std::vector<IndexState> states = index_states(system.files());
    for (IndexState state : states) {
      EXPECT_NE(state, IndexState::kMissesRecords) << describe(states);
      if (state == IndexState::kChangeInProgress) ++marked;
    }
  }
  EXPECT_GT(marked, 0);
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

// The data file of MEMBERS: its header and the bytes of each of its records.
struct DataBytes {
  DataHeader header;
  std::vector<std::vector<uint8_t>> records;  // from record 1, the header
};

DataBytes data_bytes(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = read_file_bytes(file);
  DataBytes data;
  auto number = [&](size_t at) { return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)); };
  data.header = {number(0), number(3), number(5), number(7)};
  const size_t length = bytes.size() / static_cast<size_t>(data.header.capacity);
  for (size_t at = 0; at + length <= bytes.size(); at += length) {
    data.records.emplace_back(bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(at + length));
  }
  return data;
}

// Whether record bytes are of a record in use: link -1 in the first two bytes.
bool in_use(const std::vector<uint8_t>& record) { return record[0] == 0xFF && record[1] == 0xFF; }

// A copy in batches of two records, the process dying after any write: once the journal is rolled
// back, the data file is as before a batch or a reused record, never in the middle of one: no record
// above the header's high record differs from before the copy, and the header counts exactly the
// records in use.
TEST(InterruptedCopyTest, ADeathInsideABatchLeavesTheDataFileAsBeforeTheBatch) {
  SystemHarness system;
  make_lists(system.files());
  const std::filesystem::path data_file = system.drive_c() / "MEMBERS.DAT";
  const DataBytes before = data_bytes(data_file);
  system.files().start_journal();
  system.type(kCopyByName);
  Resident resident = system.resident();
  // Room for a batch of two Add File records.
  static constexpr int kWorkingMemory = 500 + 2 * 39 + 2 * 40 + 20;
  ProgramFactory factory = [](std::string_view name, ProgramContext& context) -> std::unique_ptr<Program> {
    if (name == program_name::kCombine) return std::make_unique<CombineProgram>(context, kWorkingMemory);
    return make_program(name, context);
  };
  try {
    run_system(factory, system.block(), resident);
    ADD_FAILURE() << "the run ended before the script ran out";
  } catch (const ScriptExhausted&) {
  }
  const int writes = system.files().journal_writes();
  std::set<int16_t> highs;
  for (int k = 0; k <= writes; ++k) {
    for (const bool cache_lost : {false, true}) {
      SCOPED_TRACE("after write " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
      system.files().restore_after_write(k, cache_lost ? std::set{data_file, system.drive_c() / "MEMBERS.JNL"}
                                                       : std::set<std::filesystem::path>{});
      JournaledFileSystem(system.files()).roll_back("MEMBERS.JNL");
      const DataBytes now = data_bytes(data_file);
      ASSERT_EQ(now.records.size(), before.records.size());
      int used = 0;
      for (size_t r = kFirstDataRecord; r <= now.records.size(); ++r) {
        if (static_cast<int>(r) > now.header.high_record) {
          EXPECT_EQ(now.records[r - 1], before.records[r - 1]) << "record " << r << " above the high record";
        } else if (in_use(now.records[r - 1])) {
          ++used;
        }
      }
      EXPECT_EQ(now.header.used_count, used);
      highs.insert(now.header.high_record);
    }
  }
  EXPECT_GE(highs.size(), 4u) << "before the copy, after each of three batches";
}

TEST(InterruptedCopyTest, TheNextUseOfTheListReportsTheDamage) {
  SystemHarness system;
  make_lists(system.files());
  // The third write of the data file: into the appended records, long after the marks.
  system.files().fail({.call = Call::kWrite, .nth = 3, .fault = Fault::kDeviceError, .file = "MEMBERS.DAT"});
  system.type(std::string(kCopyByName) + "{RET}");
  system.run();
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(system.fatal_error()->number, 57);

  struct NextUse {
    const char* what;
    const char* keys;
    int location;
  };
  const NextUse kUses[] = {
      {"Update File", "UF{RET}MEMBERS{RET}{RET}", kUpdateOpensIndex1},
      {"Combine Files into it again", kCopyByName, kCombineOpensIndex1},
  };
  for (const NextUse& use : kUses) {
    SCOPED_TRACE(use.what);
    system.type(std::string(use.keys) + "{RET}");
    system.run();
    ASSERT_TRUE(system.fatal_error().has_value());
    EXPECT_EQ(system.fatal_error()->number, keyed_status::kDamagedPage);
    EXPECT_EQ(system.fatal_error()->location, use.location);
  }
}

// Failed-call loops: the copy in batches of two records with call N of one kind failing, for every
// N the copy reaches and every kind. The run ends in the error trap with the disk's number; afterwards
// (the journal rolled back, as the next open does) the Add File is as it was, the To File's data file
// is as after a whole batch (records above its high record as before the copy, its counts right), no
// batch or reused record committed before the failure is undone, and each index checks clean or is
// marked as being changed, so that its next use says 106.

// Room for batches of two Add File records.
constexpr int kTwoRecordBatches = 500 + 2 * 39 + 2 * 40 + 20;

const FailedCallScript kFailedCopy = {"CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}Y", "{RET}{RET}{RET}"};

void set_up_copy(SystemHarness& system) {
  make_lists(system.files());
  system.use_program(std::string(program_name::kCombine), [](ProgramContext& context) {
    return std::make_unique<CombineProgram>(context, kTwoRecordBatches);
  });
}

// A change of the To File committed in a run where nothing fails: how many calls of each kind the copy
// had made when it was, and the data file's high record then.
struct CommittedChange {
  std::map<FaultyFileSystem::Call, int> calls;
  int16_t high_record = 0;
};

std::vector<CommittedChange> changes_committed_by_a_copy() {
  using Call = FaultyFileSystem::Call;
  SystemHarness system;
  set_up_copy(system);
  FaultyFileSystem& files = system.files();
  const std::filesystem::path journal = files.host_file("MEMBERS.JNL");
  const std::filesystem::path data_file = files.host_file("MEMBERS.DAT");
  std::vector<CommittedChange> committed;
  std::map<Call, int> at_start;
  const Call kCalls[] = {Call::kOpen,   Call::kRead,   Call::kWrite, Call::kReserve,
                         Call::kRename, Call::kRemove, Call::kFlush, Call::kLock};
  system.terminal().at_script_end([&] {
    for (Call call : kCalls) at_start[call] = files.calls(call);
    // A change is lasting once its journal is removed (the watcher sees the call before it is made).
    files.watch([&](Call call, const std::filesystem::path& file) {
      if (call != Call::kRemove || file != journal) return;
      CommittedChange change;
      for (Call c : kCalls) change.calls[c] = files.calls(c) - at_start[c];
      change.high_record = data_bytes(data_file).header.high_record;
      committed.push_back(change);
    });
    system.type(kFailedCopy.operation);
  });
  system.type(kFailedCopy.to_operation);
  EXPECT_EQ(system.run_as_far_as_it_goes(), std::nullopt);
  files.watch(nullptr);
  return committed;
}

class FailedCopyTest : public ::testing::TestWithParam<FailedCallKind> {};

TEST_P(FailedCopyTest, LeavesWholeBatchesAndIndexesCompleteOrMarked) {
  const FailedCallKind& kind = GetParam();
  const BeforeAndAfter files = files_before_and_after(kFailedCopy, set_up_copy);
  const std::vector<CommittedChange> committed = changes_committed_by_a_copy();
  // The reused record, then three batches (two, two and one records).
  ASSERT_EQ(committed.size(), 4u);
  const auto entries_of = [](const DriveFiles& drive, const std::string& name) {
    DriveFiles list;
    for (const auto& [file, bytes] : drive) {
      if (file.starts_with(name + ".")) list[file] = bytes;
    }
    return list;
  };
  const auto records_of = [](const std::vector<uint8_t>& bytes) {
    TemporaryDirectory directory;
    write_file_bytes(directory.path() / "MEMBERS.DAT", bytes);
    return data_bytes(directory.path() / "MEMBERS.DAT");
  };
  const DataBytes before = records_of(files.before.at("MEMBERS.DAT"));
  const DataBytes after = records_of(files.after.at("MEMBERS.DAT"));
  int marked = 0;
  const int calls = run_failed_call_loop(
      kind, kFailedCopy, set_up_copy, [&](SystemHarness& system, const FailedCallRun& run) {
        if (run.failed) {
          expect_error_trap(run, kFirstCopyLocation, kLastCopyLocation);
        } else {
          EXPECT_EQ(run.end, std::nullopt);
        }
        roll_back_as_the_next_open_does(system.files(), "MEMBERS");
        const DriveFiles now = files_in(system.drive_c());
        EXPECT_EQ(entries_of(now, "ADD"), entries_of(files.before, "ADD")) << "the Add File is never written";
        EXPECT_EQ(now.count("MEMBERS.JNL"), 0u);
        if (!run.failed) {
          EXPECT_EQ(now, files.after);
        }

        const DataBytes data = data_bytes(system.drive_c() / "MEMBERS.DAT");
        ASSERT_EQ(data.records.size(), before.records.size());
        int used = 0;
        for (size_t r = kFirstDataRecord; r <= data.records.size(); ++r) {
          SCOPED_TRACE("record " + std::to_string(r));
          if (static_cast<int>(r) > data.header.high_record) {
            EXPECT_EQ(data.records[r - 1], before.records[r - 1]) << "above the high record";
            continue;
          }
          EXPECT_TRUE(data.records[r - 1] == before.records[r - 1] ||
                      data.records[r - 1] == after.records[r - 1]);
          if (in_use(data.records[r - 1])) ++used;
        }
        EXPECT_EQ(data.header.used_count, used);
        for (const CommittedChange& change : committed) {
          if (change.calls.at(kind.call) < run.nth) {
            EXPECT_GE(data.header.high_record, change.high_record) << "a committed batch undone";
          }
        }

        const ListCheck check = check_list(system.files(), "MEMBERS");
        for (const rd::Fault& fault : check.faults) {
          const bool index_marked = fault.text.find("marked as being changed") != std::string::npos;
          EXPECT_TRUE(index_marked) << fault.file << ": " << fault.text;
          if (index_marked) ++marked;
        }
        const std::vector<IndexState> states = index_states(system.files());
        for (IndexState state : states) EXPECT_NE(state, IndexState::kMissesRecords) << describe(states);
      });
  using Call = FaultyFileSystem::Call;
  if (kind.call != Call::kReserve && kind.call != Call::kRename) {
    EXPECT_GT(calls, 0);
  }
  if (kind.call == Call::kWrite) {
    EXPECT_GT(marked, 0) << "a failure between the batches and the last key leaves marked indexes";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedCopyTest, each_failed_call_kind(),
                         [](const auto& info) { return test_name(std::string_view(info.param.what)); });

// A file system that kills its own process with SIGKILL right after the `kill_after`-th write to one
// file, the write itself done: the process dies in the middle of the copy with its files open.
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

TEST(InterruptedCopyTest, AProcessKilledInTheMiddleOfTheCopyLeavesTheIndexesMarked) {
  TemporaryDirectory drive_c;
  {
    DriveMap drives(drive_c.path());
    HostFileSystem files(drives);
    make_lists(files);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DriveMap drives(drive_c.path());
    HostFileSystem host(drives);
    // The reused record and its header, then two appended records: killed in the middle of the batch.
    KillingFileSystem files(host, "MEMBERS.DAT", 4);
    FakeDiskServices disk(drives);
    BTreeKeyedAccess keyed_access(files);
    ScriptedTerminal terminal;
    terminal.type(kCopyByName);
    ScreenDriver screen(terminal);
    CapturedPrinter printer;
    Resident resident{screen, keyed_access, disk, files, terminal, &printer};
    HandoverBlock block;
    try {
      run_system(make_program, block, resident);
    } catch (...) {
    }
    ::_exit(3);  // the copy ended before the kill
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";

  DriveMap drives(drive_c.path());
  HostFileSystem files(drives);
  const std::vector<IndexState> states = index_states(files);
  EXPECT_EQ(states, (std::vector<IndexState>{IndexState::kChangeInProgress, IndexState::kChangeInProgress}))
      << describe(states);
}

}  // namespace
}  // namespace rd
