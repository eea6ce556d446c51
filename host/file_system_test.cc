/*
 * Exercises HostFileSystem on real files: a test acts through a DOS name and then looks at the
 * host directory directly, or puts bytes there and reads them back through the file system.
 * Failures are compared by error number, or by the whole message where the wording matters. gtest
 * builds a new fixture for each test, so files and drive mappings do not carry over. ROSTER_SYNC
 * belongs to the whole process instead, so the test that sets it clears it at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/file_io.h"
#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// Drive C is a temporary directory; drive B is mapped to a directory that is not there.
class FileSystemTest : public testing::Test {
 protected:
  // B is mapped after files_ is built and still takes effect, because files_ resolves names
  // through this same drives_ at the time of a call. Nothing creates "gone", which is what makes
  // opening a name on B fail with 76 rather than 53.
  FileSystemTest() : drives_(temp_.path()), files_(drives_) { drives_.map('B', temp_.path() / "gone"); }

  // Goes past the drive map, so the name must be spelled as it is on the host: a file made as
  // "list.dat" is found here as LIST.DAT.
  std::string host_bytes(const char* host_name) const { return read_file_text(temp_.path() / host_name); }
  void put_host_bytes(const char* host_name, std::string_view bytes) const {
    std::ofstream(temp_.path() / host_name, std::ios::binary) << bytes;
  }
  bool host_has(const char* host_name) const { return std::filesystem::exists(temp_.path() / host_name); }

  static std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

  // Declaration order matters: drives_ is built from the path of temp_ and files_ from drives_,
  // and they are destroyed in reverse.
  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem files_;
};

// The number a call raises, or 0 when it raises none.
template <typename Call>
int error_of(Call call) {
  // Only RaisedError becomes a number; an exception of another type passes through and fails the
  // test.
  try {
    call();
  } catch (const RaisedError& error) {
    return error.number();
  }
  return 0;
}

// What a call raises, in words, or nothing when it raises none.
template <typename Call>
std::string message_of(Call call) {
  try {
    call();
  } catch (const RaisedError& error) {
    return error.what();
  }
  return "";
}

TEST_F(FileSystemTest, RecordsAreWrittenInPlaceAndExtendTheFile) {
  auto file = files_.open_records("list.dat", 4);
  EXPECT_EQ(file->record_count(), 0);
  EXPECT_TRUE(host_has("LIST.DAT"));
  file->write(1, bytes_of("AAAA"));
  file->write(3, bytes_of("CCCC"));  // Past the end: record 2 becomes a gap of zero bytes.
  EXPECT_EQ(file->record_count(), 3);
  // Record 3 starts at byte (3 - 1) * 4 = 8, so bytes 4 to 7 are the gap. The length 12 is given
  // because a string made from the literal alone would end at its first zero byte.
  EXPECT_EQ(host_bytes("LIST.DAT"), std::string("AAAA\0\0\0\0CCCC", 12));
  file->write(1, bytes_of("aaaa"));
  EXPECT_EQ(host_bytes("LIST.DAT"), std::string("aaaa\0\0\0\0CCCC", 12));

  std::vector<uint8_t> out(4, 'x');
  EXPECT_TRUE(file->read(3, out));
  EXPECT_EQ(out, bytes_of("CCCC"));
  // A gap inside the file is a whole record, so read gives true; the same zero bytes past the end
  // give false below.
  EXPECT_TRUE(file->read(2, out));
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0));
  // Refilled so that the zero bytes expected next can come only from the read of record 4, not
  // from that of record 2.
  out.assign(4, 'x');
  EXPECT_FALSE(file->read(4, out));  // Past the end.
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0));
}

// Both handles are open before the write, so the reader sees it only if the writer holds nothing
// back and the count is taken from the file as it is now: 6 bytes, 2 records of 3.
TEST_F(FileSystemTest, AnotherHandleSeesEveryWriteAtOnce) {
  auto writer = files_.open_records("LIST.DAT", 3);
  auto reader = files_.open_records("list.dat", 3);  // The same file in other case.
  writer->write(2, bytes_of("XYZ"));
  std::vector<uint8_t> out(3);
  EXPECT_TRUE(reader->read(2, out));
  EXPECT_EQ(out, bytes_of("XYZ"));
  EXPECT_EQ(reader->record_count(), 2);
}

TEST_F(FileSystemTest, AShortLastRecordReadsZeroPadded) {
  put_host_bytes("SHORT.DAT", "0123456789");
  auto file = files_.open_records("SHORT.DAT", 4);
  // 10 bytes hold 10 / 4 = 2 whole records; the third starts at byte 8 and has only '8' and '9' in
  // the file.
  EXPECT_EQ(file->record_count(), 2);
  std::vector<uint8_t> out(4, 'x');
  EXPECT_FALSE(file->read(3, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'8', '9', 0, 0}));
  EXPECT_EQ(host_bytes("SHORT.DAT"), "0123456789");  // Opening and reading change nothing.
}

TEST_F(FileSystemTest, RecordNumbersOutsideTheFileAreRefused) {
  auto file = files_.open_records("LIST.DAT", 100);
  std::vector<uint8_t> out(100);
  // The last number sits on the edge of overflow: INT64_MAX / 100 + 1 is 92233720368547759, whose
  // record would start at 9223372036854775800, which still fits in an int64_t, but end at
  // 9223372036854775900, which does not. A check of the start alone would let it through.
  for (int64_t record : {int64_t{0}, int64_t{-1}, INT64_MAX, INT64_MAX / 100 + 1}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(error_of([&] { file->read(record, out); }), error_number::kBadRecordNumber);
    EXPECT_EQ(error_of([&] { file->write(record, out); }), error_number::kBadRecordNumber);
  }
  EXPECT_EQ(host_bytes("LIST.DAT"), "");
}

TEST_F(FileSystemTest, OpeningFailuresHaveTheirNumbers) {
  std::filesystem::create_directory(temp_.path() / "SUB");
  // With the parent directory missing, the host's ENOENT becomes 76; RD.HLP without a drive letter
  // gets 53 below, because its directory is there.
  EXPECT_EQ(error_of([&] { files_.open_records("B:LIST.DAT", 4); }), error_number::kPathNotFound);
  EXPECT_EQ(error_of([&] { files_.open_text_output("B:NAME.DOC"); }), error_number::kPathNotFound);
  EXPECT_EQ(error_of([&] { files_.open_text_input("B:RD.HLP"); }), error_number::kPathNotFound);
  EXPECT_EQ(error_of([&] { files_.open_text_input("RD.HLP"); }), error_number::kFileNotFound);
  EXPECT_EQ(error_of([&] { files_.open_records("sub", 4); }), error_number::kPathAccess);
  EXPECT_EQ(error_of([&] { files_.open_text_input("SUB"); }), error_number::kPathAccess);
  EXPECT_EQ(error_of([&] { files_.open_records("A/B", 4); }), error_number::kBadFileName);
  EXPECT_EQ(error_of([&] { files_.open_records("Q:LIST.DAT", 4); }), error_number::kDriveNotMapped);
}

TEST_F(FileSystemTest, TextLinesAreWrittenWithCrLfAtOnce) {
  put_host_bytes("NAME.DOC", "old contents that must go");
  auto out = files_.open_text_output("name.doc");
  EXPECT_EQ(host_bytes("NAME.DOC"), "");
  out->write_line("SMITH, JOHN");
  EXPECT_EQ(host_bytes("NAME.DOC"), "SMITH, JOHN\r\n");  // In the file before the handle closes.
  out->write_line("");
  // The byte 0x81 must come through unconverted. The escape ends there only because L is not a hex
  // digit; a letter from A to F in its place would be taken into it.
  out->write_line("M\x81LLER");
  EXPECT_EQ(host_bytes("NAME.DOC"), "SMITH, JOHN\r\n\r\nM\x81LLER\r\n");
  out.reset();

  auto in = files_.open_text_input("NAME.DOC");
  EXPECT_EQ(in->read_line(), "SMITH, JOHN");
  EXPECT_EQ(in->read_line(), "");
  EXPECT_FALSE(in->at_end());
  EXPECT_EQ(in->read_line(), "M\x81LLER");
  EXPECT_TRUE(in->at_end());
  EXPECT_EQ(in->read_line(), std::nullopt);
}

struct TextCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(FileSystemTest, TextInputLineEndings) {
  const std::string long_line(5000, 'x');  // Longer than one read of the file.
  // 4095 bytes and the CR make 4096, which leaves the LF to the next read. The number has to
  // follow the reader's read size, or this case no longer splits the pair.
  std::string cr_at_boundary(4095, 'y');   // CR the last byte of the first read, LF the first of the next.
  const TextCase kCases[] = {
      {"", {}},                                 // Empty file: no line.
      {"\r\n", {""}},                           // One empty line.
      {"A\r\nB\r\n", {"A", "B"}},               // CR LF endings.
      {"A\nB\n", {"A", "B"}},                   // Lone LF endings.
      {"A\r\nB", {"A", "B"}},                   // Last line without an ending.
      {"A\n\nB", {"A", "", "B"}},               // Empty line between.
      {"X\rY\r\n", {"X\rY"}},                   // A lone CR inside a line is kept.
      {long_line + "\r\nZ", {long_line, "Z"}},  // A line across reads.
      {cr_at_boundary + "\r\nQ", {cr_at_boundary, "Q"}},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
    put_host_bytes("IN.TXT", c.bytes);
    auto in = files_.open_text_input("IN.TXT");
    std::vector<std::string> lines;
    while (auto line = in->read_line()) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(in->at_end());
  }
}

TEST_F(FileSystemTest, RenameMovesAFile) {
  put_host_bytes("OLD.QSB", "library");
  files_.rename("old.qsb", "NEW.QSB");
  EXPECT_FALSE(host_has("OLD.QSB"));
  EXPECT_EQ(host_bytes("NEW.QSB"), "library");
}

TEST_F(FileSystemTest, RenameToItsOwnNameIsTheFileExistsTest) {
  put_host_bytes("LIST.QSB", "library");
  // Source and target have the same device and inode, so the call returns without asking the host
  // to rename. A caller can thus test for a file this way, taking 53 alone to mean that it is
  // missing.
  EXPECT_EQ(error_of([&] { files_.rename("LIST.QSB", "LIST.QSB"); }), 0);
  EXPECT_EQ(error_of([&] { files_.rename("list.qsb", "LIST.QSB"); }), 0);  // One file in either case.
  EXPECT_EQ(host_bytes("LIST.QSB"), "library");
  EXPECT_EQ(error_of([&] { files_.rename("NONE.QSB", "NONE.QSB"); }), error_number::kFileNotFound);
  // A drive whose directory has gone is not "file not found": the file counts as there.
  EXPECT_EQ(error_of([&] { files_.rename("B:LIST.QSB", "B:LIST.QSB"); }), error_number::kPathNotFound);
}

TEST_F(FileSystemTest, RenameFailures) {
  put_host_bytes("A.DAT", "a");
  put_host_bytes("B.DAT", "b");
  // The target is looked at before the host's rename, which would otherwise replace B.DAT
  // silently.
  EXPECT_EQ(error_of([&] { files_.rename("A.DAT", "B.DAT"); }), error_number::kFileAlreadyExists);
  EXPECT_EQ(host_bytes("A.DAT"), "a");
  EXPECT_EQ(host_bytes("B.DAT"), "b");
  EXPECT_EQ(error_of([&] { files_.rename("NONE.DAT", "C.DAT"); }), error_number::kFileNotFound);
  // The source is there and the target's directory is not; the number is worked out from the
  // target path, so it is 76 and not 53.
  EXPECT_EQ(error_of([&] { files_.rename("A.DAT", "B:A.DAT"); }), error_number::kPathNotFound);
  EXPECT_EQ(host_bytes("A.DAT"), "a");
  EXPECT_EQ(error_of([&] { files_.rename("A.DAT", "../A.DAT"); }), error_number::kBadFileName);
}

TEST_F(FileSystemTest, Remove) {
  put_host_bytes("QSSI.$$$", "work");
  files_.remove("qssi.$$$");
  EXPECT_FALSE(host_has("QSSI.$$$"));
  EXPECT_EQ(error_of([&] { files_.remove("QSSI.$$$"); }), error_number::kFileNotFound);
  EXPECT_EQ(error_of([&] { files_.remove("B:QSSI.$$$"); }), error_number::kPathNotFound);
  EXPECT_EQ(error_of([&] { files_.remove(".."); }), error_number::kBadFileName);
}

// A directory or a FIFO in a file's place is there, so that opening it tells what it is rather than the
// file being told missing.
TEST_F(FileSystemTest, ExistsMeansAnythingOfThatNameAndOpeningSaysWhatItIs) {
  put_host_bytes("LIST.QSB", "library");
  std::filesystem::create_directory(temp_.path() / "FOLDER.DAT");
  ASSERT_EQ(::mkfifo((temp_.path() / "PIPE.KY1").c_str(), 0600), 0);
  EXPECT_TRUE(files_.exists("LIST.QSB"));
  EXPECT_TRUE(files_.exists("list.qsb"));
  EXPECT_FALSE(files_.exists("NONE.QSB"));
  EXPECT_TRUE(files_.exists("FOLDER.DAT"));
  EXPECT_TRUE(files_.exists("PIPE.KY1"));
  // The two modes reach the refusal differently: a directory opens for reading and is recognised
  // from its descriptor, while opening it for update fails at once and its kind is looked up by
  // path. The FIFO has no writer, so a blocking open for reading would hang the test.
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate}) {
    EXPECT_EQ(message_of([&] { files_.open_bytes("FOLDER.DAT", mode); }),
              "error 75: FOLDER.DAT is a directory, not a file");
    EXPECT_EQ(message_of([&] { files_.open_bytes("PIPE.KY1", mode); }),
              "error 75: PIPE.KY1 is a named pipe (FIFO), not a file");
  }
  EXPECT_FALSE(files_.exists("B:LIST.QSB"));  // the drive's directory has gone
  EXPECT_EQ(error_of([&] { files_.exists("A/B"); }), error_number::kBadFileName);
}

// Names reach one file when their identities are equal: a hard link and a second drive letter for the
// directory do, a copy of the bytes does not.
TEST_F(FileSystemTest, AFilesIdentityIsTheFileNotItsName) {
  put_host_bytes("LIST.QSB", "library");
  put_host_bytes("COPY.QSB", "library");
  std::filesystem::create_hard_link(temp_.path() / "LIST.QSB", temp_.path() / "LINK.QSB");
  std::filesystem::create_directory(temp_.path() / "FOLDER.DAT");
  drives_.map('D', temp_.path());
  const std::optional<FileIdentity> list = files_.identity("LIST.QSB");
  // Were this empty, the equalities below could pass by comparing nothing with nothing, so the
  // test stops here.
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(files_.identity("LINK.QSB"), list);
  EXPECT_EQ(files_.identity("D:list.qsb"), list);
  EXPECT_NE(files_.identity("COPY.QSB"), list);
  EXPECT_EQ(files_.identity("NONE.QSB"), std::nullopt);
  // A directory makes exists() true but has no identity, which is given for plain files only.
  EXPECT_EQ(files_.identity("FOLDER.DAT"), std::nullopt);
  EXPECT_EQ(files_.identity("B:LIST.QSB"), std::nullopt);
}

TEST_F(FileSystemTest, OpenModes) {
  put_host_bytes("OLD.DAT", "kept");
  EXPECT_EQ(error_of([&] { files_.open_bytes("NEW.DAT", OpenMode::kRead); }), error_number::kFileNotFound);
  EXPECT_EQ(error_of([&] { files_.open_bytes("NEW.DAT", OpenMode::kUpdate); }), error_number::kFileNotFound);
  EXPECT_FALSE(host_has("NEW.DAT"));  // neither creates a file

  auto created = files_.open_bytes("NEW.DAT", OpenMode::kCreate);
  EXPECT_TRUE(host_has("NEW.DAT"));
  EXPECT_EQ(created->size(), 0u);
  EXPECT_EQ(files_.open_bytes("OLD.DAT", OpenMode::kCreate)->size(), 4u);
  EXPECT_EQ(files_.open_bytes("OLD.DAT", OpenMode::kUpdate)->size(), 4u);

  auto read_only = files_.open_bytes("OLD.DAT", OpenMode::kRead);
  std::vector<uint8_t> out(10);
  EXPECT_EQ(read_only->read_at(1, out), 3u);  // fewer bytes only where the file ends
  EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "ept");
  EXPECT_NE(error_of([&] { read_only->write_at(0, bytes_of("x")); }), 0);
  EXPECT_EQ(host_bytes("OLD.DAT"), "kept");

  // The handle is dropped at once: the open itself empties the file, with no write needed.
  files_.open_bytes("OLD.DAT", OpenMode::kReplace);
  EXPECT_EQ(host_bytes("OLD.DAT"), "");
}

TEST_F(FileSystemTest, ReserveGrowsTheFileAndKeepsItsBytes) {
  auto file = files_.open_bytes("PAGES.KY1", OpenMode::kReplace);
  file->write_at(0, bytes_of("abc"));
  // Room is asked for from byte 0, over what is already written, so "abc" must survive. The checks
  // see size and contents, not whether disk blocks were really taken.
  file->reserve(4096);
  EXPECT_EQ(file->size(), 4096u);
  std::string expected = "abc";
  expected.resize(4096, '\0');
  EXPECT_EQ(host_bytes("PAGES.KY1"), expected);
}

TEST_F(FileSystemTest, TruncateCutsOrExtendsTheFile) {
  auto file = files_.open_bytes("CUT.DAT", OpenMode::kReplace);
  file->write_at(0, bytes_of("abcdef"));
  file->truncate(2);
  EXPECT_EQ(host_bytes("CUT.DAT"), "ab");
  // Growing again from 2 to 4 bytes must give zero bytes, not bring back the "cd" that was cut
  // off.
  file->truncate(4);
  EXPECT_EQ(host_bytes("CUT.DAT"), std::string("ab\0\0", 4));
}

TEST_F(FileSystemTest, FlushingIsOnUnlessRosterSyncIsOff) {
  struct Case {
    const char* setting;  // null: not set
    bool flushing;
  };
  // Only the exact text "off" turns flushing off: the comparison minds case, and an empty value
  // counts as on.
  const Case kCases[] = {{nullptr, true}, {"on", true}, {"", true}, {"off", false}, {"OFF", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setting == nullptr ? "(not set)" : c.setting);
    if (c.setting == nullptr) {
      ::unsetenv("ROSTER_SYNC");
    } else {
      ::setenv("ROSTER_SYNC", c.setting, 1);
    }
    // Built inside the loop because the variable is read once, in the constructor; the fixture's
    // files_ was built before the setting changed.
    HostFileSystem files(drives_);
    EXPECT_EQ(files.flushing(), c.flushing);
    // Flushed or not, the bytes are there.
    auto file = files.open_bytes("SYNC.DAT", OpenMode::kReplace);
    file->write_at(0, bytes_of("kept"));
    file->flush();
    EXPECT_EQ(host_bytes("SYNC.DAT"), "kept");
  }
  ::unsetenv("ROSTER_SYNC");
}

TEST_F(FileSystemTest, FlushingADirectoryNeedsItThereUnlessFlushingIsOff) {
  struct Case {
    const char* name;
    bool flushing;
    int error;
  };
  const Case kCases[] = {
      {"LIST.JNL", true, 0},                              // the file itself need not be there
      {"B:LIST.JNL", true, error_number::kPathNotFound},  // its directory has gone
      {"B:LIST.JNL", false, 0},                           // nothing flushed: nothing looked for
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.flushing ? ", flushing" : ", not flushing"));
    // Set directly, so that the outcome does not depend on ROSTER_SYNC in the environment of the
    // test run.
    files_.set_flushing(c.flushing);
    EXPECT_EQ(error_of([&] { files_.flush_directory(c.name); }), c.error);
  }
}

TEST_F(FileSystemTest, AHostFileIsOpenedByItsPathOutsideTheDriveMap) {
  // No drive letter is mapped to this directory, so only a host path reaches it.
  const TemporaryDirectory elsewhere;
  std::ofstream(elsewhere.path() / "RD.HLP", std::ios::binary) << "first\r\nsecond\r\n";
  std::filesystem::create_directory(elsewhere.path() / "FOLDER");
  auto in = files_.open_host_text_input(elsewhere.path() / "RD.HLP");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->read_line(), "first");
  EXPECT_EQ(in->read_line(), "second");
  EXPECT_TRUE(in->at_end());
  EXPECT_EQ(files_.open_host_text_input(elsewhere.path() / "NONE.HLP"), nullptr);
  EXPECT_EQ(message_of([&] { files_.open_host_file(elsewhere.path() / "FOLDER"); }),
            "error 75: " + (elsewhere.path() / "FOLDER").string() + " is a directory, not a file");
  EXPECT_EQ(message_of([&] { files_.open_host_file("/dev/zero"); }),
            "error 75: /dev/zero is a device, not a file");
  // A missing directory gives null here just as a missing file does, where opening a DOS name in
  // such a place raises 76.
  EXPECT_EQ(files_.open_host_file(elsewhere.path() / "NONE" / "RD.HLP"), nullptr);
}

}  // namespace
}  // namespace rd
