#include "storage/list_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "host/raised_error.h"
#include "index/btree_keyed_access.h"
#include "storage/list_change.h"
#include "storage/list_names.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_drive_test_util.h"

namespace rd {
namespace {

// The keyed-access module, recording what CreateIndex was asked and failing from a chosen call on.
class RecordingKeyedAccess : public BTreeKeyedAccess {
 public:
  struct Creation {
    std::string file_name;
    int key_length;
    int last_block;
    bool operator==(const Creation&) const = default;
  };
  using BTreeKeyedAccess::BTreeKeyedAccess;

  void CreateIndex(int16_t& status, const std::string& file_name, const int16_t& key_length,
                   const int16_t& last_block) override {
    creations.push_back({file_name, key_length, last_block});
    if (fail_from != 0 && static_cast<int>(creations.size()) >= fail_from) {
      status = keyed_status::kDiskFull;
      return;
    }
    BTreeKeyedAccess::CreateIndex(status, file_name, key_length, last_block);
  }

  std::vector<Creation> creations;
  int fail_from = 0;  // the first CreateIndex call (from 1) that fails; 0 none
};

// Two items, NAME (20) and TOWN (7): records of 30 bytes, indexed on both.
FileDefinition two_item_definition() {
  FileDefinition definition;
  definition.title = "CLUB";
  definition.item_names[1] = "NAME";
  definition.item_names[2] = "TOWN";
  definition.item_lengths[1] = 20;
  definition.item_lengths[2] = 7;
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 2);
  return definition;
}

class ListFilesTest : public TempDriveTest {
 protected:
  ListFilesTest() : keyed_access_(files_) {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access_.InitKeyedAccess(status, count);
  }

  // Creates LIST with the two-item definition and two indexes, noting the file kinds announced.
  // Over a file system without a journal a full disk is raised: nothing undoes the files written.
  DataHeader create(int reserved) {
    const std::vector<PlannedIndex> indexes = {{20, 16}, {7, 8}};
    return create_list_files(files_, keyed_access_, "LIST", two_item_definition(), reserved, indexes,
                             [this](int kind) { kinds_.push_back(kind); })
        .value();
  }
  bool exists(const std::string& name) { return list_file_exists(fs_, name); }
  // Puts a file of a few recognisable bytes on drive C.
  void put(const std::string& name) { set_file_bytes(name, {name.begin(), name.end()}); }

  int renames() const { return files_.calls(FaultyFileSystem::Call::kRename); }

  FaultyFileSystem files_{fs_};
  RecordingKeyedAccess keyed_access_;
  std::vector<int> kinds_;
};

TEST_F(ListFilesTest, CreatesTheIndexFilesThenTheDataFileThenTheLibraryFile) {
  const DataHeader header = create(5);
  EXPECT_EQ(kinds_, (std::vector<int>{kJournalFileKind, index_file_kind(1), index_file_kind(2), kDataFileKind,
                                      kLibraryFileKind}))
      << "the journal first (a file system without a journal keeps none)";
  EXPECT_EQ(keyed_access_.creations,
            (std::vector<RecordingKeyedAccess::Creation>{{"LIST.KY1", 20, 15}, {"LIST.KY2", 7, 7}}));
  EXPECT_EQ(header, (DataHeader{7, 2, 0, 0}));
  EXPECT_EQ(file_bytes("LIST.DAT").size(), 7u * 30);
  EXPECT_EQ(file_bytes("LIST.QSB").size(), 8192u);
  EXPECT_EQ(file_bytes("LIST.QSB")[25], 20) << "the definition is in library record 1";
  EXPECT_FALSE(exists("LIST.KY3"));
}

TEST_F(ListFilesTest, AFailingIndexIsRaisedBeforeTheDataAndLibraryFiles) {
  keyed_access_.fail_from = 2;
  EXPECT_RAISES(create(5), keyed_status::kDiskFull);
  EXPECT_EQ(kinds_, (std::vector<int>{kJournalFileKind, index_file_kind(1), index_file_kind(2)}));
  EXPECT_TRUE(exists("LIST.KY1"));
  EXPECT_FALSE(exists("LIST.DAT"));
  EXPECT_FALSE(exists("LIST.QSB")) << "without its library file the list cannot be selected";
}

TEST_F(ListFilesTest, RenameMovesEveryFileThereIsAndSkipsTheOthers) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "OTHER.KY2"}) put(name);
  rename_list(files_, "OLD", "NEW");
  for (const char* name : {"NEW.QSB", "NEW.DAT", "NEW.KY1"}) {
    EXPECT_TRUE(exists(name)) << name;
    EXPECT_EQ(file_bytes(name)[0], 'O') << name << " holds what the old file held";
  }
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "NEW.KY2", "NEW.KY3"})
    EXPECT_FALSE(exists(name)) << name;
  EXPECT_TRUE(exists("OTHER.KY2"));
}

TEST_F(ListFilesTest, RenameMovesNothingWhenAFileOfTheNewNameIsInTheWay) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "NEW.KY1"}) put(name);
  EXPECT_RAISES(rename_list(files_, "OLD", "NEW"), error_number::kFileAlreadyExists);
  EXPECT_EQ(renames(), 0);
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "NEW.KY1"}) EXPECT_TRUE(exists(name)) << name;
  EXPECT_FALSE(exists("NEW.QSB"));
  EXPECT_EQ(file_bytes("NEW.KY1")[0], 'N') << "the file in the way is left as it was";
}

// Only a file that would be overwritten is in the way: a file of the new name where the old list has
// none stays beside the moved files.
TEST_F(ListFilesTest, AFileOfTheNewNameWhereTheOldListHasNoneIsNotInTheWay) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "NEW.KY3"}) put(name);
  rename_list(files_, "OLD", "NEW");
  EXPECT_TRUE(exists("NEW.QSB"));
  EXPECT_TRUE(exists("NEW.DAT"));
  EXPECT_EQ(file_bytes("NEW.KY3")[0], 'N');
}

TEST_F(ListFilesTest, DeleteRemovesEveryFileThereIsAndSkipsTheOthers) {
  for (const char* name : {"OLD.QSB", "OLD.KY3", "OLDER.DAT"}) put(name);
  delete_list(files_, "OLD");
  EXPECT_FALSE(exists("OLD.QSB"));
  EXPECT_FALSE(exists("OLD.KY3"));
  EXPECT_TRUE(exists("OLDER.DAT")) << "another list's file";
}

// Only a missing file is skipped: any other failure of a rename or delete reaches the error trap, and
// the files after it are not touched.
TEST_F(ListFilesTest, ARenameOrDeleteThatFailsIsRaised) {
  const struct {
    const char* what;
    FaultyFileSystem::Call call;
  } kCases[] = {
      {"rename", FaultyFileSystem::Call::kRename},
      {"delete", FaultyFileSystem::Call::kRemove},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"OLD.QSB", "OLD.DAT"}) put(name);
    files_.fail({.call = c.call, .fault = FaultyFileSystem::Fault::kDeviceError, .file = "OLD.QSB"});
    if (c.call == FaultyFileSystem::Call::kRename) {
      EXPECT_RAISES(rename_list(files_, "OLD", "NEW"), error_number::kDeviceIo);
    } else {
      EXPECT_RAISES(delete_list(files_, "OLD"), error_number::kDeviceIo);
    }
    EXPECT_TRUE(exists("OLD.QSB"));
    EXPECT_TRUE(exists("OLD.DAT"));
    delete_list(files_, "OLD");
  }
}

// The same list files, written through the change journal over the failing file system, as the system
// writes them.
class JournaledListFilesTest : public ListFilesTest {
 protected:
  JournaledListFilesTest() : journaled_keyed_access_(journaled_) {
    int16_t status = 0;
    const int16_t count = 10;
    journaled_keyed_access_.InitKeyedAccess(status, count);
  }
  // None when the disk was full and the creation undone.
  std::optional<DataHeader> create_journaled() {
    const std::vector<PlannedIndex> indexes = {{20, 16}, {7, 8}};
    return create_list_files(journaled_, journaled_keyed_access_, "LIST", two_item_definition(), 5, indexes);
  }
  // Every file of LIST and its journal: its bytes, or none when it is not there. The list's kept journal
  // with no change open in it holds nothing of the list, and counts as none.
  std::map<std::string, std::optional<std::vector<uint8_t>>> list_files() const {
    std::map<std::string, std::optional<std::vector<uint8_t>>> files;
    for (const char* name : kNames) {
      files[name] = std::filesystem::exists(host_path(name)) ? std::optional(file_bytes(name)) : std::nullopt;
    }
    if (files["LIST.JNL"] && journal_is_idle(*files["LIST.JNL"])) files["LIST.JNL"].reset();
    return files;
  }
  // How the next run comes to the name LIST after a death: it opens a file of it (Select File, Update
  // File), looks whether one is there (the file-exists test), or settles its journal (a new list made
  // there, a rename to it).
  enum class NextRun { kOpens, kLooks, kSettles };
  static constexpr NextRun kNextRuns[] = {NextRun::kOpens, NextRun::kLooks, NextRun::kSettles};
  static const char* what(NextRun how) {
    return how == NextRun::kOpens ? "opened" : how == NextRun::kLooks ? "looked for" : "settled";
  }
  void next_run(NextRun how) {
    JournaledFileSystem next(files_);
    switch (how) {
      case NextRun::kOpens:
        try {
          next.open_bytes("LIST.KY1", OpenMode::kRead);
        } catch (const RaisedError& error) {
          EXPECT_EQ(error.number(), error_number::kFileNotFound);
        }
        break;
      case NextRun::kLooks:
        next.exists("LIST.QSB");
        break;
      case NextRun::kSettles:
        settle_list_journal(next, "LIST");
        break;
    }
  }
  void next_run_opens() { next_run(NextRun::kOpens); }
  // The files of LIST once the next run has come to it as `how` says. Looking for a file finishes only
  // a deletion: it leaves the files of the list as they are or none, and any other journal to the open
  // that follows.
  std::map<std::string, std::optional<std::vector<uint8_t>>> next_run_finds(NextRun how) {
    const auto before = list_files();
    next_run(how);
    if (how == NextRun::kLooks) {
      auto files = list_files();
      const bool none =
          std::all_of(files.begin(), files.end(), [](const auto& file) { return !file.second; });
      files["LIST.JNL"] = before.at("LIST.JNL");
      EXPECT_TRUE(none || files == before);
      next_run(NextRun::kOpens);
    }
    return list_files();
  }
  static std::set<std::filesystem::path> every_file_of(const std::vector<std::string>& names,
                                                       const FaultyFileSystem& files) {
    std::set<std::filesystem::path> paths;
    for (const std::string& name : names) paths.insert(files.host_file(name));
    return paths;
  }
  static constexpr const char* kNames[] = {"LIST.QSB", "LIST.DAT", "LIST.KY1",
                                           "LIST.KY2", "LIST.KY3", "LIST.JNL"};
  // Renames OLD to NEW with a death after every step of it: the next open of NEW finds the list under
  // one name.
  void rename_dies_anywhere();

  JournaledFileSystem journaled_{files_};
  BTreeKeyedAccess journaled_keyed_access_;
};

// Whichever way the next run comes to the name, a creation cut short after any call leaves none of its
// files (no stray index or data file without its library file) or the whole list.
TEST_F(JournaledListFilesTest, ADeathAfterAnyStepOfTheCreationLeavesNoFileOrTheWholeList) {
  const auto before = list_files();
  files_.start_journal();
  create_journaled();
  const auto after = list_files();
  ASSERT_FALSE(after.at("LIST.JNL").has_value()) << "committed";
  const int steps = files_.journal_steps();
  const auto every_file = every_file_of({std::begin(kNames), std::end(kNames)}, files_);
  for (const NextRun how : kNextRuns) {
    for (int k = 0; k <= steps + 1; ++k) {
      for (const bool cache_lost : {false, true}) {
        SCOPED_TRACE(std::string(what(how)) + " after step " + std::to_string(k) +
                     (cache_lost ? ", cache lost" : ""));
        files_.restore_after_step(k, cache_lost ? every_file : std::set<std::filesystem::path>{});
        const auto now = next_run_finds(how);
        EXPECT_TRUE(now == before || now == after);
        // The last step removes the journal; with the cache lost, that lasts once the directory flush
        // after it (no step) is made.
        if (k > steps || (k == steps && !cache_lost)) {
          EXPECT_TRUE(now == after);
        }
      }
    }
  }
}

// A deletion is all or nothing: after a death at any call of it, the next run, however it comes to the
// name, finds the whole list or none of its files (not even the journal), the cache kept or lost.
TEST_F(JournaledListFilesTest, ADeathAfterAnyStepOfADeletionLeavesTheWholeListOrNone) {
  create_journaled();
  const auto before = list_files();
  ASSERT_TRUE(before.at("LIST.KY2").has_value());
  files_.start_journal();
  delete_list(journaled_, "LIST");
  const auto none = list_files();
  for (const auto& [name, bytes] : none) ASSERT_FALSE(bytes.has_value()) << name;
  const int steps = files_.journal_steps();
  ASSERT_GE(steps, 6) << "the journal made and written, then four files and the journal removed";
  const auto every_file = every_file_of({std::begin(kNames), std::end(kNames)}, files_);
  for (const NextRun how : kNextRuns) {
    for (int k = 0; k <= steps + 1; ++k) {
      for (const bool cache_lost : {false, true}) {
        SCOPED_TRACE(std::string(what(how)) + " after step " + std::to_string(k) +
                     (cache_lost ? ", cache lost" : ""));
        files_.restore_after_step(k, cache_lost ? every_file : std::set<std::filesystem::path>{});
        const bool begun = !std::filesystem::exists(host_path("LIST.QSB"));
        const auto now = next_run_finds(how);
        EXPECT_TRUE(now == none || (now == before && !begun)) << "past its first removal it is finished";
        if (k >= steps) {
          EXPECT_TRUE(now == none);
        }
      }
    }
  }
}

// A list without its kept journal on a drive with no unit free is deleted all the same: its last index
// lends its room to the deletion's journal. After a death at any call of it the next run finds none of
// the list's files, or the list as it was, at worst without that index (which a rebuild writes anew from
// the records), never a list without its library file's data.
TEST_F(JournaledListFilesTest, ADeletionOnAFullDriveWithoutAKeptJournalNeedsNoByte) {
  create_journaled();
  std::filesystem::remove(host_path("LIST.JNL"));
  const auto before = list_files();
  ASSERT_TRUE(before.at("LIST.KY2").has_value());
  auto without_index = before;
  without_index["LIST.KY2"].reset();
  files_.limit_room(512, FaultyFileSystem::units_used(dir_, 512));
  files_.start_journal();
  delete_list(journaled_, "LIST");
  const auto none = list_files();
  for (const auto& [name, bytes] : none) ASSERT_FALSE(bytes.has_value()) << name;
  const int steps = files_.journal_steps();
  for (const NextRun how : kNextRuns) {
    for (int k = 0; k <= steps + 1; ++k) {
      SCOPED_TRACE(std::string(what(how)) + " after step " + std::to_string(k));
      files_.restore_after_step(k);
      const auto now = next_run_finds(how);
      EXPECT_TRUE(now == none || now == before || now == without_index);
      if (k >= steps) {
        EXPECT_TRUE(now == none);
      }
    }
  }
}

// A full disk, a device error, a short write or a failed flush or removal at any call of a deletion: the
// error is raised, and the next open of the list finds it whole (the journal not yet flushed whole) or
// none of its files (the deletion begun).
TEST_F(JournaledListFilesTest, AFailedCallAnywhereInADeletionLeavesTheWholeListOrNone) {
  using Call = FaultyFileSystem::Call;
  using Fault = FaultyFileSystem::Fault;
  const struct {
    const char* what;
    Call call;
    Fault fault;
    bool begun;  // whether the failure comes after the point of no return
  } kFaults[] = {
      {"disk full", Call::kWrite, Fault::kDiskFull, false},
      {"device error", Call::kWrite, Fault::kDeviceError, false},
      {"short write", Call::kWrite, Fault::kShortWrite, false},
      {"flush fails", Call::kFlush, Fault::kDeviceError, false},
      {"removal fails", Call::kRemove, Fault::kDeviceError, true},
      {"an open fails", Call::kOpen, Fault::kDiskFull, false},
  };
  for (const auto& c : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n));
      ASSERT_LT(n, 50);
      delete_list(fs_, "LIST");
      create_journaled();
      const auto before = list_files();
      const int failed = files_.failures();
      files_.fail({.call = c.call, .nth = n, .fault = c.fault});
      bool raised = false;
      try {
        delete_list(journaled_, "LIST");
      } catch (const RaisedError& error) {
        raised = true;
        EXPECT_EQ(error.number(),
                  c.fault == Fault::kDeviceError ? error_number::kDeviceIo : error_number::kDiskFull);
      }
      const bool fired = files_.failures() != failed;
      EXPECT_EQ(raised, fired);
      files_.disarm();  // past the deletion's calls
      next_run_opens();
      const auto now = list_files();
      if (fired && !c.begun) {
        EXPECT_EQ(now, before);
      } else {
        for (const auto& [name, bytes] : now) EXPECT_FALSE(bytes.has_value()) << name;
      }
      if (!fired) break;
    }
  }
}

// A list made where files of the name lie without a library file (left by a list cut short, or a list
// of more indexes): none of them stays beside the new list, made with a journal or without one.
TEST_F(JournaledListFilesTest, ANewListKeepsNoOlderFileOfItsName) {
  for (const bool through_journal : {false, true}) {
    SCOPED_TRACE(through_journal ? "through the journal" : "without it");
    for (const char* name : {"LIST.DAT", "LIST.KY1", "LIST.KY3"}) put(name);
    if (through_journal) {
      create_journaled();
    } else {
      create(5);
    }
    EXPECT_FALSE(exists("LIST.KY3"));
    EXPECT_EQ(exists("LIST.JNL"), through_journal) << "the new list's kept journal, made only through one";
    if (through_journal) EXPECT_TRUE(journal_is_idle(file_bytes("LIST.JNL")));
    EXPECT_EQ(file_bytes("LIST.DAT").size(), 7u * 30) << "the new data file";
    EXPECT_NE(file_bytes("LIST.KY1")[0], 'L') << "the new index file";
    delete_list(fs_, "LIST");
  }
}

// A full disk, a device error or a short write at any call of the creation: the error is raised and
// none of the new files is left, not even the journal.
TEST_F(JournaledListFilesTest, AFailedCallAnywhereInTheCreationLeavesNoFile) {
  using Call = FaultyFileSystem::Call;
  using Fault = FaultyFileSystem::Fault;
  const struct {
    const char* what;
    Call call;
    Fault fault;
    bool disk_full;  // the creation gives none instead of raising
  } kFaults[] = {
      {"disk full", Call::kWrite, Fault::kDiskFull, true},
      {"device error", Call::kWrite, Fault::kDeviceError, false},
      {"short write", Call::kWrite, Fault::kShortWrite, true},
      {"growing fails", Call::kReserve, Fault::kDiskFull, true},
      {"flush fails", Call::kFlush, Fault::kDeviceError, false},
  };
  for (const auto& c : kFaults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n));
      ASSERT_LT(n, 500);
      const int failed = files_.failures();
      files_.fail({.call = c.call, .nth = n, .fault = c.fault});
      bool raised = false;
      bool made = false;
      try {
        made = create_journaled().has_value();
      } catch (const RaisedError&) {
        raised = true;
      }
      if (files_.failures() == failed) {
        EXPECT_FALSE(raised);
        EXPECT_TRUE(made);
        files_.disarm();  // past the failure still armed: the next kind's run must meet only its own
        delete_list(fs_, "LIST");
        break;
      }
      EXPECT_FALSE(made);
      EXPECT_EQ(raised, !c.disk_full);
      for (const auto& [name, bytes] : list_files()) EXPECT_FALSE(bytes.has_value()) << name;
      delete_list(journaled_, "LIST");
    }
  }
}

// A journal left under a name by a change that never committed, made here by copying it aside before
// the change ends.
std::vector<uint8_t> left_journal(JournaledFileSystem& journaled, const std::string& base,
                                  const std::filesystem::path& journal_file) {
  journaled.begin_change(list_journal_name(base));
  std::unique_ptr<ByteFile> index =
      journaled.open_bytes(list_file_name(base, index_file_kind(3)), OpenMode::kUpdate);
  index->write_at(0, std::vector<uint8_t>{'X', 'X'});
  index->reserve(index->size() + 1);  // the file grown: the journal goes to the disk first
  std::vector<uint8_t> journal = read_file_bytes(journal_file);
  journaled.abandon_change();
  return journal;
}

// Creating a list where a stray journal lies: the journal is removed first, so no later open rolls it
// over the new files (even when the creation writes without a journal), nor puts back a file of the
// list it came from.
TEST_F(JournaledListFilesTest, AStrayJournalUnderTheNewNameIsNeverRolledOverTheNewList) {
  put("LIST.KY3");
  const std::vector<uint8_t> stray = left_journal(journaled_, "LIST", host_path("LIST.JNL"));
  std::filesystem::remove(host_path("LIST.KY3"));
  for (const bool through_journal : {false, true}) {
    SCOPED_TRACE(through_journal ? "through the journal" : "without it");
    set_file_bytes("LIST.JNL", stray);
    if (through_journal) {
      create_journaled();
    } else {
      create(5);
    }
    const auto made = list_files();
    EXPECT_FALSE(made.at("LIST.JNL").has_value());
    next_run_opens();
    EXPECT_EQ(list_files(), made);
    EXPECT_FALSE(exists("LIST.KY3")) << "the stray journal put back a file of the list that was";
    delete_list(files_, "LIST");
  }
}

// A rename undoes the uncommitted change of the old list first (its journal names the old files), and
// removes one lying under the new name, so no journal is left to roll over the moved files.
TEST_F(JournaledListFilesTest, ARenameRollsBackTheJournalsOfBothNames) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY3"}) put(name);
  const std::vector<uint8_t> old_journal = left_journal(journaled_, "OLD", host_path("OLD.JNL"));
  set_file_bytes("OLD.JNL", old_journal);
  patch_file("OLD.KY3", 0, {'X', 'X'});  // the change the journal undoes
  put("NEW.KY3");
  const std::vector<uint8_t> new_journal = left_journal(journaled_, "NEW", host_path("NEW.JNL"));
  std::filesystem::remove(host_path("NEW.KY3"));
  set_file_bytes("NEW.JNL", new_journal);
  rename_list(journaled_, "OLD", "NEW");
  EXPECT_FALSE(exists("OLD.JNL"));
  EXPECT_FALSE(exists("NEW.JNL"));
  EXPECT_EQ(file_bytes("NEW.KY3"), (std::vector<uint8_t>{'O', 'L', 'D', '.', 'K', 'Y', '3'}));
  EXPECT_FALSE(exists("OLD.KY3"));
}

// A rename is one change under the new name's journal, the library file moved first: a death after any
// write of it leaves, once the next open of the new name rolls it back, every file under the old name or
// every file under the new one.
// The list with its kept journal or without one (a list made before lists kept it). A death part way
// may leave the kept journal under the new name with the list back under the old: it then counts as
// none (settling the new name removes it, and the list makes it again at its next change).
TEST_F(JournaledListFilesTest, ADeathAfterAnyWriteOfARenameLeavesTheListUnderOneName) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "with its kept journal" : "without a kept journal");
    for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "OLD.KY3"}) put(name);
    for (const char* name : {"OLD.KY2", "OLD.JNL", "NEW.QSB", "NEW.DAT", "NEW.KY1", "NEW.KY3", "NEW.JNL"}) {
      std::filesystem::remove(host_path(name));
    }
    if (kept) journaled_.keep_journal("OLD.JNL", 4096);
    rename_dies_anywhere();
  }
}

// On a drive that has filled up since the list was made, a rename writes its journal in the room the
// list keeps: the kept journal goes to the new name first.
TEST_F(JournaledListFilesTest, ARenameOnAFullDriveWritesItsJournalInTheRoomTheListKeeps) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1"}) put(name);
  journaled_.keep_journal("OLD.JNL", 4096);
  files_.limit_room(512, FaultyFileSystem::units_used(dir_, 512));
  rename_list(journaled_, "OLD", "NEW");
  for (const char* name : {"NEW.QSB", "NEW.DAT", "NEW.KY1"}) EXPECT_TRUE(exists(name)) << name;
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "OLD.JNL"}) EXPECT_FALSE(exists(name)) << name;
  ASSERT_TRUE(exists("NEW.JNL"));
  EXPECT_TRUE(journal_is_idle(file_bytes("NEW.JNL")));
  EXPECT_EQ(file_bytes("NEW.JNL").size(), 4096u);
}

void JournaledListFilesTest::rename_dies_anywhere() {
  const char* const kBoth[] = {"OLD.QSB", "OLD.DAT", "OLD.KY1", "OLD.KY2", "OLD.KY3", "OLD.JNL",
                               "NEW.QSB", "NEW.DAT", "NEW.KY1", "NEW.KY2", "NEW.KY3", "NEW.JNL"};
  auto both_lists = [&] {
    std::map<std::string, std::optional<std::vector<uint8_t>>> files;
    for (const char* name : kBoth) files[name] = list_file_bytes(host_path(name));
    return files;
  };
  const auto before = both_lists();
  files_.start_journal();
  rename_list(journaled_, "OLD", "NEW");
  const auto after = both_lists();
  ASSERT_TRUE(after.at("NEW.KY3").has_value());
  ASSERT_FALSE(after.at("NEW.JNL").has_value());
  ASSERT_GE(files_.journal_writes(), 4) << "one journal entry before each file moved";
  const int steps = files_.journal_steps();
  for (int k = 0; k <= steps + 1; ++k) {
    SCOPED_TRACE("after step " + std::to_string(k));
    files_.restore_after_step(k);
    JournaledFileSystem(files_).roll_back("NEW.JNL");  // as the next open of a file of NEW does
    const auto now = both_lists();
    EXPECT_TRUE(now == before || now == after);
    if (k >= steps) {
      EXPECT_EQ(now, after);
    }
  }
}

TEST_F(JournaledListFilesTest, ADeleteRemovesTheJournalAndLeavesNothingToPutBack) {
  for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY3"}) put(name);
  set_file_bytes("OLD.JNL", left_journal(journaled_, "OLD", host_path("OLD.JNL")));
  for (FileSystem* fs : std::initializer_list<FileSystem*>{&files_, &journaled_}) {
    delete_list(*fs, "OLD");
    for (const char* name : {"OLD.QSB", "OLD.DAT", "OLD.KY1", "OLD.KY3", "OLD.JNL"}) {
      EXPECT_FALSE(exists(name)) << name;
    }
    for (const char* name : {"OLD.QSB", "OLD.KY3"}) put(name);
    set_file_bytes("OLD.JNL", left_journal(journaled_, "OLD", host_path("OLD.JNL")));
  }
}

}  // namespace
}  // namespace rd
