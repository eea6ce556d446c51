#include "host/drive_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/raised_error.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

class DriveMapTest : public testing::Test {
 protected:
  DriveMapTest() : drives_(temp_.path() / "c") { drives_.map('B', temp_.path() / "b"); }

  TemporaryDirectory temp_;
  DriveMap drives_;
};

struct ResolveCase {
  const char* dos_name;
  const char* drive;  // folder under the temporary directory
  const char* host_name;
};

TEST_F(DriveMapTest, ResolvesNamesInCapitalsOnTheirDrive) {
  const ResolveCase kCases[] = {
      {"MEMBERS.QSB", "c", "MEMBERS.QSB"},
      {"members.qsb", "c", "MEMBERS.QSB"},  // Lower case reaches the host in capitals.
      {"MeMbErS.qSb", "c", "MEMBERS.QSB"},  // Mixed case too.
      {"C:LIST.DAT", "c", "LIST.DAT"},      // The current drive named.
      {"b:list.dat", "b", "LIST.DAT"},      // Drive letter in lower case.
      {"B:X", "b", "X"},                    // One character after the colon.
      {"A", "c", "A"},                      // One character, no drive.
      {"...", "c", "..."},                  // Only "." and ".." are directory names.
      {"QSSI.$$$", "c", "QSSI.$$$"},        // The sort work files.
      {"\x9a"
       "ber",
       "c",
       "\xc3\x9c"
       "BER"},  // Code page 437 capital U umlaut, as UTF-8.
      {"\x81"
       "ber",
       "c",
       "\xc3\xbc"
       "BER"},  // Only a to z change case: small u umlaut stays.
  };
  for (const ResolveCase& c : kCases) {
    SCOPED_TRACE(c.dos_name);
    EXPECT_EQ(drives_.resolve(c.dos_name), temp_.path() / c.drive / c.host_name);
  }
}

TEST_F(DriveMapTest, RefusesNamesThatCouldLeaveTheDrive) {
  const char* kBadNames[] = {
      "",             // Empty.
      ".",            // The drive's own directory.
      "..",           // Its parent.
      "C:",           // A drive alone.
      "b:",           // A drive alone, lower case.
      "C:.",          // The directory behind a drive.
      "C:..",         // Traversal behind a drive.
      "../X",         // Traversal.
      "A/B",          // A path.
      "/etc/passwd",  // An absolute path.
      "A\\B",         // A DOS path.
      "B:\\X",        // A DOS path from the root of a drive.
      "\t",           // A control character.
      "A\nB",         // A line feed inside.
      "A\x7f",        // DEL.
      "1:X",          // Not a drive letter.
      "::X",          // Not a drive letter.
  };
  for (const char* name : kBadNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    try {
      drives_.resolve(name);
      ADD_FAILURE() << "accepted";
    } catch (const RaisedError& error) {
      EXPECT_EQ(error.number(), error_number::kBadFileName);
    }
  }
  std::string with_nul("A\0B", 3);
  EXPECT_THROW(drives_.resolve(with_nul), RaisedError);
}

TEST_F(DriveMapTest, ErrorsSayWhatIsWrong) {
  try {
    drives_.resolve("A/B");
    FAIL();
  } catch (const RaisedError& error) {
    EXPECT_STREQ(error.what(), "error 64: bad file name \"A/B\"");
  }
  try {
    drives_.resolve("q:x");
    FAIL();
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kDriveNotMapped);
    EXPECT_STREQ(error.what(), "error 68: drive not mapped: Q: (set ROSTER_DRIVE_Q)");
  }
}

TEST_F(DriveMapTest, DirectoryOfALetter) {
  EXPECT_EQ(drives_.directory('C'), temp_.path() / "c");
  EXPECT_EQ(drives_.directory('b'), temp_.path() / "b");
  EXPECT_EQ(drives_.directory('D'), std::nullopt);
  EXPECT_EQ(drives_.directory('1'), std::nullopt);
  EXPECT_EQ(drives_.directory('\0'), std::nullopt);
}

TEST(DriveMapEnvironmentTest, MapsTheOtherLettersFromTheEnvironment) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv((std::string("ROSTER_DRIVE_") + letter).c_str());
  setenv("ROSTER_DRIVE_A", "/floppy/a", 1);
  setenv("ROSTER_DRIVE_Z", "/z", 1);
  setenv("ROSTER_DRIVE_C", "/elsewhere", 1);  // Ignored: C is where the system was started.
  setenv("ROSTER_DRIVE_D", "", 1);            // Empty: not mapped.
  DriveMap drives = DriveMap::from_environment("/start");
  unsetenv("ROSTER_DRIVE_A");
  unsetenv("ROSTER_DRIVE_Z");
  unsetenv("ROSTER_DRIVE_C");
  unsetenv("ROSTER_DRIVE_D");

  EXPECT_EQ(drives.directory('a'), std::filesystem::path("/floppy/a"));
  EXPECT_EQ(drives.directory('Z'), std::filesystem::path("/z"));
  EXPECT_EQ(drives.directory('C'), std::filesystem::path("/start"));
  EXPECT_EQ(drives.directory('D'), std::nullopt);
  EXPECT_EQ(drives.directory('B'), std::nullopt);
  EXPECT_EQ(drives.resolve("a:x"), std::filesystem::path("/floppy/a/X"));
}

}  // namespace
}  // namespace rd
