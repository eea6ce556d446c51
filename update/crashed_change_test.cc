// An addition, a key change and a deletion in Update File, on a list of three indexes, with the process
// dying after every write of it (the host's cache of the list files kept, or lost for any combination of
// them), and with every write or flush of it failing in turn: afterwards the list is exactly as before
// the change or exactly as after it, and every index checks clean.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/index_tree.h"
#include "storage/journal_room.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;
using Files = FaultyFileSystem::Files;

const char* const kListFiles[] = {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1",
                                  "MEMBERS.KY2", "MEMBERS.KY3", "MEMBERS.JNL"};

struct ChangeCase {
  const char* what;
  const char* keys;
  int files_written;  // of the data file and the indexes
  bool save;          // a save: a full disk is told, the files as before, and the prompt follows
};

const ChangeCase kChanges[] = {
    {"an addition", "UF{RET}MEMBERS{RET}{RET}Zed{RET}Y{RET}{RET}{RET}Kim{RET}Ayr{RET}Y{RET}", 4, true},
    {"a key change", "UF{RET}MEMBERS{RET}{RET}Smith{RET}N{RET}Smyth{RET}{RET}{RET}{RET}{RET}", 2, true},
    {"a deletion", "UF{RET}MEMBERS{RET}{RET}Brown{RET}D{RET}Y{RET}", 4, false},
};

// A list of two members under three indexes, and the system over it.
struct ListRun {
  ListRun() : list(system.files(), spec()) {
    list.create();
    list.add({"Smith", "Ann", "Leeds"});
    list.add({"Brown", "Bob", "York"});
    // Its kept journal, as Define File makes it with the list.
    JournaledFileSystem journaled(system.files());
    keep_list_journal(journaled, "MEMBERS", list.block().record_length);
  }
  static ListSpec spec() {
    ListSpec s;
    s.index_items = {1, 3, 2};
    return s;
  }
  Files list_files() const {
    Files files;
    for (const char* name : kListFiles) {
      files[name] = list_file_bytes(system.drive_c() / name);
    }
    return files;
  }
  // Opens the list as the next run would (rolling back a journal left there) and checks every index.
  void reopen_and_check() {
    JournaledFileSystem next(system.files());
    next.open_bytes("MEMBERS.DAT", OpenMode::kRead);
    for (const char* index : {"MEMBERS.KY1", "MEMBERS.KY2", "MEMBERS.KY3"}) {
      std::unique_ptr<IndexTree> tree;
      ASSERT_EQ(IndexTree::open(next, index, &tree), 0) << index;
      std::string problem;
      EXPECT_EQ(tree->check(&problem), 0) << index << ": " << problem;
    }
  }

  bool tells_disk_full() {
    return system.terminal().screens_at_waits().back().row_text(23).starts_with("Disk full - press RETURN");
  }
  bool shows_fatal_error() {
    return system.terminal().screens_at_waits().back().row_text(23).starts_with("* * FATAL ERROR:");
  }

  SystemHarness system;
  TestList list;
};

class CrashedChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CrashedChangeTest, ADeathAfterAnyWriteLeavesTheListAsBeforeOrAsAfter) {
  ListRun run;
  const Files before = run.list_files();
  FaultyFileSystem& files = run.system.files();
  files.start_journal();
  run.system.type(GetParam().keys);
  run.system.run_until_script_ends();
  ASSERT_FALSE(run.shows_fatal_error());
  const Files after = run.list_files();
  ASSERT_NE(after, before);
  const int writes = files.journal_writes();
  constexpr unsigned kFileCount = std::size(kListFiles);
  // Every combination of the list's files whose cache a power cut loses (the host writes each file's
  // cache back on its own): 0 is a death of the process alone, the host's cache kept.
  for (int k = 0; k <= writes + 1; ++k) {
    for (unsigned lost_mask = 0; lost_mask < (1u << kFileCount); ++lost_mask) {
      std::set<std::filesystem::path> lost;
      std::string lost_names;
      for (unsigned f = 0; f < kFileCount; ++f) {
        if ((lost_mask & (1u << f)) == 0) continue;
        lost.insert(run.system.drive_c() / kListFiles[f]);
        lost_names += std::string(" ") + kListFiles[f];
      }
      SCOPED_TRACE("after write " + std::to_string(k) + (lost.empty() ? "" : ", cache lost of" + lost_names));
      files.restore_after_write(k, lost);
      run.reopen_and_check();
      const Files now = run.list_files();
      EXPECT_TRUE(now == before || now == after);
      if (k == writes + 1) {
        EXPECT_EQ(now, after);
      }
    }
  }
}

// Call N of each kind fails, for N = 1, 2, ...: the run ends in the error trap, or tells a full disk at
// a save, never crashing or hanging, and the list is left as before or as after (as before when told),
// checking clean, no journal left.
TEST_P(CrashedChangeTest, AFailedCallAnywhereLeavesTheListAsBeforeOrAsAfter) {
  Files before, after;
  {
    ListRun run;
    before = run.list_files();
    run.system.type(GetParam().keys);
    run.system.run_until_script_ends();
    after = run.list_files();
  }
  struct FaultCase {
    const char* what;
    Call call;
    Fault fault;
    bool disk_full;
  };
  const FaultCase kFaults[] = {
      {"disk full", Call::kWrite, Fault::kDiskFull, true},
      {"device error", Call::kWrite, Fault::kDeviceError, false},
      {"short write", Call::kWrite, Fault::kShortWrite, true},
      {"flush fails", Call::kFlush, Fault::kDeviceError, false},
  };
  for (const FaultCase& c : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n));
      ASSERT_LT(n, 200);
      ListRun run;
      run.system.files().fail({.call = c.call, .nth = n, .fault = c.fault});
      run.system.type(GetParam().keys);
      run.system.run_until_script_ends();
      if (run.system.files().failures() == 0) break;
      const Files now = run.list_files();
      if (c.disk_full && GetParam().save) {
        EXPECT_TRUE(run.tells_disk_full());
        EXPECT_EQ(now, before);
      } else {
        EXPECT_TRUE(run.shows_fatal_error());
      }
      EXPECT_TRUE(now == before || now == after);
      EXPECT_FALSE(list_file_bytes(run.system.drive_c() / "MEMBERS.JNL")) << "no change left in the journal";
      run.reopen_and_check();
    }
  }
}

// The change writes in the list's kept journal: it flushes the journal once before any list file is
// written and once it is idle again, each list file it wrote once, and no directory (no name changes).
TEST_P(CrashedChangeTest, AChangeFlushesItsKeptJournalTwiceAndNoDirectory) {
  ListRun run;
  FaultyFileSystem& files = run.system.files();
  // Counted from here: the calls that made the list and its journal do not count.
  auto since = [&files, before = std::map<std::pair<Call, std::string>, int>()](
                   Call call, std::string file = {}) mutable {
    const auto key = std::pair{call, file};
    if (!before.contains(key)) before[key] = files.calls(call, file);
    return files.calls(call, file) - before[key];
  };
  const std::vector<std::string> kWritten = {"MEMBERS.JNL", "MEMBERS.DAT", "MEMBERS.KY1",
                                             "MEMBERS.KY2", "MEMBERS.KY3", ""};
  for (const std::string& name : kWritten) {
    since(Call::kFlush, name);
    since(Call::kFlushDirectory, name);
  }
  files.start_journal();
  run.system.type(GetParam().keys);
  run.system.run_until_script_ends();
  ASSERT_FALSE(run.shows_fatal_error());
  EXPECT_EQ(since(Call::kFlush, "MEMBERS.JNL"), 2);
  EXPECT_EQ(since(Call::kFlushDirectory), 0);
  for (const char* name : {"MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.KY2", "MEMBERS.KY3"}) {
    EXPECT_LE(since(Call::kFlush, name), 1) << name;
  }
  EXPECT_EQ(since(Call::kFlush), 2 + GetParam().files_written);

  // In the order of the fake's journal: the journal written and flushed, and only then the list files
  // written and flushed; then the journal written idle and flushed.
  const std::filesystem::path journal = run.system.drive_c() / "MEMBERS.JNL";
  std::vector<std::string> order;
  for (const FaultyFileSystem::Change& change : files.journal()) {
    const bool of_journal = change.file == journal;
    std::string step;
    if (change.directory_flush) {
      step = "directory flushed";
    } else if (change.flush) {
      step = of_journal ? "journal flushed" : "list file flushed";
    } else if (change.write != 0) {
      step = of_journal ? "journal written" : "list file written";
    } else if (of_journal) {
      step = change.bytes ? "journal made" : "journal removed";
    }
    if (!step.empty() && (order.empty() || order.back() != step)) order.push_back(step);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"journal written", "journal flushed", "list file written",
                                             "list file flushed", "journal written", "journal flushed"}));
}

INSTANTIATE_TEST_SUITE_P(Changes, CrashedChangeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalpha(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace rd
