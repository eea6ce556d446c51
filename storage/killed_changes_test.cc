// A child process adds, changes and deletes records of a list through the storage and keyed-access
// operations, each change under the list's journal, and tells its parent through a pipe of every change
// it begins and commits. The parent kills it with SIGKILL at random moments, then opens the list as the
// next run would (rolling back a journal left there): every committed change is there and nothing else
// (the change in flight either whole or not at all), and every index checks clean.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "index/index_tree.h"
#include "storage/data_file.h"
#include "storage/journal_room.h"
#include "storage/list_change.h"
#include "storage/list_index_check.h"
#include "testing/temporary_directory.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// Record number to its NAME and TOWN.
using Records = std::map<int, std::pair<std::string, std::string>>;

constexpr int kReserved = 120;
constexpr int kMostInUse = 80;

ListSpec spec() {
  ListSpec s;
  s.items = {{"Name", 10}, {"Town", 8}};
  s.index_items = {1, 2, 0};
  s.reserved = kReserved;
  return s;
}

void tell(int pipe, const std::string& line) {
  const std::string text = line + "\n";
  // One write of a few bytes: a pipe takes it whole, so the parent never reads half a line.
  if (::write(pipe, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

// The commits told so far: the lines that are just "C".
int commits_told(const std::string& told) {
  int commits = told.starts_with("C\n") ? 1 : 0;
  for (size_t at = told.find("\nC\n"); at != std::string::npos; at = told.find("\nC\n", at + 2)) ++commits;
  return commits;
}

// What the child does until it is killed: random changes, each told before it begins ("B ...") and
// after it commits ("C").
[[noreturn]] void change_for_ever(const DriveMap& drives, int pipe, unsigned seed) {
  try {
    HostFileSystem host(drives);
    JournaledFileSystem files(host);
    TestList list(files, spec());
    list.open_definition();
    DataFile data = OpenDataFile(files, list.block());
    BTreeKeyedAccess keys(files);
    int16_t status = 0;
    keys.InitKeyedAccess(status, 10);
    for (int16_t j = 1; j <= 2; ++j) {
      keys.OpenIndex(status, list_file_name("MEMBERS", index_file_kind(j)), j);
      if (status != 0) throw RaisedError(status, "opening index");
    }
    Records records;
    for (int r = kFirstDataRecord; r <= data.header().high_record; ++r) {
      const DataRecord& read = data.ReadRecord(r);
      if (read.in_use()) records[r] = {read.values[1], read.values[2]};
    }
    std::mt19937 random(seed);
    auto checked = [](int16_t status, int16_t highest) {
      if (status > highest) throw RaisedError(status, "keyed access");
    };
    while (true) {
      const int kind = records.empty() ? 0 : static_cast<int>(random() % 3);
      const bool add = kind == 0 && static_cast<int>(records.size()) < kMostInUse;
      if (add || records.empty()) {
        const std::string name = list.key(1, "N" + std::to_string(random() % 100000000));
        const std::string town = list.key(2, "T" + std::to_string(random() % 7));
        const DataHeader& h = data.header();
        const int record = h.free_head != 0 ? h.free_head : h.high_record + 1;
        tell(pipe, "B A " + std::to_string(record) + " " + name + " " + town);
        ListChange change(files, "MEMBERS");
        data.record().copies = 1;
        data.record().values[1] = name;
        data.record().values[2] = town;
        if (data.AllocateRecord() != record) throw RaisedError(0, "another record than foreseen");
        data.WriteRecord(record);
        keys.InsertKey(status, 1, static_cast<int16_t>(record), name);
        checked(status, 102);
        keys.InsertKey(status, 2, static_cast<int16_t>(record), town);
        checked(status, 102);
        change.commit();
        records[record] = {name, town};
      } else {
        auto it = records.begin();
        std::advance(it, static_cast<long>(random() % records.size()));
        const int record = it->first;
        int16_t filed = static_cast<int16_t>(record);
        if (kind == 1) {
          const std::string town = list.key(2, "T" + std::to_string(random() % 7));
          tell(pipe, "B C " + std::to_string(record) + " " + it->second.first + " " + town);
          ListChange change(files, "MEMBERS");
          keys.DeleteKey(status, 2, filed, it->second.second);
          checked(status, 0);
          keys.InsertKey(status, 2, static_cast<int16_t>(record), town);
          checked(status, 102);
          data.ReadRecord(record);
          data.record().values[2] = town;
          data.WriteRecord(record);
          change.commit();
          it->second.second = town;
        } else {
          tell(pipe, "B D " + std::to_string(record));
          ListChange change(files, "MEMBERS");
          keys.DeleteKey(status, 1, filed, it->second.first);
          checked(status, 0);
          filed = static_cast<int16_t>(record);
          keys.DeleteKey(status, 2, filed, it->second.second);
          checked(status, 0);
          data.ReleaseRecord(record);
          change.commit();
          records.erase(it);
        }
      }
      tell(pipe, "C");
    }
  } catch (const RaisedError& error) {
    tell(pipe, std::string("E ") + error.what());
  }
  ::_exit(2);
}

// One change the child told of.
struct Told {
  char kind = 0;
  int record = 0;
  std::string name, town;
};

void apply_told(const Told& change, Records& records) {
  if (change.kind == 'A') records[change.record] = {change.name, change.town};
  if (change.kind == 'C') records[change.record].second = change.town;
  if (change.kind == 'D') records.erase(change.record);
}

// Opens index `j` and checks it against the list as Update File's opening does.
void check_index_as_update_file_does(FileSystem& files, int16_t j, int used_count) {
  BTreeKeyedAccess keys(files);
  int16_t status = 0;
  keys.InitKeyedAccess(status, 10);
  const std::string name = list_file_name("MEMBERS", index_file_kind(j));
  keys.OpenIndex(status, name, j);
  if (status != 0) throw RaisedError(status, name);
  const int kKeyLengths[] = {10, 8};  // the lengths of Name and Town
  check_list_index(keys, j, kKeyLengths[j - 1], used_count, name);
}

// The records the list holds now, checking that each index names exactly them, checks clean and opens
// as Update File opens it.
Records records_on_disk(FileSystem& files, std::string* problem) {
  TestList list(files, spec());
  list.open_definition();
  DataFile data = OpenDataFile(files, list.block());
  Records records;
  int used = 0;
  for (int r = kFirstDataRecord; r <= data.header().high_record; ++r) {
    const DataRecord& read = data.ReadRecord(r);
    if (!read.in_use()) continue;
    ++used;
    records[r] = {read.values[1], read.values[2]};
  }
  if (used != data.header().used_count) *problem += "used count " + std::to_string(data.header().used_count);
  for (int16_t j = 1; j <= 2; ++j) {
    std::vector<IndexEntryRead> expected;
    for (const auto& [record, values] : records) {
      expected.push_back({j == 1 ? values.first : values.second, static_cast<int16_t>(record)});
    }
    std::vector<IndexEntryRead> found = list.entries(j);
    auto order = [](const IndexEntryRead& a, const IndexEntryRead& b) {
      return std::pair(a.key, a.record) < std::pair(b.key, b.record);
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(found.begin(), found.end(), order);
    if (found != expected) *problem += "; index " + std::to_string(j) + " does not name the records in use";
    try {
      check_index_as_update_file_does(files, j, data.header().used_count);
    } catch (const RaisedError& error) {
      *problem += "; index " + std::to_string(j) + " refused at opening: " + error.what();
    }
    std::unique_ptr<IndexTree> tree;
    std::string damage;
    if (IndexTree::open(files, list_file_name("MEMBERS", index_file_kind(j)), &tree) != 0 ||
        tree->check(&damage) != 0) {
      *problem += "; index " + std::to_string(j) + ": " + damage;
    }
  }
  return records;
}

TEST(KilledChangesTest, EveryCommittedChangeSurvivesAKillAndNothingElse) {
  TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  {
    TestList list(host, spec());
    list.create();
    // Its kept journal, as Define File makes it with the list: every change is written in it.
    JournaledFileSystem journaled(host);
    keep_list_journal(journaled, "MEMBERS", list.block().record_length);
    ASSERT_TRUE(host.exists("MEMBERS.JNL"));
  }
  Records expected;
  std::mt19937 random(20261224);
  int commits = 0, in_flight = 0, in_flight_kept = 0;
  constexpr int kKills = 100;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ends[0]);
      change_for_ever(drives, ends[1], static_cast<unsigned>(round));
    }
    ::close(ends[1]);
    // The moment of the kill is chosen by the child's progress, not by the clock, so that a busy
    // machine cannot make every kill land before the child has done anything: first a random number
    // of commits (none to 7) is waited for, then a random pause of up to 2 ms.
    std::string told;
    char buffer[4096];
    const int commits_first = static_cast<int>(random() % 8);
    for (int seen = 0; seen < commits_first;) {
      const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the child ended on its own: the assertion below says how
      told.append(buffer, static_cast<size_t>(n));
      seen = commits_told(told);
    }
    const timespec pause{0, static_cast<long>(random() % 2000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      told.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    ASSERT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGKILL) << told;

    std::optional<Told> pending;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);) {
      if (line == "C") {
        ASSERT_TRUE(pending.has_value());
        apply_told(*pending, expected);
        pending.reset();
        ++commits;
        continue;
      }
      ASSERT_TRUE(line.starts_with("B ")) << line;
      // Names and towns are blank-padded to their key lengths (10 and 8), so they are cut by place.
      Told change;
      change.kind = line[2];
      const size_t number_end = line.find(' ', 4);
      change.record = std::stoi(line.substr(4, number_end - 4));
      if (change.kind != 'D') {
        change.name = line.substr(number_end + 1, 10);
        change.town = line.substr(number_end + 12, 8);
      }
      pending = change;
    }

    JournaledFileSystem next(host);
    next.roll_back(list_journal_name("MEMBERS"));
    std::string problem;
    const Records now = records_on_disk(host, &problem);
    ASSERT_EQ(problem, "");
    if (pending) {
      ++in_flight;
      Records with_pending = expected;
      apply_told(*pending, with_pending);
      ASSERT_TRUE(now == expected || now == with_pending) << "the change in flight is half there";
      if (now == with_pending && with_pending != expected) {
        ++in_flight_kept;
        expected = with_pending;
      }
    } else {
      ASSERT_EQ(now, expected);
    }
  }
  // The kills must have found the child at work: changes committed, and some killed in the middle.
  EXPECT_GT(commits, kKills);
  EXPECT_GT(in_flight, kKills / 4);
  std::printf("%d changes committed, %d kills during a change (%d of those kept whole)\n", commits, in_flight,
              in_flight_kept);
}

}  // namespace
}  // namespace rd
