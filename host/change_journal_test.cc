#include "host/change_journal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "testing/faulty_file_system.h"
#include "testing/file_bytes.h"
#include "testing/temp_drive_test_util.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;
using Bytes = std::vector<uint8_t>;
using Files = FaultyFileSystem::Files;

Bytes pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// A list LIST of two files beside each other, changed the way a record change changes a list: bytes
// overwritten across block boundaries in both, one file grown by appending and by reserving room, a
// new file made. The failing fake lies between the journal and the host's files.
class ChangeJournalTest : public testing::Test {
 protected:
  ChangeJournalTest() : drives_(temp_.path()), host_(drives_), faulty_(host_) {
    put("LIST.DAT", pattern(1500, 1));
    put("LIST.KY1", pattern(1024, 50));
    host_.set_flushing(false);  // the fake models what flushing keeps; the host's disk need not
  }

  void put(const char* name, const Bytes& bytes) {
    std::ofstream(temp_.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::optional<Bytes> bytes_of(const char* name) const {
    if (!std::filesystem::exists(temp_.path() / name)) return std::nullopt;
    const std::string text = read_file_text(temp_.path() / name);
    return Bytes(text.begin(), text.end());
  }
  // The list's files as they are on the disk now.
  Files list_files() const {
    Files files;
    for (const char* name : {"LIST.DAT", "LIST.KY1", "LIST.KY2", "LIST.JNL"}) {
      files[temp_.path() / name] = bytes_of(name);
    }
    return files;
  }

  // Puts the list's files back as `files` holds them.
  static void put_files(const Files& files) {
    for (const auto& [path, bytes] : files) {
      if (!bytes) {
        std::filesystem::remove(path);
        continue;
      }
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
  }

  // The change, made through `files`.
  static void make_change(FileSystem& files) {
    files.begin_change("LIST.JNL");
    {
      auto data = files.open_bytes("LIST.DAT", OpenMode::kUpdate);
      auto index = files.open_bytes("LIST.KY1", OpenMode::kUpdate);
      data->write_at(500, pattern(30, 200));  // across the first block boundary
      index->write_at(0, pattern(10, 100));
      data->write_at(1490, pattern(40, 150));  // across the old end
      index->reserve(2048);
      index->write_at(1500, pattern(20, 90));  // in the room reserved: no old bytes
      data->write_at(505, pattern(5, 9));      // a block saved already
      files.open_bytes("LIST.KY2", OpenMode::kCreate)->write_at(0, pattern(64, 3));
    }
    files.commit_change();
  }

  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem host_;
  FaultyFileSystem faulty_;
};

TEST_F(ChangeJournalTest, ACommittedChangeIsThereAndItsJournalGone) {
  const Files before = list_files();
  JournaledFileSystem files(faulty_);
  make_change(files);
  const Files after = list_files();
  EXPECT_NE(after, before);
  EXPECT_EQ(after.at(temp_.path() / "LIST.JNL"), std::nullopt);
  EXPECT_EQ(after.at(temp_.path() / "LIST.DAT")->size(), 1530u);
  EXPECT_EQ(after.at(temp_.path() / "LIST.KY1")->size(), 2048u);
  // The journal was flushed before the index grew and before LIST.KY2 was made (the writes held until
  // then written after each flush), and not again at the commit, which had nothing new to journal; the
  // commit flushed the three files, and the directory once the journal was made, before it went (a file
  // was made) and once it was gone.
  EXPECT_EQ(faulty_.calls(Call::kFlush, "LIST.DAT"), 1);
  EXPECT_EQ(faulty_.calls(Call::kFlush, "LIST.KY1"), 1);
  EXPECT_EQ(faulty_.calls(Call::kFlush, "LIST.KY2"), 1);
  EXPECT_EQ(faulty_.calls(Call::kFlush, "LIST.JNL"), 2);
  EXPECT_EQ(faulty_.calls(Call::kFlushDirectory, "LIST.JNL"), 3);
  EXPECT_EQ(faulty_.calls(Call::kFlushDirectory), 3);
}

// The list's kept journal: made idle at the size asked, the change written in it, and idle again at
// the same size once the change is made; the files as after the same change with a journal of its own.
TEST_F(ChangeJournalTest, AKeptJournalTakesTheChangeAndStaysIdleAtItsSize) {
  const Files before = list_files();
  JournaledFileSystem files(faulty_);
  make_change(files);
  Files after = list_files();
  put_files(before);
  files.keep_journal("LIST.JNL", 8192);
  ASSERT_TRUE(bytes_of("LIST.JNL"));
  EXPECT_TRUE(journal_is_idle(*bytes_of("LIST.JNL")));
  EXPECT_EQ(bytes_of("LIST.JNL")->size(), 8192u);
  const int directory_flushes = faulty_.calls(Call::kFlushDirectory);
  make_change(files);
  Files now = list_files();
  const auto journal = temp_.path() / "LIST.JNL";
  ASSERT_TRUE(now.at(journal));
  EXPECT_TRUE(journal_is_idle(*now.at(journal)));
  EXPECT_EQ(now.at(journal)->size(), 8192u);
  now.erase(journal);
  after.erase(journal);
  EXPECT_EQ(now, after);
  EXPECT_EQ(faulty_.calls(Call::kFlushDirectory) - directory_flushes, 1) << "LIST.KY2 made, no journal made";
  // Kept again, it is left as it is; asked for more room, it grows.
  files.keep_journal("LIST.JNL", 4096);
  EXPECT_EQ(bytes_of("LIST.JNL")->size(), 8192u);
  files.keep_journal("LIST.JNL", 9000);
  EXPECT_EQ(bytes_of("LIST.JNL")->size(), 9000u);
  EXPECT_TRUE(journal_is_idle(*bytes_of("LIST.JNL")));
}

// A death after any write of a change in the kept journal (the cache kept or every file's lost): the
// next open finds the files as before or as after, and the journal idle at its size.
TEST_F(ChangeJournalTest, ADeathInAKeptJournalLeavesTheListAsBeforeOrAsAfter) {
  const auto journal = temp_.path() / "LIST.JNL";
  JournaledFileSystem(faulty_).keep_journal("LIST.JNL", 8192);
  Files before = list_files();
  faulty_.start_journal();
  make_change(*std::make_unique<JournaledFileSystem>(faulty_));
  Files after = list_files();
  before.erase(journal);
  after.erase(journal);
  const int writes = faulty_.journal_writes();
  const std::set<std::filesystem::path> all = {temp_.path() / "LIST.DAT", temp_.path() / "LIST.KY1",
                                               temp_.path() / "LIST.KY2", journal};
  for (int k = 0; k <= writes + 1; ++k) {
    for (const bool lost : {false, true}) {
      SCOPED_TRACE("after write " + std::to_string(k) + (lost ? ", cache lost" : ""));
      faulty_.restore_after_write(k, lost ? all : std::set<std::filesystem::path>{});
      JournaledFileSystem(faulty_).open_bytes("LIST.KY1", OpenMode::kRead);
      Files now = list_files();
      ASSERT_TRUE(now.at(journal));
      EXPECT_TRUE(journal_is_idle(*now.at(journal)));
      EXPECT_EQ(now.at(journal)->size(), 8192u);
      now.erase(journal);
      if (k <= writes) {
        EXPECT_TRUE(now == before || now == after);
      } else {
        EXPECT_EQ(now, after);
      }
    }
  }
}

// The entries an earlier change left in the kept journal, past the later change's, are never rolled
// back with it: a later change cut short undoes itself alone.
TEST_F(ChangeJournalTest, AnEarlierChangesEntriesInTheKeptJournalAreNotRolledBack) {
  JournaledFileSystem files(faulty_);
  files.keep_journal("LIST.JNL", 8192);
  make_change(files);
  const Files after_first = list_files();
  faulty_.start_journal();
  files.begin_change("LIST.JNL");
  files.open_bytes("LIST.KY1", OpenMode::kUpdate)->write_at(0, pattern(3, 77));
  files.commit_change();
  // Dead after the later change's write to the index, before its journal went idle.
  int index_write = 0;
  for (const FaultyFileSystem::Change& change : faulty_.journal()) {
    if (change.write != 0 && change.file == temp_.path() / "LIST.KY1") index_write = change.write;
  }
  ASSERT_GT(index_write, 0);
  faulty_.restore_after_write(index_write);
  JournaledFileSystem(faulty_).open_bytes("LIST.DAT", OpenMode::kRead);
  Files now = list_files();
  Files expected = after_first;
  const auto journal = temp_.path() / "LIST.JNL";
  ASSERT_TRUE(now.at(journal));
  EXPECT_TRUE(journal_is_idle(*now.at(journal)));
  now.erase(journal);
  expected.erase(journal);
  EXPECT_EQ(now, expected);
}

// A change bigger than the kept journal grows it for the change, and gives the room back at the commit.
TEST_F(ChangeJournalTest, AKeptJournalGrownByABigChangeGoesBackToItsSize) {
  JournaledFileSystem files(faulty_);
  files.keep_journal("LIST.JNL", 1024);
  make_change(files);
  ASSERT_TRUE(bytes_of("LIST.JNL"));
  EXPECT_EQ(bytes_of("LIST.JNL")->size(), 1024u);
  EXPECT_TRUE(journal_is_idle(*bytes_of("LIST.JNL")));
}

// A disk without the room for the kept journal: the failure is raised and no journal is left.
TEST_F(ChangeJournalTest, NoRoomForTheKeptJournalLeavesNone) {
  faulty_.fail({.call = Call::kReserve, .fault = Fault::kDiskFull, .file = "LIST.JNL"});
  JournaledFileSystem files(faulty_);
  EXPECT_RAISES(files.keep_journal("LIST.JNL", 8192), error_number::kDiskFull);
  EXPECT_FALSE(bytes_of("LIST.JNL"));
}

TEST_F(ChangeJournalTest, EveryOverwriteComesAfterItsOldBytesAreFlushedInTheJournal) {
  const Files before = list_files();
  faulty_.start_journal();
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
  }
  // Replay the fake's journal: at every write to a list file, the journal on the disk rolls the files
  // back to exactly `before`.
  const auto journal = temp_.path() / "LIST.JNL";
  bool journal_flushed = false;
  for (const FaultyFileSystem::Change& change : faulty_.journal()) {
    if (change.file == journal) journal_flushed = change.flush;
    if (change.write != 0 && change.file != journal) {
      EXPECT_TRUE(journal_flushed) << "write " << change.write << " to " << change.file;
    }
  }
}

// Dies after write K, for every K, or after the commit, with the host's cache of none, some or all of the
// files lost: the next open of any file of the list finds the files exactly as before the change or exactly
// as after.
TEST_F(ChangeJournalTest, ADeathAfterAnyWriteLeavesTheListAsBeforeOrAsAfter) {
  const Files before = list_files();
  faulty_.start_journal();
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
  }
  const Files after = list_files();
  const int writes = faulty_.journal_writes();
  int list_writes = 0;
  for (const FaultyFileSystem::Change& change : faulty_.journal()) {
    if (change.write != 0 && change.file != temp_.path() / "LIST.JNL") ++list_writes;
  }
  ASSERT_EQ(list_writes, 6) << "every write of the change made, one by one";
  const std::vector<std::filesystem::path> all = {temp_.path() / "LIST.DAT", temp_.path() / "LIST.KY1",
                                                  temp_.path() / "LIST.KY2", temp_.path() / "LIST.JNL"};
  // Past the last write: the commit done too.
  for (int k = 0; k <= writes + 1; ++k) {
    for (unsigned lost_mask = 0; lost_mask < (1u << all.size()); ++lost_mask) {
      std::set<std::filesystem::path> lost;
      for (size_t i = 0; i < all.size(); ++i) {
        if (lost_mask & (1u << i)) lost.insert(all[i]);
      }
      SCOPED_TRACE("after write " + std::to_string(k) + ", lost " + std::to_string(lost_mask));
      faulty_.restore_after_write(k, lost);
      JournaledFileSystem next(faulty_);
      next.open_bytes("LIST.KY1", OpenMode::kRead);
      const Files now = list_files();
      if (k <= writes) {
        EXPECT_EQ(now, before);
      } else {
        EXPECT_EQ(now, after);
      }
    }
  }
}

// A journal cut short by a death, moved or copied to another directory: with the list's files copied too,
// it rolls the copy back to the list as before the change and never touches the list it came from; beside
// another list of the same name it is refused (156) and nothing is changed, not even the journal; a
// journal of the older version naming another list's files is refused too.
TEST_F(ChangeJournalTest, AJournalRollsBackOnlyTheFilesItWasWrittenFor) {
  const Files before = list_files();
  faulty_.start_journal();
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
  }
  int last_list_write = 0;
  for (size_t i = 0; i < faulty_.journal().size(); ++i) {
    if (faulty_.journal()[i].write != 0 && faulty_.journal()[i].file != temp_.path() / "LIST.JNL")
      last_list_write = faulty_.journal()[i].write;
  }
  faulty_.restore_after_write(last_list_write - 1);  // a death before the change's last write
  const Files cut_short = list_files();
  ASSERT_NE(cut_short, before);

  TemporaryDirectory other_dir;
  DriveMap other_drives(other_dir.path());
  HostFileSystem other_host(other_drives);
  JournaledFileSystem other(other_host);
  auto other_files = [&] {
    Files files;
    for (const char* name : {"LIST.DAT", "LIST.KY1", "LIST.KY2", "LIST.JNL"}) {
      const std::filesystem::path path = other_dir.path() / name;
      files[name] = std::filesystem::exists(path) ? std::optional(read_file_bytes(path)) : std::nullopt;
    }
    return files;
  };
  // Another list LIST there, the journal moved beside it.
  std::ofstream(other_dir.path() / "LIST.DAT", std::ios::binary) << std::string(1500, 'x');
  std::ofstream(other_dir.path() / "LIST.KY1", std::ios::binary) << std::string(1024, 'y');
  std::filesystem::copy_file(temp_.path() / "LIST.JNL", other_dir.path() / "LIST.JNL");
  const Files other_list = other_files();
  EXPECT_RAISES(other.roll_back("LIST.JNL"), error_number::kForeignJournal);
  EXPECT_RAISES(other.open_bytes("LIST.DAT", OpenMode::kRead), error_number::kForeignJournal);
  EXPECT_EQ(other_files(), other_list);

  // The list's files copied there with it.
  for (const auto& [path, bytes] : cut_short) {
    std::filesystem::remove(other_dir.path() / path.filename());
    if (bytes) std::filesystem::copy_file(path, other_dir.path() / path.filename());
  }
  EXPECT_TRUE(other.roll_back("LIST.JNL"));
  Files copy_before;
  for (const auto& [path, bytes] : before) copy_before[other_dir.path() / path.filename()] = bytes;
  Files copy_now;
  for (const auto& [path, bytes] : before) {
    const std::filesystem::path there = other_dir.path() / path.filename();
    copy_now[there] = std::filesystem::exists(there) ? std::optional(read_file_bytes(there)) : std::nullopt;
  }
  EXPECT_EQ(copy_now, copy_before) << "the copy as the list was before the change";
  EXPECT_EQ(list_files(), cut_short) << "the list it came from untouched";

  // A journal of version 2 (full names, no samples), as an older build left it: one naming OTHER.DAT
  // under OTHER.JNL is still rolled back; one naming LIST's file, renamed to OTHER.JNL, is refused.
  auto old_journal = [](const std::string& name) {
    Bytes journal = {'R', 'D', 'J', 'N', 'L', 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes entry = {1, static_cast<uint8_t>(name.size())};
    entry.insert(entry.end(), name.begin(), name.end());
    for (int i = 0; i < 12; ++i) entry.push_back(i == 0 ? 0x10 : 0);  // old length 16, count 0
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 8; ++i) hash = (hash ^ 0) * 16777619u;  // the generation's bytes: 0
    for (uint8_t b : entry) hash = (hash ^ b) * 16777619u;
    for (int i = 0; i < 4; ++i) entry.push_back(static_cast<uint8_t>(hash >> (8 * i)));
    journal.insert(journal.end(), entry.begin(), entry.end());
    return journal;
  };
  JournaledFileSystem files(faulty_);
  put("OTHER.DAT", pattern(100, 5));
  put("OTHER.JNL", old_journal("OTHER.DAT"));
  EXPECT_TRUE(files.roll_back("OTHER.JNL"));
  EXPECT_EQ(bytes_of("OTHER.DAT"), pattern(16, 5));
  EXPECT_FALSE(bytes_of("OTHER.JNL"));
  put("OTHER.JNL", old_journal("LIST.DAT"));
  EXPECT_RAISES(files.roll_back("OTHER.JNL"), error_number::kForeignJournal);
  EXPECT_EQ(list_files(), cut_short);
  EXPECT_EQ(bytes_of("OTHER.JNL"), old_journal("LIST.DAT"));
}

// A death in the middle of rolling back leaves a journal that rolls back to the same files.
TEST_F(ChangeJournalTest, ADeathWhileRollingBackIsRolledBackAgain) {
  const Files before = list_files();
  faulty_.start_journal();
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
  }
  const int writes = faulty_.journal_writes();
  for (int k = 1; k < writes; ++k) {
    SCOPED_TRACE("died after change write " + std::to_string(k));
    faulty_.restore_after_write(k);
    const Files died = list_files();
    // The roll-back, journaled by a second fake over the same files.
    FaultyFileSystem again(host_);
    again.start_journal();
    JournaledFileSystem(again).open_bytes("LIST.DAT", OpenMode::kRead);
    for (int j = 0; j < again.journal_writes(); ++j) {
      SCOPED_TRACE("and after roll-back write " + std::to_string(j));
      again.restore_after_write(j);
      JournaledFileSystem(again).open_bytes("LIST.DAT", OpenMode::kRead);
      EXPECT_EQ(list_files(), before);
    }
    faulty_.restore_after_write(k);
    EXPECT_EQ(list_files(), died);
  }
}

// Call N of each kind fails, for every N: the change raises the failure's number, and abandoning it
// leaves the files exactly as before.
TEST_F(ChangeJournalTest, AFailedCallAnywhereIsUndoneByAbandoning) {
  const Files before = list_files();
  struct Case {
    const char* what;
    Call call;
    Fault fault;
    int16_t number;
  };
  const Case kCases[] = {
      {"full disk", Call::kWrite, Fault::kDiskFull, error_number::kDiskFull},
      {"device error", Call::kWrite, Fault::kDeviceError, error_number::kDeviceIo},
      {"short write", Call::kWrite, Fault::kShortWrite, error_number::kDiskFull},
      {"flush fails", Call::kFlush, Fault::kDeviceError, error_number::kDeviceIo},
      {"no room to reserve", Call::kReserve, Fault::kDiskFull, error_number::kDiskFull},
  };
  for (const Case& c : kCases) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n));
      put_files(before);
      FaultyFileSystem failing(host_);
      failing.fail({.call = c.call, .nth = n, .fault = c.fault});
      JournaledFileSystem files(failing);
      int16_t raised = 0;
      bool undone = false;
      try {
        make_change(files);
      } catch (const RaisedError& error) {
        raised = error.number();
        undone = files.abandon_change();
      }
      if (failing.failures() == 0) {
        EXPECT_EQ(raised, 0);
        break;  // past the last call of that kind
      }
      EXPECT_EQ(raised, c.number);
      EXPECT_TRUE(undone);
      EXPECT_FALSE(files.in_change());
      EXPECT_EQ(list_files(), before);
      ASSERT_LT(n, 100);
    }
  }
}

// Inside a change the writes are held until the journal is flushed: reads and the size, through the
// handle written or another, see them at once, the file on the disk only after the commit.
TEST_F(ChangeJournalTest, ReadsInAChangeSeeItsHeldWrites) {
  const Bytes before = *bytes_of("LIST.DAT");  // 1500 bytes
  struct Write {
    const char* what;
    uint64_t offset;
    Bytes bytes;
  };
  const Write kWrites[] = {
      {"inside a block", 10, pattern(20, 1)},
      {"across two blocks", 500, pattern(30, 2)},
      {"over part of a held write", 20, pattern(4, 3)},
      {"across the old end", 1490, pattern(30, 4)},
      {"past the end, leaving a gap", 2100, pattern(10, 5)},
      {"into the gap", 1700, pattern(600, 6)},
      {"a whole block again", 512, pattern(512, 7)},
  };
  JournaledFileSystem files(faulty_);
  files.begin_change("LIST.JNL");
  auto written = files.open_bytes("LIST.DAT", OpenMode::kUpdate);
  Bytes expected = before;
  for (const Write& w : kWrites) {
    SCOPED_TRACE(w.what);
    written->write_at(w.offset, w.bytes);
    if (expected.size() < w.offset + w.bytes.size()) expected.resize(w.offset + w.bytes.size());
    std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(w.offset));
    auto other = files.open_bytes("LIST.DAT", OpenMode::kRead);
    for (ByteFile* file : {written.get(), other.get()}) {
      EXPECT_EQ(file->size(), expected.size());
      Bytes whole(expected.size() + 100, 0xEE);
      whole.resize(file->read_at(0, whole));
      EXPECT_EQ(whole, expected);
      // A read of a few bytes from every place, past the end too.
      for (uint64_t at = 0; at < expected.size() + 20; at += 97) {
        Bytes part(50, 0xEE);
        part.resize(file->read_at(at, part));
        const size_t count = at < expected.size() ? std::min<size_t>(50, expected.size() - at) : 0;
        ASSERT_EQ(part.size(), count) << "at " << at;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + static_cast<std::ptrdiff_t>(at)))
            << "at " << at;
      }
    }
    EXPECT_EQ(*bytes_of("LIST.DAT"), before) << "nothing written before the journal is flushed";
  }
  files.commit_change();
  EXPECT_EQ(*bytes_of("LIST.DAT"), expected);
  EXPECT_EQ(faulty_.calls(Call::kFlush, "LIST.JNL"), 1);
}

// A change bigger than what is held in memory flushes the journal and writes what it holds each time
// the held bytes pass the bound; it still commits whole, or rolls back whole from any write.
TEST_F(ChangeJournalTest, ABigChangeWritesThroughWhenTheHeldBytesPassTheBound) {
  constexpr size_t kFileSize = 2 << 20;
  constexpr size_t kChunk = 128 << 10;
  put("LIST.DAT", pattern(kFileSize, 9));
  const Files before = list_files();
  faulty_.start_journal();
  Bytes expected;
  {
    JournaledFileSystem files(faulty_);
    files.begin_change("LIST.JNL");
    auto data = files.open_bytes("LIST.DAT", OpenMode::kUpdate);
    int made = 0;
    for (const uint8_t seed : {20, 40}) {  // every byte twice
      for (size_t at = 0; at < kFileSize; at += kChunk) {
        data->write_at(at, pattern(kChunk, static_cast<uint8_t>(seed + at / kChunk)));
        const int held = ++made - faulty_.calls(Call::kWrite, "LIST.DAT");
        EXPECT_LE(held, static_cast<int>(JournaledFileSystem::kMostHeld / kChunk)) << "at " << at;
      }
    }
    EXPECT_GT(faulty_.calls(Call::kWrite, "LIST.DAT"), 0) << "written before the commit";
    expected.resize(kFileSize);
    expected.resize(data->read_at(0, expected));
    files.commit_change();
  }
  EXPECT_EQ(*bytes_of("LIST.DAT"), expected);
  const Files after = list_files();
  // The journal was flushed each time new old bytes were to be overwritten, before them.
  const auto journal = temp_.path() / "LIST.JNL";
  int flushes = 0;
  for (const FaultyFileSystem::Change& change : faulty_.journal()) {
    if (change.file == journal && change.flush) ++flushes;
    if (change.file != journal && change.write != 0) {
      EXPECT_GT(flushes, 0) << "write " << change.write << " before the journal was flushed";
    }
  }
  EXPECT_GE(flushes, static_cast<int>(kFileSize / JournaledFileSystem::kMostHeld));

  const int writes = faulty_.journal_writes();
  for (int k = 0; k <= writes + 1; ++k) {
    for (const bool lost : {false, true}) {
      SCOPED_TRACE("after write " + std::to_string(k) + (lost ? ", cache lost" : ""));
      faulty_.restore_after_write(k, lost
                                         ? std::set<std::filesystem::path>{temp_.path() / "LIST.DAT", journal}
                                         : std::set<std::filesystem::path>{});
      JournaledFileSystem(faulty_).open_bytes("LIST.DAT", OpenMode::kRead);
      EXPECT_EQ(list_files(), k <= writes ? before : after);
    }
  }
}

// A directory flush that fails is a failed flush: the change raises its number and is undone by
// abandoning it, except after the journal is gone, when the change is made and stays (and abandoning
// says so).
TEST_F(ChangeJournalTest, AFailedDirectoryFlushIsAFailedFlush) {
  const Files before = list_files();
  struct Case {
    const char* what;
    int nth;
    bool made;
  };
  const Case kCases[] = {
      {"once the journal is made", 1, false},
      {"before the journal goes, a file made in the change", 2, false},
      {"once the journal is gone", 3, true},
  };
  Files after;
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
    after = list_files();
    put_files(before);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    put_files(before);
    FaultyFileSystem failing(host_);
    failing.fail({.call = Call::kFlushDirectory, .nth = c.nth, .fault = Fault::kDeviceError});
    JournaledFileSystem files(failing);
    int16_t raised = 0;
    bool undone = false;
    try {
      make_change(files);
    } catch (const RaisedError& error) {
      raised = error.number();
      undone = files.abandon_change();
    }
    EXPECT_EQ(raised, error_number::kDeviceIo);
    // Abandoning tells a change it could not undo.
    EXPECT_EQ(undone, !c.made);
    EXPECT_EQ(failing.failures(), 1);
    EXPECT_EQ(list_files(), c.made ? after : before);
  }
  put_files(before);
  FaultyFileSystem counting(host_);
  JournaledFileSystem counted(counting);
  make_change(counted);
  EXPECT_EQ(counting.calls(Call::kFlushDirectory), static_cast<int>(std::size(kCases)))
      << "a directory flush of the change not failed above";
}

// A file removed in a change and made again under its name there takes the writes made after.
TEST_F(ChangeJournalTest, AFileMadeAgainUnderARemovedNameTakesTheLaterWrites) {
  JournaledFileSystem files(faulty_);
  files.begin_change("LIST.JNL");
  files.open_bytes("LIST.KY1", OpenMode::kUpdate)->write_at(0, pattern(10, 1));
  files.remove("LIST.KY1");
  files.open_bytes("LIST.KY1", OpenMode::kCreate)->write_at(0, pattern(6, 2));
  files.commit_change();
  EXPECT_EQ(bytes_of("LIST.KY1"), pattern(6, 2));
}

TEST_F(ChangeJournalTest, AChangeThatWritesNothingMakesNoJournal) {
  JournaledFileSystem files(faulty_);
  files.begin_change("LIST.JNL");
  files.open_bytes("LIST.DAT", OpenMode::kUpdate)->size();
  files.commit_change();
  EXPECT_EQ(faulty_.calls(Call::kFlush), 0);
  EXPECT_FALSE(bytes_of("LIST.JNL"));
}

TEST_F(ChangeJournalTest, AJournalCutShortOrDamagedRollsBackWhatItHolds) {
  // Only entries whole and intact are taken: the last one being written when the process died
  // protected a write not yet made.
  const Files before = list_files();
  faulty_.start_journal();
  {
    JournaledFileSystem files(faulty_);
    make_change(files);
  }
  faulty_.restore_after_write(faulty_.journal_writes() - 1);  // all written, the journal still there
  const Bytes whole = *bytes_of("LIST.JNL");
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> damage;
  };
  const Case kCases[] = {
      {"header cut", [](Bytes b) { return Bytes(b.begin(), b.begin() + 5); }},
      {"foreign",
       [](Bytes b) {
         b[0] = 'X';
         return b;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    faulty_.restore_after_write(faulty_.journal_writes() - 1);
    put("LIST.JNL", c.damage(whole));
    JournaledFileSystem(faulty_).open_bytes("LIST.DAT", OpenMode::kRead);
    // Nothing is rolled back from a journal that is not one, and it is gone.
    EXPECT_FALSE(bytes_of("LIST.JNL"));
    EXPECT_NE(list_files(), before);
  }
}

// A removal's journal left whole, as a removal that failed at its first file leaves it.
class RemovalJournalTest : public ChangeJournalTest {
 protected:
  static constexpr const char* kList[] = {"LIST.DAT", "LIST.KY1", "LIST.KY2"};
  RemovalJournalTest() {
    put("LIST.KY2", pattern(64, 3));
    put("OTHER.DAT", pattern(10, 4));
  }
  Bytes left_removal() {
    faulty_.fail({.call = Call::kRemove, .fault = Fault::kDeviceError});
    const std::vector<std::string> names(std::begin(kList), std::end(kList));
    EXPECT_EQ(error_of_removal(names), error_number::kDeviceIo);
    return *bytes_of("LIST.JNL");
  }
  int error_of_removal(const std::vector<std::string>& names) {
    try {
      JournaledFileSystem(faulty_).remove_all("LIST.JNL", names);
    } catch (const RaisedError& error) {
      return error.number();
    }
    return 0;
  }
  bool any_list_file() const {
    for (const char* name : kList) {
      if (bytes_of(name)) return true;
    }
    return false;
  }
};

// Each way of coming to a file of the list next finishes the removal: every file goes, then the journal;
// a file of another list stays.
TEST_F(RemovalJournalTest, TheNextLookAtAFileOfTheListFinishesIt) {
  const Files before = list_files();
  const Bytes journal = left_removal();
  ASSERT_TRUE(any_list_file());
  const struct {
    const char* what;
    std::function<void(JournaledFileSystem&)> look;
  } kLooks[] = {
      {"open", [](JournaledFileSystem& f) { EXPECT_RAISES(f.open_bytes("LIST.KY2", OpenMode::kRead), 53); }},
      {"exists", [](JournaledFileSystem& f) { EXPECT_FALSE(f.exists("LIST.KY1")); }},
      {"file-exists test",
       [](JournaledFileSystem& f) { EXPECT_RAISES(f.rename("LIST.DAT", "LIST.DAT"), 53); }},
      {"rolled back", [](JournaledFileSystem& f) { EXPECT_TRUE(f.roll_back("LIST.JNL")); }},
  };
  for (const auto& c : kLooks) {
    SCOPED_TRACE(c.what);
    put_files(before);
    put("LIST.JNL", journal);
    JournaledFileSystem files(faulty_);
    EXPECT_EQ(journal_effect(files, "LIST.JNL"), JournalEffect::kFinishRemoval);
    c.look(files);
    EXPECT_FALSE(any_list_file());
    EXPECT_FALSE(bytes_of("LIST.JNL"));
    EXPECT_EQ(bytes_of("OTHER.DAT"), pattern(10, 4));
  }
}

// Before its journal is whole and intact a removal has not begun: a journal cut short anywhere, or with
// a byte changed, removes nothing and goes.
TEST_F(RemovalJournalTest, AJournalCutShortOrDamagedRemovesNothing) {
  const Files before = list_files();
  const Bytes journal = left_removal();
  for (size_t cut = 0; cut <= journal.size(); ++cut) {
    for (const bool damaged : {false, true}) {
      if (damaged && cut < journal.size()) continue;
      SCOPED_TRACE("cut at " + std::to_string(cut) + (damaged ? ", damaged" : ""));
      put_files(before);
      Bytes left(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(cut));
      if (damaged) left[24] ^= 1;  // a byte of the first name
      put("LIST.JNL", left);
      JournaledFileSystem files(faulty_);
      const bool whole = cut == journal.size() && !damaged;
      EXPECT_EQ(journal_effect(files, "LIST.JNL") == JournalEffect::kFinishRemoval, whole);
      EXPECT_EQ(files.exists("LIST.DAT"), !whole);
      files.roll_back("LIST.JNL");
      EXPECT_FALSE(bytes_of("LIST.JNL"));
      EXPECT_EQ(list_files() == before, !whole);
    }
  }
}

// The files that are there only, in the order given, after the journal is flushed; nothing when none is
// there; a failure before the journal is whole leaves every file and no journal.
TEST_F(RemovalJournalTest, ARemovalJournalsThenRemovesWhatIsThere) {
  faulty_.start_journal();
  EXPECT_EQ(error_of_removal({"LIST.KY3", "LIST.KY1", "LIST.DAT"}), 0);
  std::vector<std::string> order;
  for (const auto& change : faulty_.journal()) {
    if (change.directory_flush) {
      order.push_back("(directory flushed)");
    } else if (!change.bytes && change.write == 0) {
      order.push_back(change.file.filename().string());
    }
  }
  // The journal's name lasting before the first removal; the removals before the journal goes.
  EXPECT_EQ(order, (std::vector<std::string>{"(directory flushed)", "LIST.KY1", "LIST.DAT",
                                             "(directory flushed)", "LIST.JNL", "(directory flushed)"}));
  ASSERT_GE(faulty_.journal().size(), 3u);
  EXPECT_TRUE(faulty_.journal()[2].flush) << "created, written, flushed before the first removal";
  EXPECT_EQ(bytes_of("LIST.KY2"), pattern(64, 3));

  const int opens = faulty_.calls(Call::kOpen);
  EXPECT_EQ(error_of_removal({"LIST.KY1", "LIST.KY3"}), 0);
  EXPECT_EQ(faulty_.calls(Call::kOpen), opens) << "no journal for nothing to remove";

  for (const Fault fault : {Fault::kDiskFull, Fault::kShortWrite}) {
    faulty_.fail({.call = Call::kWrite, .fault = fault});
    EXPECT_EQ(error_of_removal({"LIST.KY2"}), error_number::kDiskFull);
    EXPECT_EQ(bytes_of("LIST.KY2"), pattern(64, 3));
    EXPECT_FALSE(bytes_of("LIST.JNL"));
  }
}

// Two processes may finish one removal at once (each came to a file of the list): a file the other took
// away between the look and the removal is gone as wanted, not a failure.
TEST_F(RemovalJournalTest, AFileTakenAwayByAnotherProcessFinishingItIsNoFailure) {
  // Each removal finds the file gone, as when the other process removed it a moment before.
  class RacingRemovals : public FaultyFileSystem {
   public:
    using FaultyFileSystem::FaultyFileSystem;
    void remove(std::string_view name) override {
      FaultyFileSystem::remove(name);
      FaultyFileSystem::remove(name);
    }
  } racing(host_);
  put("LIST.JNL", left_removal());
  EXPECT_TRUE(JournaledFileSystem(racing).roll_back("LIST.JNL"));
  EXPECT_FALSE(any_list_file());
  EXPECT_FALSE(bytes_of("LIST.JNL"));
}

TEST_F(ChangeJournalTest, TheEffectOfAJournalLeft) {
  JournaledFileSystem files(faulty_);
  EXPECT_EQ(journal_effect(files, "LIST.JNL"), JournalEffect::kNone);
  const struct {
    const char* what;
    std::function<void(FileSystem&)> change;
    JournalEffect effect;
  } kCases[] = {
      {"old bytes",
       [](FileSystem& f) { f.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(0, pattern(3, 1)); },
       JournalEffect::kUndo},
      {"grown only",
       [](FileSystem& f) { f.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(1500, pattern(3, 1)); },
       JournalEffect::kUndo},
      {"renamed", [](FileSystem& f) { f.rename("LIST.KY1", "LIST.KY3"); }, JournalEffect::kUndo},
      {"files made",
       [](FileSystem& f) {
         f.open_bytes("LIST.KY2", OpenMode::kCreate)->write_at(0, pattern(3, 1));
         f.open_bytes("LIST.KY3", OpenMode::kReplace)->write_at(0, pattern(600, 1));
       },
       JournalEffect::kUndoCreation},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The journal as a death just before the commit removes it leaves it: every entry of the change.
    std::optional<Bytes> journal;
    faulty_.watch([&](FaultyFileSystem::Call call, const std::filesystem::path& file) {
      if (call == FaultyFileSystem::Call::kRemove && file.filename() == "LIST.JNL")
        journal = bytes_of("LIST.JNL");
    });
    files.begin_change("LIST.JNL");
    c.change(files);
    files.commit_change();
    faulty_.watch({});
    ASSERT_TRUE(journal.has_value());
    put("LIST.JNL", *journal);
    EXPECT_EQ(journal_effect(files, "LIST.JNL"), c.effect);
    files.roll_back("LIST.JNL");  // the files as before the change, for the next case
    put("LIST.JNL", Bytes(journal->begin(), journal->begin() + 8));
    EXPECT_EQ(journal_effect(files, "LIST.JNL"), JournalEffect::kUndoCreation) << "no entry: nothing to undo";
    std::filesystem::remove(temp_.path() / "LIST.JNL");
  }
}

TEST_F(ChangeJournalTest, JournalNames) {
  EXPECT_EQ(journal_name_of("B:MEMBERS.KY2"), "B:MEMBERS.JNL");
  EXPECT_EQ(journal_name_of("MEMBERS.DAT"), "MEMBERS.JNL");
  EXPECT_EQ(journal_name_of("MEMBERS"), "MEMBERS.JNL");
}

volatile sig_atomic_t signals_caught = 0;
void catch_signal(int) { signals_caught = signals_caught + 1; }

// Each signal by which a user or the system ends a run (a closed window, Ctrl-C, Ctrl-\, kill) waits
// for the change under way to be committed or abandoned.
class DeferredSignalTest : public ChangeJournalTest, public ::testing::WithParamInterface<int> {};

TEST_P(DeferredSignalTest, TakesEffectAfterTheChange) {
  const int signal_number = GetParam();
  struct sigaction caught {};
  caught.sa_handler = catch_signal;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(signal_number, &caught, &saved), 0);
  signals_caught = 0;
  {
    JournaledFileSystem files(faulty_);
    files.begin_change("LIST.JNL");
    files.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(0, pattern(4, 0));
    ::raise(signal_number);
    EXPECT_EQ(signals_caught, 0);
    files.commit_change();
    EXPECT_EQ(signals_caught, 1);
    files.begin_change("LIST.JNL");
    ::raise(signal_number);
    EXPECT_EQ(signals_caught, 1);
    files.abandon_change();
    EXPECT_EQ(signals_caught, 2);
  }
  ::sigaction(signal_number, &saved, nullptr);
}

// A signal that arrives in a change that has run past the moment a short change is let finish stops the
// change at its next write: the write fails as a failed write does, the change is rolled back, and the
// signal takes effect once it is, with every file as before the change.
TEST_P(DeferredSignalTest, StopsALongChangeAtItsNextWriteAndIsDeliveredAfterTheRollback) {
  const int signal_number = GetParam();
  struct sigaction caught {};
  caught.sa_handler = catch_signal;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(signal_number, &caught, &saved), 0);
  signals_caught = 0;
  const Files before = list_files();
  {
    JournaledFileSystem files(faulty_);
    files.begin_change("LIST.JNL");
    auto data = files.open_bytes("LIST.DAT", OpenMode::kUpdate);
    data->write_at(0, pattern(600, 0));
    // Long past the moment: a write made through to the disk, then a signal waiting.
    std::this_thread::sleep_for(JournaledFileSystem::kShortChange + std::chrono::milliseconds(50));
    data->write_at(600, pattern(2 << 20, 1));
    ::raise(signal_number);
    EXPECT_EQ(signals_caught, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the signals are looked at that often
    EXPECT_RAISES(data->write_at(4000, pattern(10, 2)), error_number::kDeviceIo);
    EXPECT_EQ(signals_caught, 0) << "not before the change is rolled back";
    data.reset();
    EXPECT_TRUE(files.abandon_change());
    EXPECT_EQ(signals_caught, 1);
  }
  EXPECT_EQ(list_files(), before);
  ::sigaction(signal_number, &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, DeferredSignalTest, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace rd
