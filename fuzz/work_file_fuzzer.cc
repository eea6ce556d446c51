// Fuzz target: the lines of a sort work file (reports/work_file_format.h) as WorkFileReader reads them.
//
// Input: byte 0 gives the key text length (modulo 48); byte 1 the reader's buffer size (as many bytes,
// the reader raising it to what two longest lines need); byte 2: bit 0 set reads a stretch that starts at
// the (byte 3)-th line end of the file, bit 1 set ends the stretch past the file's end by byte 4 bytes
// (a file cut short); the rest is the file.
//
// Checks: every line read has a key text of the length and no double quote in it, and a record number
// from 1 to 32767; a damaged line raises 147 and nothing else; the writer writes back exactly the bytes
// the reader read; two readers with different buffer sizes read the same lines and stop at the same
// place with the same message (in a file cut short, the larger buffer may stop sooner).

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reports/work_file_format.h"

namespace rd::fuzz {
namespace {

struct Line {
  std::string text;
  int record;
  bool operator==(const Line&) const = default;
};

struct Reading {
  std::vector<Line> lines;
  std::string failure;  // the message of the 147 that stopped the reading; empty when it reached the end
};

Reading read_all(ByteFile& file, int text_length, uint64_t begin, uint64_t end, size_t buffer_size) {
  Reading reading;
  WorkFileReader reader(file, kSortOutputFile, text_length, begin, end, buffer_size);
  try {
    while (reader.next()) {
      require(static_cast<int>(reader.text().size()) == text_length, "key text of the run's length");
      require(reader.text().find('"') == std::string_view::npos, "no double quote in a key text");
      require(reader.record() >= 1 && reader.record() <= 32767, "record number 1 to 32767");
      reading.lines.push_back({std::string(reader.text()), reader.record()});
      require(reading.lines.size() <= end - begin, "a line takes bytes of the stretch");
    }
  } catch (const RaisedError& error) {
    require_error_in(error, {error_number::kWorkFileDamaged});
    reading.failure = error.what();
    require(!reading.failure.empty(), "a damaged line is told");
  }
  return reading;
}

void check_work_file(ByteReader& input) {
  const int text_length = input.byte() % 48;
  const size_t buffer_size = input.byte();
  const uint8_t stretch = input.byte();
  const int skip_lines = input.byte();
  const int past_end = input.byte();
  const std::vector<uint8_t> bytes = input.rest();

  uint64_t begin = 0;
  if (stretch & 1) {
    for (int seen = 0; begin < bytes.size() && seen < skip_lines; ++begin) seen += bytes[begin] == '\n';
  }
  const uint64_t end = bytes.size() + ((stretch & 2) ? past_end : 0);

  MemoryFileSystem files;
  files.put(kSortOutputFile, bytes);
  std::unique_ptr<ByteFile> file = files.open_bytes(kSortOutputFile, OpenMode::kRead);
  const Reading reading = read_all(*file, text_length, begin, end, buffer_size);
  const Reading other = read_all(*file, text_length, begin, end, buffer_size == 0 ? 4096 : 1);
  if (end == bytes.size()) {
    require(other.lines == reading.lines && other.failure == reading.failure,
            "the buffer size changes nothing read");
  } else {
    // A file shorter than its stretch is found when a read reaches its end, which a larger buffer does
    // sooner: the lines before it may be fewer, never others.
    require(!reading.failure.empty() && !other.failure.empty(), "a stretch past the file's end is damage");
    const size_t common = std::min(reading.lines.size(), other.lines.size());
    require(std::equal(reading.lines.begin(), reading.lines.begin() + common, other.lines.begin()),
            "the buffer size changes no line read");
  }

  WorkFileWriter writer(files.open_bytes(kSortInputFile, OpenMode::kReplace), kSortInputFile);
  for (const Line& line : reading.lines) writer.write_line(line.text, line.record);
  writer.flush();
  const std::vector<uint8_t> written = *files.bytes_of(kSortInputFile);
  require(written.size() <= bytes.size() - begin &&
              std::equal(written.begin(), written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin)),
          "the writer gives back the bytes of the lines read");
  if (reading.failure.empty())
    require(written.size() == end - begin, "every byte of a sound stretch is a line");
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  rd::fuzz::check_work_file(input);
  return 0;
}
