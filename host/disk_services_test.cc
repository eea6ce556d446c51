#include "host/disk_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testing/fake_disk_services.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// C is a temporary directory, B a directory that is not there, E a plain file, W a directory without
// write permission.
class DiskServicesTest : public testing::Test {
 protected:
  DiskServicesTest() : drives_(temp_.path()), disk_(drives_) {
    drives_.map('B', temp_.path() / "gone");
    std::ofstream(temp_.path() / "file") << "x";
    drives_.map('E', temp_.path() / "file");
    std::filesystem::create_directory(temp_.path() / "locked");
    ::chmod((temp_.path() / "locked").c_str(), 0555);
    drives_.map('W', temp_.path() / "locked");
  }

  int16_t check_drive(int16_t code, int16_t function = 140) {
    int16_t result = 0;
    int16_t unused1 = 0;
    int16_t unused2 = 0;
    disk_.CheckDrive(function, code, result, unused1, unused2);
    EXPECT_EQ(unused1, 0);
    EXPECT_EQ(unused2, 0);
    return result;
  }

  TemporaryDirectory temp_;
  DriveMap drives_;
  HostDiskServices disk_;
};

TEST_F(DiskServicesTest, CurrentDriveIsC) {
  const struct {
    std::string preset;
    std::string expected;
  } kCases[] = {
      {" ", "C"},      // As the drive and name check presets it.
      {"", "C"},       // Made one character long.
      {"XYZ", "CYZ"},  // Only character 1 is written.
  };
  for (const auto& c : kCases) {
    std::string drive = c.preset;
    disk_.GetCurrentDrive(drive);
    EXPECT_EQ(drive, c.expected);
  }
}

TEST_F(DiskServicesTest, CheckDriveResults) {
  const struct {
    int16_t code;
    int16_t function;
    int16_t result;
  } kCases[] = {
      {'C', 140, 0},    // Mapped, there, writable.
      {'c', 140, 0},    // Either case.
      {'B', 140, 1},    // Mapped, directory not there: not ready.
      {'E', 140, 1},    // Mapped to a plain file: not ready.
      {'Q', 140, 4},    // Not mapped: not in system.
      {'z', 140, 4},    // Not mapped, lower case.
      {'1', 140, 255},  // Not a letter.
      {'[', 140, 255},  // Just past Z.
      {'@', 140, 255},  // Just before A.
      {'`', 140, 255},  // Just before a.
      {0, 140, 255},    // No character.
      {-1, 140, 255},   // Not a character code.
      {'C', 139, 255},  // Not the check function.
      {'C', 0, 255},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.code << " function " << c.function);
    EXPECT_EQ(check_drive(c.code, c.function), c.result);
  }
}

TEST_F(DiskServicesTest, CheckDriveTellsADirectoryThatCannotBeWritten) {
  if (::access((temp_.path() / "locked").c_str(), W_OK) == 0) {
    GTEST_SKIP() << "running as the superuser, who may write in a read-only directory";
  }
  EXPECT_EQ(check_drive('W'), 2);
}

TEST_F(DiskServicesTest, FreeSpaceOfAMappedDrive) {
  int16_t status = -1;
  int16_t free_units = -1;
  int16_t unit_size = -1;
  disk_.GetDiskFreeSpace(status, free_units, unit_size, 2);  // C
  EXPECT_EQ(status, 0);
  EXPECT_GT(unit_size, 0);
  EXPECT_GE(free_units, 0);
}

TEST_F(DiskServicesTest, FreeSpaceOfNoDriveIsStatus15) {
  for (int16_t drive_number : {1 /* B, not there */, 4 /* E, a file */, 3 /* D, not mapped */, -1, 26}) {
    SCOPED_TRACE(drive_number);
    int16_t status = 0;
    int16_t free_units = 7;
    int16_t unit_size = 9;
    disk_.GetDiskFreeSpace(status, free_units, unit_size, drive_number);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(free_units, 7);
    EXPECT_EQ(unit_size, 9);
  }
}

TEST(FreeSpaceInUnitsTest, FitsSixteenBitCallers) {
  const struct {
    uint64_t block_size;
    uint64_t free_blocks;
    int16_t free_units;
    int16_t unit_size;
  } kCases[] = {
      {4096, 100, 100, 4096},               // Fits as it is.
      {4096, 32767, 32767, 4096},           // The largest count.
      {4096, 32768, 32767, 4096},           // One more: clamped, unit kept.
      {512, UINT64_MAX, 32767, 512},        // Far more.
      {0, 10, 10, 0},                       // No block size.
      {65536, 10, 40, 16384},               // Large blocks told as smaller units, same bytes.
      {32768, 1, 2, 16384},                 // Just past 16 bits.
      {1 << 20, 20000, 32767, 16384},       // Split, then clamped.
      {1 << 20, UINT64_MAX, 32767, 16384},  // Split without overflow.
      {40001, 3, 3, 32767},                 // Odd and too large: the unit told short.
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.block_size << " x " << c.free_blocks);
    const FreeSpaceUnits space = free_space_in_units(c.block_size, c.free_blocks);
    EXPECT_EQ(space.free_units, c.free_units);
    EXPECT_EQ(space.unit_size, c.unit_size);
  }
}

TEST_F(DiskServicesTest, FakeAnswersWhatTheTestSets) {
  FakeDiskServices fake(drives_);
  EXPECT_EQ(fake.last_checked_drive(), ' ');
  fake.set_free_space('b', 1200, 512);
  fake.set_check_result('C', 2);
  int16_t status = -1, free_units = 0, unit_size = 0, unused = 0, result = -1;

  fake.GetDiskFreeSpace(status, free_units, unit_size, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(free_units, 1200);
  EXPECT_EQ(unit_size, 512);
  fake.GetDiskFreeSpace(status, free_units, unit_size, 3);  // D, not set: the host's answer.
  EXPECT_EQ(status, 15);
  fake.set_free_space_status(15);
  fake.GetDiskFreeSpace(status, free_units, unit_size, 1);
  EXPECT_EQ(status, 15);
  fake.forget_free_space_status();
  fake.GetDiskFreeSpace(status, free_units, unit_size, 1);
  EXPECT_EQ(status, 0);

  fake.CheckDrive(140, 'c', result, unused, unused);
  EXPECT_EQ(result, 2);
  fake.CheckDrive(140, 'B', result, unused, unused);  // Not set: the host's answer.
  EXPECT_EQ(result, 1);
  fake.CheckDrive(140, 'Q', result, unused, unused);
  EXPECT_EQ(result, 4);

  EXPECT_EQ(fake.last_checked_drive(), 'Q');
  std::string drive = " ";
  fake.GetCurrentDrive(drive);
  EXPECT_EQ(drive, "C");
  EXPECT_EQ(fake.checked_drives(), (std::vector<int16_t>{'c', 'B', 'Q'}));
  EXPECT_EQ(fake.free_space_drives(), (std::vector<int16_t>{1, 3, 1, 1}));
}

}  // namespace
}  // namespace rd
