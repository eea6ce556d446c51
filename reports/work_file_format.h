#pragma once

// The sort work files of a report run: their names, the layout of their lines, and the writer and the
// reader of those lines.
//
// A work file is a text file of one line per selected record, in the order of the sort. With T the
// length of the key text (the sort key without its two record-number bytes, the same for every line of
// a run), a line is:
//
//   OFFSET   SIZE     CONTENT
//   0        1        '"'
//   1        T        the key text, every '"' of it written as '!'
//   T + 1    1        '"'
//   T + 2    1        ','
//   T + 3    1 to 5   the record number, decimal, without blanks, sign or leading zeros
//   ...      2        CR LF
//
// A reader takes the key text by its length, never by looking for the closing quote or the line end:
// a comma, a line feed or any other byte inside a value can never move the record number. A line that
// is not exactly as the writer writes it is a damaged work file (error 147), never a record.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "host/raised_error.h"

namespace rd {

namespace error_number {
constexpr int16_t kWorkFileDamaged = 147;  // a sort work file line is not as it was written
}  // namespace error_number

/// The two work files, in the current directory. The sort starts with "QSSI.$$$" as the (empty) result;
/// the result of a run is left in one of the two and deleted when the run ends.
inline constexpr std::string_view kSortInputFile = "QSSI.$$$";
inline constexpr std::string_view kSortOutputFile = "QSSO.$$$";

/// Deletes the work file `name`; one that is not there, or cannot be deleted, is left as it is.
void remove_work_file(FileSystem& files, std::string_view name);
/// Deletes both work files, the same way.
void delete_work_files(FileSystem& files);

/// The character that stands for a double quote of the key text in a work file.
inline constexpr char kQuoteStandIn = '!';

/// The longest line of a key text of `text_length` characters, its line end included.
constexpr size_t longest_work_line(int text_length) { return static_cast<size_t>(text_length) + 10; }

/// Writes lines to a work file from its start. Lines are gathered and handed to the file in blocks;
/// flush() hands over the rest. Owns the file.
class WorkFileWriter {
 public:
  WorkFileWriter(std::unique_ptr<ByteFile> file, std::string_view name);
  WorkFileWriter(const WorkFileWriter&) = delete;
  WorkFileWriter& operator=(const WorkFileWriter&) = delete;

  /// Adds the line of key text `text` (its double quotes written as "!") and record number `record`
  /// (1 to 32767).
  void write_line(std::string_view text, int record);
  /// Writes every line added so far into the file.
  void flush();
  /// Bytes of the lines added so far.
  uint64_t size() const { return written_ + buffer_.size(); }
  /// The file: to read back what was flushed.
  ByteFile& file() { return *file_; }

 private:
  std::unique_ptr<ByteFile> file_;
  std::string name_;
  std::string buffer_;
  uint64_t written_ = 0;
};

/// Reads the lines of a work file, or of the stretch [begin, end) of it, whose key texts are
/// `text_length` long. The file stays the caller's. A line that is not as WorkFileWriter writes it, or
/// one cut short by the end of the stretch, raises 147 with the file's name and the line's offset.
class WorkFileReader {
 public:
  WorkFileReader(ByteFile& file, std::string_view name, int text_length, uint64_t begin, uint64_t end,
                 size_t buffer_size = 4096);

  /// Reads the next line; false at the end of the stretch.
  bool next();
  /// The key text of the line last read, as the file holds it; valid until the next call of next().
  std::string_view text() const { return text_; }
  /// The record number of the line last read.
  int record() const { return record_; }

 private:
  /// Makes at least `count` bytes of the stretch (fewer where it ends) stand in the buffer from `next_`.
  size_t available(size_t count);
  [[noreturn]] void damaged(const std::string& why) const;

  ByteFile* file_;
  std::string name_;
  int text_length_;
  uint64_t offset_;  // of the first byte not yet in the buffer
  uint64_t end_;
  std::vector<uint8_t> buffer_;
  size_t next_ = 0;    // the first byte of the buffer not yet read
  size_t filled_ = 0;  // bytes of the buffer that hold file bytes
  uint64_t line_offset_ = 0;
  std::string_view text_;
  int record_ = 0;
};

}  // namespace rd
