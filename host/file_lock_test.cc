// The advisory locks of HostFileSystem: one holder of a name at a time, whether the other holder is a
// handle of this process or another process; given back when the handle goes or the process dies; and
// the lock file they are made of never seen by a DOS name nor left behind by a holder that let go.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "testing/locking_child.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// Drive C is a temporary directory, drive B a directory of its own, drive D a directory that is gone.
class FileLockTest : public testing::Test {
 protected:
  FileLockTest() : drives_(temp_.path()), files_(drives_) {
    std::filesystem::create_directory(temp_.path() / "b");
    drives_.map('B', temp_.path() / "b");
    drives_.map('D', temp_.path() / "gone");
  }

  // Every name in drive C's directory (drive B's directory among them).
  std::set<std::string> host_names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem files_;
};

TEST_F(FileLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  std::unique_ptr<FileLock> first = files_.lock("LIST");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files_.lock("LIST"), nullptr) << "a second handle of the same process is refused too";
  first.reset();
  EXPECT_NE(files_.lock("LIST"), nullptr);
}

// A holder names itself in its lock, so that a process refused the lock can tell who has it; the name of
// a holder that let go is gone with its lock file.
TEST_F(FileLockTest, TheHolderIsNamedWhileItHoldsTheLock) {
  EXPECT_EQ(files_.lock_holder("LIST"), "");
  HostFileSystem import_files(drives_);
  import_files.set_lock_holder("rdtool import");
  {
    LockingChild import(import_files, "LIST");
    ASSERT_TRUE(import.holds());
    EXPECT_EQ(files_.lock("LIST"), nullptr);
    EXPECT_EQ(files_.lock_holder("LIST"), "rdtool import");
  }
  EXPECT_EQ(files_.lock_holder("LIST"), "");
  std::unique_ptr<FileLock> held = files_.lock("LIST");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(files_.lock_holder("list"), "") << "a holder that names none";
  EXPECT_EQ(std::filesystem::file_size(temp_.path() / ".LIST.lock"), 0u) << "its lock file takes no room";
  // A holder's name is shown safely, whatever wrote the lock file.
  HostFileSystem odd_files(drives_);
  odd_files.set_lock_holder("\x1B[2J");
  std::unique_ptr<FileLock> odd = odd_files.lock("OTHER");
  EXPECT_EQ(files_.lock_holder("OTHER"), "\\x1B[2J");
}

TEST_F(FileLockTest, NamesThatReachTheSameFileShareOneLock) {
  std::unique_ptr<FileLock> held = files_.lock("LIST");
  ASSERT_NE(held, nullptr);
  // The drive map gives these the one host name LIST in drive C's directory.
  for (const char* same : {"list", "C:LIST", "c:List"}) EXPECT_EQ(files_.lock(same), nullptr) << same;
  // Each of these is a name of its own.
  for (const char* other : {"LIST2", "LIS", "LIST.QSB", "B:LIST"})
    EXPECT_NE(files_.lock(other), nullptr) << other;
}

TEST_F(FileLockTest, TheLockFileIsNoDosFileAndGoesWithTheLock) {
  const std::set<std::string> before = host_names();
  {
    std::unique_ptr<FileLock> held = files_.lock("LIST");
    ASSERT_NE(held, nullptr);
    std::set<std::string> during = host_names();
    for (const std::string& name : before) during.erase(name);
    EXPECT_EQ(during, std::set<std::string>{".LIST.lock"});
    // No DOS name reaches it: the drive map gives every name in capitals, and a point cannot begin one.
    EXPECT_FALSE(files_.exists("LIST"));
    EXPECT_FALSE(files_.exists(".LIST.lock"));
  }
  EXPECT_EQ(host_names(), before) << "letting go deletes the lock file";
}

TEST_F(FileLockTest, ANameNeedNotBeAFileAndAFileIsNotTouched) {
  std::ofstream(temp_.path() / "LIST.QSB") << "library";
  { std::unique_ptr<FileLock> held = files_.lock("LIST.QSB"); }
  std::ifstream in(temp_.path() / "LIST.QSB");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "library");
}

TEST_F(FileLockTest, AnotherProcessHoldingTheLockRefusesIt) {
  LockingChild other(files_, "LIST");
  ASSERT_TRUE(other.holds());
  EXPECT_EQ(files_.lock("LIST"), nullptr);
  EXPECT_NE(files_.lock("OTHER"), nullptr);
  ASSERT_TRUE(other.let_go());
  EXPECT_NE(files_.lock("LIST"), nullptr);
}

TEST_F(FileLockTest, AProcessKilledWhileHoldingTheLockGivesItBack) {
  LockingChild other(files_, "LIST");
  ASSERT_TRUE(other.holds());
  ASSERT_TRUE(other.kill());
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / ".LIST.lock")) << "a killed holder deletes nothing";
  std::unique_ptr<FileLock> taken = files_.lock("LIST");
  EXPECT_NE(taken, nullptr) << "the host gave back what the dead process held";
  taken.reset();
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / ".LIST.lock")) << "the next holder tidies it away";
}

TEST_F(FileLockTest, TheChildIsRefusedWhileThisProcessHoldsTheLock) {
  std::unique_ptr<FileLock> held = files_.lock("LIST");
  ASSERT_NE(held, nullptr);
  LockingChild other(files_, "LIST");
  EXPECT_FALSE(other.holds());
}

TEST_F(FileLockTest, ALockFileDeletedUnderAHolderIsNotShared) {
  // Someone deletes the lock file while it is held (a tidy-up of the directory, say): the next taker
  // makes a new file and gets a lock of its own, as nothing can tell the two apart any more. When the
  // first holder then lets go it leaves the new file alone, so the second holder's lock still holds.
  std::unique_ptr<FileLock> first = files_.lock("LIST");
  ASSERT_NE(first, nullptr);
  std::filesystem::remove(temp_.path() / ".LIST.lock");
  std::unique_ptr<FileLock> second = files_.lock("LIST");
  ASSERT_NE(second, nullptr);
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / ".LIST.lock"));
  LockingChild other(files_, "LIST");
  EXPECT_FALSE(other.holds());
}

TEST_F(FileLockTest, ADriveWhoseDirectoryHasGoneIsError76) {
  try {
    files_.lock("D:LIST");
    ADD_FAILURE() << "no error";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kPathNotFound);
  }
}

TEST_F(FileLockTest, ADirectoryWhereNoLockFileCanBeMadeIsError70) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any directory";
  ::chmod((temp_.path() / "b").c_str(), 0555);
  try {
    files_.lock("B:LIST");
    ADD_FAILURE() << "no error";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kPermissionDenied);
  }
  ::chmod((temp_.path() / "b").c_str(), 0755);
}

}  // namespace
}  // namespace rd
