#include "combine/same_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/host_file_system.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// Drive C and drive B each a directory of their own; drive D the directory of C again, and drive E a
// link to it. On C: MEMBERS, LINKED (each of its files a hard link to the same file of MEMBERS), COPY (the
// same bytes in files of its own), HALF (its own library file, MEMBERS' data file) and OTHERS; on B, a
// MEMBERS of its own.
class SameListTest : public ::testing::Test {
 protected:
  SameListTest() : drives(c.path()), files(drives) {
    drives.map('B', b.path());
    drives.map('D', c.path());
    std::filesystem::create_directory_symlink(c.path(), links.path() / "c");
    drives.map('E', links.path() / "c");
    for (const char* extension : {".QSB", ".DAT", ".KY1"}) {
      for (const char* list : {"MEMBERS", "COPY", "OTHERS"})
        std::ofstream(c.path() / (list + std::string(extension))) << "bytes";
      std::ofstream(b.path() / ("MEMBERS" + std::string(extension))) << "bytes";
      std::filesystem::create_hard_link(c.path() / ("MEMBERS" + std::string(extension)),
                                        c.path() / ("LINKED" + std::string(extension)));
    }
    std::ofstream(c.path() / "HALF.QSB") << "bytes";
    std::filesystem::create_hard_link(c.path() / "MEMBERS.DAT", c.path() / "HALF.DAT");
  }
  TemporaryDirectory c, b, links;
  DriveMap drives;
  HostFileSystem files;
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
      {"LINKED", "MEMBERS", true},       // hard links to the same files
      {"HALF", "MEMBERS", true},         // one file shared: the data file
      {"COPY", "MEMBERS", false},        // the same bytes in other files
      {"B:MEMBERS", "MEMBERS", false},   // another drive's directory
      {"OTHERS", "MEMBERS", false},
      {"NONE", "NOTHING", false},       // no files at all
      {"Q:MEMBERS", "MEMBERS", false},  // a drive not mapped
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.a) + " and " + k.b);
    EXPECT_EQ(same_list(files, k.a, k.b), k.same);
    EXPECT_EQ(same_list(files, k.b, k.a), k.same);
  }
}

}  // namespace
}  // namespace rd
