/*
 * Checks the line format of the sort's work files from both sides: the exact bytes the writer puts
 * out, and what the reader returns or rejects. Reader tests store hand-made bytes with put() and
 * parse them back through read(), so they do not depend on the writer. Damaged input has to
 * surface as a RaisedError thrown out of read().
 */
#include "reports/work_file_format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class WorkFileFormatTest : public ::testing::Test {
 protected:
  // The handle from open_bytes is a temporary destroyed at the end of the statement, so this
  // method no longer holds the file when read() opens it.
  void put(const std::string& bytes) {
    files_.open_bytes(kSortInputFile, OpenMode::kReplace)
        ->write_at(0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  // Every line of QSSI.$$$ (or of the stretch [begin, end) of it) with key texts `text_length` long.
  std::vector<std::pair<std::string, int>> read(int text_length, uint64_t begin = 0, int64_t end = -1,
                                                size_t buffer = 4096) {
    auto file = files_.open_bytes(kSortInputFile, OpenMode::kRead);
    // A negative `end` stands for the file's size, so read(2, 16) runs from byte 16 to the end of
    // the file.
    WorkFileReader reader(*file, kSortInputFile, text_length, begin,
                          end < 0 ? file->size() : static_cast<uint64_t>(end), buffer);
    std::vector<std::pair<std::string, int>> lines;
    while (reader.next()) lines.emplace_back(std::string(reader.text()), reader.record());
    return lines;
  }

  // Each member is built from the one above it, so the declaration order matters; destruction runs
  // backwards and the directory goes last.
  TemporaryDirectory directory_;
  DriveMap drives_{directory_.path()};
  HostFileSystem files_{drives_};
};

using Lines = std::vector<std::pair<std::string, int>>;

TEST_F(WorkFileFormatTest, TheWriterWritesQuotedTextCommaNumberAndLineEnd) {
  {
    WorkFileWriter writer(files_.open_bytes(kSortInputFile, OpenMode::kReplace), kSortInputFile);
    writer.write_line("O\"NE", 3);
    writer.write_line("\"\"\"\"", 32767);
    // Two quotes, comma, CR and LF add 5 bytes to text and digits: 4 + 1 + 5 = 10 and 4 + 5 + 5 =
    // 14.
    EXPECT_EQ(writer.size(), 10u + 14u);
    writer.flush();
  }
  auto file = files_.open_bytes(kSortInputFile, OpenMode::kRead);
  std::string bytes(file->size(), '\0');
  file->read_at(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(bytes, "\"O!NE\",3\r\n\"!!!!\",32767\r\n");
}

TEST_F(WorkFileFormatTest, TheReaderTakesTheKeyTextByItsLength) {
  // Commas, line ends, the DOS end of file and a byte above 127 inside the texts.
  put("\"a,1\r\",3\r\n\"\n\x1A\xFF,\",258\r\n\",,,,\",32767\r\n");
  EXPECT_EQ(read(4), (Lines{{"a,1\r", 3}, {"\n\x1A\xFF,", 258}, {",,,,", 32767}}));
}

TEST_F(WorkFileFormatTest, TheReaderReadsOnlyItsStretch) {
  // Each line takes 8 bytes, so the lines start at 0, 8 and 16; the stretch [8, 8) is empty and
  // gives no line.
  put("\"AB\",3\r\n\"CD\",4\r\n\"EF\",5\r\n");
  EXPECT_EQ(read(2, 8, 16), (Lines{{"CD", 4}}));
  EXPECT_EQ(read(2, 16), (Lines{{"EF", 5}}));
  EXPECT_EQ(read(2, 8, 8), Lines{});
}

TEST_F(WorkFileFormatTest, LinesAcrossTheEndOfTheBufferAreRead) {
  std::string bytes;
  Lines expected;
  for (int r = 3; r < 400; ++r) {
    // Nine characters of text; with one to three digits the lines are 15 to 17 bytes long, so
    // their starts keep shifting against a fixed buffer size.
    const std::string text = "T" + std::to_string(r % 10) + std::string(7, ',');
    bytes += "\"" + text + "\"," + std::to_string(r) + "\r\n";
    expected.emplace_back(text, r);
  }
  put(bytes);
  EXPECT_EQ(read(9, 0, -1, /*buffer=*/1), expected) << "the smallest buffer holds two lines";
}

// Lines that are not as the writer writes them: each raises 147, and no record number comes of them.
// The key texts are 5 characters long.
struct DamagedLine {
  std::string why;
  std::string bytes;
};

void PrintTo(const DamagedLine& c, std::ostream* os) { *os << c.why << ": " << printable(c.bytes); }

// The fixture already derives from ::testing::Test, so only WithParamInterface is added;
// TestWithParam would bring in that base a second time.
class DamagedLineTest : public WorkFileFormatTest, public ::testing::WithParamInterface<DamagedLine> {};

TEST_P(DamagedLineTest, RaisesError147) {
  put(GetParam().bytes);
  try {
    read(5);
    ADD_FAILURE() << "read without complaint";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), error_number::kWorkFileDamaged) << error.what();
  }
}

// With 5 characters of text the closing quote is due at byte 6, counting from 0: "Adam" has its
// comma there and "Adamss" its last s.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedLineTest,
    ::testing::Values(
        DamagedLine{"record 0", "\"Adams\",0\r\n"},
        DamagedLine{"a record number too large", "\"Adams\",32768\r\n"},
        DamagedLine{"six digits", "\"Adams\",100000\r\n"}, DamagedLine{"a leading zero", "\"Adams\",04\r\n"},
        DamagedLine{"a sign", "\"Adams\",+4\r\n"}, DamagedLine{"no record number", "\"Adams\",\r\n"},
        DamagedLine{"a key text one character short", "\"Adam\",4\r\n"},
        DamagedLine{"a key text one character long", "\"Adamss\",4\r\n"},
        DamagedLine{"a double quote inside the key text", "\"Ad\"ms\",4\r\n"},
        DamagedLine{"no opening quote", " Adams\",4\r\n"}, DamagedLine{"no comma", "\"Adams\" 4\r\n"},
        DamagedLine{"no line end", "\"Adams\",4"}, DamagedLine{"a line feed alone", "\"Adams\",4\n\r"},
        DamagedLine{"blanks after the number", "\"Adams\",4 \r\n"},
        DamagedLine{"a good line then a cut one", "\"Adams\",4\r\n\"Bro"},
        DamagedLine{"a blank line", "\"Adams\",4\r\n\r\n"}),
    NameBy<&DamagedLine::why>());

TEST_F(WorkFileFormatTest, AFileShorterThanItsStretchRaisesError147) {
  // The file holds 8 bytes while the stretch claims 16.
  put("\"AB\",3\r\n");
  EXPECT_THROW(read(2, 0, 16), RaisedError);
}

// Only QSSI.$$$ is created, so the first call already meets one missing file and the second call
// meets two.
TEST_F(WorkFileFormatTest, DeletingTheWorkFilesIgnoresOnesThatAreNotThere) {
  put("x");
  delete_work_files(files_);
  EXPECT_FALSE(files_.exists(kSortInputFile));
  EXPECT_NO_THROW(delete_work_files(files_));
}

}  // namespace
}  // namespace rd
