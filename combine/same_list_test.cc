#include "combine/same_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Drive C and drive B each a directory of their own; drive D the directory of C again, and drive E a
// link to it.
class SameListTest : public ::testing::Test {
 protected:
  SameListTest() : drives(c.path()) {
    drives.map('B', b.path());
    drives.map('D', c.path());
    std::filesystem::create_directory_symlink(c.path(), links.path() / "c");
    drives.map('E', links.path() / "c");
  }
  TemporaryDirectory c, b, links;
  DriveMap drives;
};

TEST_F(SameListTest, OneListWhateverTheNamesLookLike) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case kCases[] = {
      {"MEMBERS", "MEMBERS", true},    // equal names
      {"C:MEMBERS", "MEMBERS", true},  // with and without the current drive
      {"members", "MEMBERS", true},    // the file system keeps names in capitals
      {"c:members", "MEMBERS", true},
      {"D:MEMBERS", "MEMBERS", true},    // another letter for the same directory
      {"E:MEMBERS", "C:MEMBERS", true},  // a link to it
      {"B:MEMBERS", "MEMBERS", false},   // another drive's directory
      {"OTHERS", "MEMBERS", false},
      {"Q:MEMBERS", "MEMBERS", false},  // a drive not mapped: compared as typed
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.a) + " and " + k.b);
    EXPECT_EQ(same_list(drives, k.a, k.b), k.same);
    EXPECT_EQ(same_list(drives, k.b, k.a), k.same);
  }
}

}  // namespace
}  // namespace rd
