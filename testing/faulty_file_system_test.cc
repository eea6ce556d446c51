/*
 * Runs the fake over the host's files in a temporary directory and compares what calls raise with
 * what the disk then holds. The first tests arm a failure, make the call, and check the error
 * number, the bytes left and the counts. The journal tests make a run of writes, flushes, renames
 * and removals, then compare the rebuilt files with a table of expected states, one for each cut.
 * The order of calls within a test matters, since a failure is armed against the count of that
 * moment and the journal numbers writes as they come.
 */
#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;
using Bytes = std::vector<uint8_t>;

// Takes the characters alone, with no closing NUL, so lengths match the records written.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The number a call raises, or 0 when it raises none.
template <typename Call>
int error_of(Call call) {
  // Only a RaisedError becomes a number; another exception goes on and fails the test.
  try {
    call();
  } catch (const RaisedError& error) {
    return error.number();
  }
  return 0;
}

// The fake over the host's file system in a temporary directory, which is drive C.
class FaultyFileSystemTest : public testing::Test {
 protected:
  FaultyFileSystemTest() : drives_(temp_.path()), host_(drives_), files_(host_) {}

  std::filesystem::path path(const char* name) const { return temp_.path() / name; }
  std::string host_bytes(const char* name) const { return read_file_text(path(name)); }

  // The order is needed: each later member is built on the one before it, and destruction runs in
  // reverse, so the directory outlasts what uses it.
  TemporaryDirectory temp_;
  DriveMap drives_;
  // Called directly where a test wants the real answer without the fake counting the call.
  HostFileSystem host_;
  FaultyFileSystem files_;
};

TEST_F(FaultyFileSystemTest, WithoutFailuresEverythingReachesTheRealFiles) {
  auto records = files_.open_records("list.dat", 4);
  records->write(2, bytes_of("BBBB"));
  // The text file is a temporary, gone at the end of the statement and so before the rename.
  files_.open_text_output("NAME.DOC")->write_line("SMITH");
  files_.rename("NAME.DOC", "OTHER.DOC");
  // Record 2 of length 4 begins at byte 4, so record 1, never written, reads as four zero bytes.
  // The length 8 is given because the first NUL would otherwise end the string.
  EXPECT_EQ(host_bytes("LIST.DAT"), std::string("\0\0\0\0BBBB", 8));
  EXPECT_EQ(host_bytes("OTHER.DOC"), "SMITH\r\n");
  EXPECT_TRUE(files_.exists("OTHER.DOC"));
  EXPECT_FALSE(files_.exists("NAME.DOC"));
  EXPECT_EQ(files_.failures(), 0);
}

TEST_F(FaultyFileSystemTest, AFailedWriteRaisesItsNumberAndLeavesWhatTheHostTook) {
  struct WriteCase {
    const char* what;
    Fault fault;
    int16_t number;
    std::string left;  // the file after the failed write of "NEW!" over "old."
  };
  // In the short write half of 4 is 2, so NE lands and d. stays. The last row expects the number
  // of a full disk although the fake turns to EIO after its hundredth 0, so it passes only if the
  // write loop gives up sooner by itself.
  const WriteCase kCases[] = {
      {"disk full", Fault::kDiskFull, error_number::kDiskFull, "old."},
      {"device error", Fault::kDeviceError, error_number::kDeviceIo, "old."},
      {"short write: half, then the disk is full", Fault::kShortWrite, error_number::kDiskFull, "NEd."},
      {"nothing taken is a full disk, not a wait", Fault::kNothingWritten, error_number::kDiskFull, "old."},
  };
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = files_.open_records("CASE.DAT", 4);
    // Overwrites all 4 bytes, so each case starts alike whatever the last one left. The failure is
    // armed after it, which makes the write of NEW! the next call.
    file->write(1, bytes_of("old."));
    files_.fail({.call = Call::kWrite, .fault = c.fault});
    EXPECT_EQ(error_of([&] { file->write(1, bytes_of("NEW!")); }), c.number);
    EXPECT_EQ(host_bytes("CASE.DAT"), c.left);
    file->write(1, bytes_of("next"));  // the failure was for one call
    EXPECT_EQ(host_bytes("CASE.DAT"), "next");
  }
  // One for each case: the host calls repeated inside one write are not counted apart.
  EXPECT_EQ(files_.failures(), 4);
}

TEST_F(FaultyFileSystemTest, TheNthCallIsCountedFromWhenTheFailureIsSet) {
  auto file = files_.open_records("LIST.DAT", 1);
  file->write(1, bytes_of("a"));  // before the failure is set: not counted towards it
  // One write is counted already, so this fires at count 4: b is 2, c is 3, d is 4, and e at 5
  // goes through.
  files_.fail({.call = Call::kWrite, .nth = 3, .fault = Fault::kDeviceError});
  EXPECT_EQ(error_of([&] { file->write(1, bytes_of("b")); }), 0);
  EXPECT_EQ(error_of([&] { file->write(2, bytes_of("c")); }), 0);
  EXPECT_EQ(error_of([&] { file->write(3, bytes_of("d")); }), error_number::kDeviceIo);
  EXPECT_EQ(error_of([&] { file->write(3, bytes_of("e")); }), 0);
  EXPECT_EQ(host_bytes("LIST.DAT"), "bce");
}

TEST_F(FaultyFileSystemTest, AFailureForOneFileCountsOnlyThatFile) {
  auto data = files_.open_records("LIST.DAT", 1);
  auto index = files_.open_bytes("LIST.KY1", OpenMode::kCreate);
  // The index file's own writes are 1 and 2 on its count but 2 and 4 in the total. Counted over
  // all files, nth 2 would have hit its first write instead.
  files_.fail({.call = Call::kWrite, .nth = 2, .file = "list.ky1"});
  data->write(1, bytes_of("a"));
  index->write_at(0, bytes_of("1"));
  data->write(2, bytes_of("b"));
  EXPECT_EQ(error_of([&] { index->write_at(1, bytes_of("2")); }), error_number::kDiskFull);
  // The failed write is in the file's count and in the total as well.
  EXPECT_EQ(files_.calls(Call::kWrite, "LIST.KY1"), 2);
  EXPECT_EQ(files_.calls(Call::kWrite, "LIST.DAT"), 2);
  EXPECT_EQ(files_.calls(Call::kWrite), 4);
  EXPECT_EQ(files_.calls(Call::kWrite, "NONE.DAT"), 0);
}

TEST_F(FaultyFileSystemTest, APersistingFailureFailsEveryCallAfterIt) {
  auto file = files_.open_records("FULL.DAT", 1);
  // Fires at count 2 and holds from there, so one armed failure stops records 2, 3 and 4.
  files_.fail({.call = Call::kWrite, .nth = 2, .persists = true});
  EXPECT_EQ(error_of([&] { file->write(1, bytes_of("a")); }), 0);
  for (int64_t record = 2; record <= 4; ++record) {
    EXPECT_EQ(error_of([&] { file->write(record, bytes_of("b")); }), error_number::kDiskFull);
  }
  EXPECT_EQ(host_bytes("FULL.DAT"), "a");
}

TEST_F(FaultyFileSystemTest, EveryKindOfCallCanFail) {
  // Made straight on the host. The one file serves every row, which works because a failed call
  // leaves it in place under its name.
  std::ofstream(path("THERE.DAT"), std::ios::binary) << "there";
  struct CallCase {
    const char* what;
    Call call;
    std::function<void()> make;
  };
  // Where a row must open a file first, that open is another kind of call and does not use up the
  // failure. Writes and directory flushes have tests of their own.
  const CallCase kCases[] = {
      {"open", Call::kOpen, [&] { files_.open_records("THERE.DAT", 1); }},
      {"open a new file", Call::kOpen, [&] { files_.open_text_output("NEW.DOC"); }},
      {"open by host path", Call::kOpen, [&] { files_.open_host_file(path("THERE.DAT")); }},
      {"read", Call::kRead, [&] { files_.open_text_input("THERE.DAT")->read_line(); }},
      {"reserve", Call::kReserve, [&] { files_.open_bytes("THERE.DAT", OpenMode::kUpdate)->reserve(1000); }},
      {"rename", Call::kRename, [&] { files_.rename("THERE.DAT", "MOVED.DAT"); }},
      {"remove", Call::kRemove, [&] { files_.remove("THERE.DAT"); }},
      {"lock", Call::kLock, [&] { files_.lock("THERE"); }},
      {"flush", Call::kFlush, [&] { files_.open_bytes("THERE.DAT", OpenMode::kUpdate)->flush(); }},
  };
  for (const CallCase& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const Fault fault : {Fault::kDiskFull, Fault::kDeviceError}) {
      // Armed afresh for each pass, with nth 1 for the next call of that kind. The failures spent
      // in earlier passes stay silent, the count being past them.
      files_.fail({.call = c.call, .fault = fault});
      EXPECT_EQ(error_of(c.make),
                fault == Fault::kDiskFull ? error_number::kDiskFull : error_number::kDeviceIo);
      EXPECT_EQ(host_bytes("THERE.DAT"), "there");  // the failed call changed nothing
      EXPECT_FALSE(std::filesystem::exists(path("NEW.DOC")));
      EXPECT_FALSE(std::filesystem::exists(path("MOVED.DAT")));
    }
  }
}

TEST_F(FaultyFileSystemTest, ALockIsTheRealOneOrRefusedAsIfHeldElsewhere) {
  // Counts calls on LIST alone, though its name is given in small letters: the first gets the real
  // lock and the second is refused, whatever is asked for OTHER in between.
  files_.fail({.call = Call::kLock, .nth = 2, .fault = Fault::kLockHeld, .file = "list"});
  std::unique_ptr<FileLock> first = files_.lock("LIST");  // the first call on LIST: the real lock
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host_.lock("LIST"), nullptr) << "the real lock is held";
  first.reset();
  EXPECT_NE(files_.lock("OTHER"), nullptr) << "a call on another name is not counted for LIST";
  EXPECT_EQ(files_.lock("LIST"), nullptr) << "the second call on LIST is refused";
  EXPECT_NE(host_.lock("LIST"), nullptr) << "without taking the real lock";
  EXPECT_EQ(files_.failures(), 1);
  EXPECT_EQ(files_.calls(Call::kLock, "LIST"), 2);
  // LIST twice and OTHER once; the locks asked of host_ go past the fake and are not in the count.
  EXPECT_EQ(files_.calls(Call::kLock), 3);
}

TEST_F(FaultyFileSystemTest, TheJournalRebuildsTheFilesAsAfterEachWrite) {
  std::ofstream(path("OLD.DOC"), std::ios::binary) << "before";
  files_.start_journal();
  auto records = files_.open_records("LIST.DAT", 2);
  records->write(1, bytes_of("aa"));                       // write 1
  records->write(2, bytes_of("bb"));                       // write 2
  // Falls between writes 2 and 3, so a cut by writes first shows it at 3.
  files_.remove("OLD.DOC");                                // not a write
  files_.open_text_output("NEW.DOC")->write_line("line");  // write 3
  records->write(1, bytes_of("cc"));                       // write 4
  ASSERT_EQ(files_.journal_writes(), 4);

  using Files = FaultyFileSystem::Files;
  const auto list = path("LIST.DAT"), old_doc = path("OLD.DOC"), new_doc = path("NEW.DOC");
  // Entry k is the state after write k. Each row names all three files, NEW.DOC even before it is
  // made, because a rebuild starts from the original state of every file the whole journal
  // touched, a missing one included.
  const Files kAfter[] = {
      {{list, std::nullopt}, {old_doc, bytes_of("before")}, {new_doc, std::nullopt}},  // as it began
      {{list, bytes_of("aa")}, {old_doc, bytes_of("before")}, {new_doc, std::nullopt}},
      {{list, bytes_of("aabb")}, {old_doc, bytes_of("before")}, {new_doc, std::nullopt}},
      {{list, bytes_of("aabb")}, {old_doc, std::nullopt}, {new_doc, bytes_of("line\r\n")}},
      {{list, bytes_of("ccbb")}, {old_doc, std::nullopt}, {new_doc, bytes_of("line\r\n")}},
  };
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE("after write " + std::to_string(k));
    EXPECT_EQ(files_.files_after_write(k), kAfter[k]);
  }

  // Closed first, as the restore writes the files on the host directly and not through this one.
  records.reset();
  // Has to undo what came after write 2: take cc back out of LIST.DAT, bring OLD.DOC back and
  // delete NEW.DOC.
  files_.restore_after_write(2);
  EXPECT_EQ(host_bytes("LIST.DAT"), "aabb");
  EXPECT_EQ(host_bytes("OLD.DOC"), "before");
  EXPECT_FALSE(std::filesystem::exists(new_doc));
  files_.restore_after_write(0);  // what the journal holds stays for another rebuild
  EXPECT_FALSE(std::filesystem::exists(list));
}

// Cut after each call that changes a file, not only after writes: a removal is a step of its own, and
// a rename one step, the file under one name or the other and never under none.
TEST_F(FaultyFileSystemTest, TheJournalRebuildsTheFilesAsAfterEachStep) {
  std::ofstream(path("A.DOC"), std::ios::binary) << "a";
  std::ofstream(path("B.DOC"), std::ios::binary) << "b";
  files_.start_journal();
  files_.open_bytes("A.DOC", OpenMode::kUpdate)->write_at(0, bytes_of("A"));  // step 1
  files_.open_bytes("A.DOC", OpenMode::kUpdate)->flush();                     // no step
  files_.remove("B.DOC");                                                     // step 2
  // Makes two journal entries, A.DOC gone and C.DOC there, but one step.
  files_.rename("A.DOC", "C.DOC");                                            // step 3
  files_.open_bytes("D.DOC", OpenMode::kCreate);                              // step 4
  ASSERT_EQ(files_.journal_steps(), 4);
  ASSERT_EQ(files_.journal_writes(), 1);

  using Files = FaultyFileSystem::Files;
  const auto a = path("A.DOC"), b = path("B.DOC"), c = path("C.DOC"), d = path("D.DOC");
  // A.DOC goes and C.DOC comes in the same row, with no row between that lacks both. The empty
  // Bytes of D.DOC mean a file of no length, which is not the same as a missing one.
  const Files kAfter[] = {
      {{a, bytes_of("a")}, {b, bytes_of("b")}, {c, std::nullopt}, {d, std::nullopt}},  // as it began
      {{a, bytes_of("A")}, {b, bytes_of("b")}, {c, std::nullopt}, {d, std::nullopt}},
      {{a, bytes_of("A")}, {b, std::nullopt}, {c, std::nullopt}, {d, std::nullopt}},
      {{a, std::nullopt}, {b, std::nullopt}, {c, bytes_of("A")}, {d, std::nullopt}},
      {{a, std::nullopt}, {b, std::nullopt}, {c, bytes_of("A")}, {d, Bytes{}}},
  };
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE("after step " + std::to_string(k));
    EXPECT_EQ(files_.files_after_step(k), kAfter[k]);
  }
  EXPECT_EQ(files_.files_after_write(1), kAfter[1]) << "a cut after a write stops before the next step";
  // Their cache lost, A keeps its flushed write, and the removal and the rename, their directory never
  // flushed, are not on the disk: B and A are there as before, C is not.
  EXPECT_EQ(files_.files_after_step(3, {a, b, c}),
            (Files{{a, bytes_of("A")}, {b, bytes_of("b")}, {c, std::nullopt}, {d, std::nullopt}}));

  // The disk stands after step 4, so this writes A.DOC again and removes C.DOC, while B.DOC,
  // removed in step 2 itself, stays gone.
  files_.restore_after_step(2);
  EXPECT_EQ(host_bytes("A.DOC"), "A");
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_FALSE(std::filesystem::exists(c));
}

TEST_F(FaultyFileSystemTest, APowerCutLosesTheUnflushedWritesOfTheFilesNamed) {
  std::ofstream(path("A.DAT"), std::ios::binary) << "a0";
  std::ofstream(path("B.DAT"), std::ios::binary) << "b0";
  files_.start_journal();
  auto a = files_.open_bytes("A.DAT", OpenMode::kUpdate);
  auto b = files_.open_bytes("B.DAT", OpenMode::kUpdate);
  a->write_at(0, bytes_of("a1"));  // write 1
  // Fixes a1 as what a power cut leaves of A.DAT, since the later a2 is never flushed.
  a->flush();
  b->write_at(0, bytes_of("b1"));      // write 2
  a->write_at(0, bytes_of("a2"));      // write 3
  files_.open_text_output("NEW.DOC");  // created: its name on the disk once its directory is flushed
  b->write_at(0, bytes_of("b2"));      // write 4
  // Comes after write 4, the last cut in the table, so b0 is what stands wherever B.DAT is lost.
  b->flush();
  EXPECT_EQ(files_.calls(Call::kFlush), 2);
  EXPECT_EQ(files_.calls(Call::kFlush, "A.DAT"), 1);

  using Files = FaultyFileSystem::Files;
  const auto pa = path("A.DAT"), pb = path("B.DAT"), doc = path("NEW.DOC");
  struct Case {
    int k;
    std::set<std::filesystem::path> lost;
    Files files;
  };
  // The four rows for write 3 are one cut with different caches lost, so each file must fall back
  // without touching the other. NEW.DOC is missing there even with nothing lost, being made after
  // write 3. In the last row it is not among the lost, so it is there, empty.
  const Case kCases[] = {
      {3, {}, {{pa, bytes_of("a2")}, {pb, bytes_of("b1")}, {doc, std::nullopt}}},
      {3, {pa}, {{pa, bytes_of("a1")}, {pb, bytes_of("b1")}, {doc, std::nullopt}}},
      {3, {pb}, {{pa, bytes_of("a2")}, {pb, bytes_of("b0")}, {doc, std::nullopt}}},
      {3, {pa, pb}, {{pa, bytes_of("a1")}, {pb, bytes_of("b0")}, {doc, std::nullopt}}},
      // Just after write 4 its flush has not come yet; NEW.DOC, its directory never flushed, is not
      // there when its cache is lost.
      {4, {pa, pb, doc}, {{pa, bytes_of("a1")}, {pb, bytes_of("b0")}, {doc, std::nullopt}}},
      {4, {pa, pb}, {{pa, bytes_of("a1")}, {pb, bytes_of("b0")}, {doc, Bytes{}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("after write " + std::to_string(c.k) + ", " + std::to_string(c.lost.size()) + " lost");
    EXPECT_EQ(files_.files_after_write(c.k, c.lost), c.files);
  }
  a.reset();
  b.reset();
  // Takes A.DAT from a2 back to its flushed a1, and B.DAT from b2 to b1, its bytes at write 3,
  // because only A.DAT is lost.
  files_.restore_after_write(3, {pa});
  EXPECT_EQ(host_bytes("A.DAT"), "a1");
  EXPECT_EQ(host_bytes("B.DAT"), "b1");
}

// For a file whose cache is lost, a creation, a rename or a removal is on the disk only once its
// directory is flushed after it, with what the file's own flushes put there.
TEST_F(FaultyFileSystemTest, APowerCutLosesTheNamesMadeOrRemovedSinceTheDirectoryWasFlushed) {
  std::ofstream(path("OLD.JNL"), std::ios::binary) << "j0";
  std::ofstream(path("A.DAT"), std::ios::binary) << "a0";
  files_.start_journal();
  auto a = files_.open_bytes("A.DAT", OpenMode::kUpdate);
  // When its cache is lost, the new file first waits as an empty one; the flush after write 1
  // changes what waits to n1.
  auto made = files_.open_bytes("NEW.JNL", OpenMode::kCreate);
  made->write_at(0, bytes_of("n1"));  // write 1
  made->flush();
  a->write_at(0, bytes_of("a1"));  // write 2
  // Makes NEW.JNL lasting with n1. It does nothing for the unflushed a1 of A.DAT, which is why a0
  // stands in the rows for writes 3 and 4.
  files_.flush_directory("NEW.JNL");
  files_.remove("OLD.JNL");
  // No flush of this file follows, so n2, n3 and n4 never show once its cache is lost.
  made->write_at(0, bytes_of("n2"));  // write 3
  files_.rename("A.DAT", "B.DAT");
  made->write_at(0, bytes_of("n3"));  // write 4
  // A.DAT no longer exists under this name, which serves only to find the directory. The flush
  // makes the removal and the rename lasting together.
  files_.flush_directory("A.DAT");
  made->write_at(0, bytes_of("n4"));  // write 5
  EXPECT_EQ(files_.calls(Call::kFlushDirectory), 2);
  // Both flushes are of the same directory, but each is counted on the file it was asked for.
  EXPECT_EQ(files_.calls(Call::kFlushDirectory, "NEW.JNL"), 1);

  using Files = FaultyFileSystem::Files;
  const auto pa = path("A.DAT"), pb = path("B.DAT"), made_file = path("NEW.JNL"), old = path("OLD.JNL");
  // All caches are lost, so in the table flushes alone decide what has reached the disk.
  const std::set<std::filesystem::path> all = {pa, pb, made_file, old};
  struct Case {
    const char* what;
    int k;
    Files files;
  };
  // Each row takes in what came before its write and nothing after it: the first directory flush
  // counts from write 2, the rename from write 4 and the second directory flush from write 5.
  const Case kCases[] = {
      {"made, written and flushed, its directory not yet",
       1,
       {{pa, bytes_of("a0")}, {pb, std::nullopt}, {made_file, std::nullopt}, {old, bytes_of("j0")}}},
      {"the directory flushed: the name is there with the flushed bytes",
       3,
       {{pa, bytes_of("a0")}, {pb, std::nullopt}, {made_file, bytes_of("n1")}, {old, bytes_of("j0")}}},
      {"removed and renamed since: both undone",
       4,
       {{pa, bytes_of("a0")}, {pb, std::nullopt}, {made_file, bytes_of("n1")}, {old, bytes_of("j0")}}},
      {"the directory flushed again: the removal and the rename are lasting",
       5,
       {{pa, std::nullopt}, {pb, bytes_of("a1")}, {made_file, bytes_of("n1")}, {old, std::nullopt}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(files_.files_after_write(c.k, all), c.files);
  }
  // With nothing lost, every name is on the disk at once.
  EXPECT_EQ(
      files_.files_after_write(1),
      (Files{{pa, bytes_of("a0")}, {pb, std::nullopt}, {made_file, bytes_of("n1")}, {old, bytes_of("j0")}}));
}

TEST_F(FaultyFileSystemTest, AFailedDirectoryFlushRaisesAsAFailedFlush) {
  files_.fail({.call = Call::kFlushDirectory, .fault = Fault::kDeviceError});
  EXPECT_EQ(error_of([&] { files_.flush_directory("LIST.JNL"); }), error_number::kDeviceIo);
  // Tied to one file, so the flush asked for LIST.JNL goes through although both names lie in the
  // same directory.
  files_.fail({.call = Call::kFlushDirectory, .fault = Fault::kDiskFull, .file = "OTHER.JNL"});
  files_.flush_directory("LIST.JNL");
  EXPECT_EQ(error_of([&] { files_.flush_directory("OTHER.JNL"); }), error_number::kDiskFull);
  EXPECT_EQ(files_.failures(), 2);
}

TEST_F(FaultyFileSystemTest, TheJournalHoldsWhatAFailedWriteLeft) {
  auto file = files_.open_records("CUT.DAT", 4);
  // Written before the journal starts, so 1111 is the original that write 0 gives back, and the
  // failed write below is number 1.
  file->write(1, bytes_of("1111"));
  files_.start_journal();
  files_.fail({.call = Call::kWrite, .fault = Fault::kShortWrite});
  EXPECT_EQ(error_of([&] { file->write(1, bytes_of("2222")); }), error_number::kDiskFull);
  // The two host calls of the short write, one landing 2 bytes and one failing, make a single
  // entry: half of 2222 over 1111 is 2211. It is in the journal although the call raised.
  ASSERT_EQ(files_.journal().size(), 1u);
  EXPECT_EQ(files_.journal()[0].write, 1);
  EXPECT_EQ(files_.journal()[0].bytes, bytes_of("2211"));
  EXPECT_EQ(files_.files_after_write(0).at(path("CUT.DAT")), bytes_of("1111"));
}

}  // namespace
}  // namespace rd
