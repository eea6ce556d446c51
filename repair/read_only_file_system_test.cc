/*
 * Puts the wrapper over the fixture's own file system. Calls go through files_, while the results
 * are looked up past it, through fs_ and file_bytes(), so a change that got through would show.
 */
#include "repair/read_only_file_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/temp_drive_test_util.h"

namespace rd {
namespace {

class ReadOnlyFileSystemTest : public TempDriveTest {
 protected:
  void SetUp() override { set_file_bytes("LIST.DAT", {1, 2, 3, 4}); }

  ReadOnlyFileSystem files_{fs_};
};

// Whatever mode an existing file is opened in, it reads as it is and cannot be written or grown.
TEST_F(ReadOnlyFileSystemTest, ExistingFilesAreReadOnly) {
  // kReplace is left out because it is refused even for an existing file; the next test covers
  // that.
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate, OpenMode::kCreate}) {
    std::unique_ptr<ByteFile> file = files_.open_bytes("LIST.DAT", mode);
    EXPECT_EQ(file->size(), 4u);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(file->read_at(0, bytes), 4u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    const std::vector<uint8_t> other = {9};
    EXPECT_RAISES(file->write_at(0, other), error_number::kPermissionDenied);
    EXPECT_RAISES(file->reserve(100), error_number::kPermissionDenied);
  }
  // Compared after the loop, so it covers the refused calls of all three modes.
  EXPECT_EQ(file_bytes("LIST.DAT"), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(ReadOnlyFileSystemTest, NothingIsCreatedEmptiedRenamedOrDeleted) {
  EXPECT_RAISES(files_.open_bytes("NEW.DAT", OpenMode::kCreate), error_number::kPermissionDenied);
  EXPECT_RAISES(files_.open_bytes("LIST.DAT", OpenMode::kReplace), error_number::kPermissionDenied);
  // The wrapper does not refuse kUpdate itself: it opens the name for reading, and the real file
  // system's own error comes through.
  EXPECT_RAISES(files_.open_bytes("NEW.DAT", OpenMode::kUpdate), error_number::kFileNotFound);
  EXPECT_RAISES(files_.rename("LIST.DAT", "OTHER.DAT"), error_number::kPermissionDenied);
  EXPECT_RAISES(files_.remove("LIST.DAT"), error_number::kPermissionDenied);
  EXPECT_FALSE(fs_.exists("NEW.DAT"));
  EXPECT_FALSE(fs_.exists("OTHER.DAT"));
  EXPECT_EQ(file_bytes("LIST.DAT"), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace rd
