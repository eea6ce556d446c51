#include "storage/list_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/raised_error.h"
#include "index/btree_keyed_access.h"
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
  DataHeader create(int reserved) {
    const std::vector<PlannedIndex> indexes = {{20, 16}, {7, 8}};
    return create_list_files(files_, keyed_access_, "LIST", two_item_definition(), reserved, indexes,
                             [this](int kind) { kinds_.push_back(kind); });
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
  EXPECT_EQ(kinds_,
            (std::vector<int>{index_file_kind(1), index_file_kind(2), kDataFileKind, kLibraryFileKind}));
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
  EXPECT_EQ(kinds_, (std::vector<int>{index_file_kind(1), index_file_kind(2)}));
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

}  // namespace
}  // namespace rd
