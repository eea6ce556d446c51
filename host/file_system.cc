/*
 * Layers fixed-length records and text lines over plain byte files. Each open function obtains a
 * ByteFile, in the mode its use needs, and hands ownership to an adapter that turns record numbers
 * or lines into byte offsets. Records can be reached in any order by number, while the text
 * adapters keep a running offset and only move forward.
 */
#include "host/file_system.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/raised_error.h"

namespace rd {

namespace {

class RecordsOverBytes : public RecordFile {
 public:
  RecordsOverBytes(std::string_view name, std::unique_ptr<ByteFile> file, int record_length)
      : name_(name), file_(std::move(file)), record_length_(record_length) {}

  int record_length() const override { return record_length_; }

  // Counts whole records only: 300 bytes at record length 128 give 2. Reading record 3 still
  // yields the 44 bytes left over, zero-padded, and returns false.
  int64_t record_count() const override { return static_cast<int64_t>(file_->size() / record_length_); }
  uint64_t byte_size() const override { return file_->size(); }

  bool read(int64_t record, std::span<uint8_t> out) override {
    assert(out.size() == static_cast<size_t>(record_length_));
    const size_t done = file_->read_at(offset_of(record), out);
    std::memset(out.data() + done, 0, out.size() - done);
    return done == out.size();
  }

  int64_t read_records(int64_t first, std::span<uint8_t> out) override {
    assert(out.size() % static_cast<size_t>(record_length_) == 0);
    const size_t done = file_->read_at(offset_of(first), out);
    // Clears whatever the file did not fill, so no old buffer contents pass for data; a partial
    // last record stays in `out` but is not counted.
    std::memset(out.data() + done, 0, out.size() - done);
    return static_cast<int64_t>(done / static_cast<size_t>(record_length_));
  }

  void write(int64_t record, std::span<const uint8_t> bytes) override {
    assert(bytes.size() == static_cast<size_t>(record_length_));
    file_->write_at(offset_of(record), bytes);
  }

 private:
  // Record numbers start at 1; one whose offset the host cannot address is error 63.
  uint64_t offset_of(int64_t record) const {
    // Dividing the limit, rather than multiplying first, keeps the product below from overflowing.
    // At length 128, record 3 starts at byte 256.
    if (record < 1 || record > std::numeric_limits<int64_t>::max() / record_length_) {
      throw RaisedError(error_number::kBadRecordNumber,
                        name_ + ": bad record number " + std::to_string(record));
    }
    return static_cast<uint64_t>(record - 1) * static_cast<uint64_t>(record_length_);
  }

  std::string name_;
  std::unique_ptr<ByteFile> file_;
  int record_length_;
};

class TextInputOverBytes : public TextInputFile {
 public:
  explicit TextInputOverBytes(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {}

  std::optional<std::string> read_line() override {
    if (at_end()) return std::nullopt;
    std::string line;
    // at_end() refills the buffer as needed, so a line may span blocks; a last line without a line
    // feed is still returned.
    while (!at_end()) {
      const char c = static_cast<char>(buffer_[next_++]);
      if (c == '\n') break;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  bool at_end() override {
    // Only a read of zero bytes marks the end, and eof_ then keeps it so; a short block is simply
    // used up first.
    if (next_ < filled_) return false;
    if (eof_) return true;
    filled_ = file_->read_at(offset_, buffer_);
    offset_ += filled_;
    next_ = 0;
    eof_ = filled_ == 0;
    return eof_;
  }

 private:
  std::unique_ptr<ByteFile> file_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
  uint64_t offset_ = 0;
  size_t next_ = 0;
  size_t filled_ = 0;
  bool eof_ = false;
};

class TextOutputOverBytes : public TextOutputFile {
 public:
  explicit TextOutputOverBytes(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {}

  void write_line(std::string_view line) override {
    std::string bytes(line);
    bytes += "\r\n";
    file_->write_at(offset_, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    offset_ += bytes.size();
  }

 private:
  std::unique_ptr<ByteFile> file_;
  uint64_t offset_ = 0;
};

}  // namespace

// Deletes name by name without the journal, so an exception partway leaves earlier names deleted.
// Missing or repeated names are skipped.
void FileSystem::remove_all(std::string_view journal, std::span<const std::string> names) {
  (void)journal;
  for (const std::string& name : names) {
    if (exists(name)) remove(name);
  }
}

std::unique_ptr<RecordFile> FileSystem::open_records(std::string_view name, int record_length) {
  assert(record_length > 0);
  return std::make_unique<RecordsOverBytes>(name, open_bytes(name, OpenMode::kCreate), record_length);
}

std::unique_ptr<TextInputFile> FileSystem::open_text_input(std::string_view name) {
  return std::make_unique<TextInputOverBytes>(open_bytes(name, OpenMode::kRead));
}

std::unique_ptr<TextOutputFile> FileSystem::open_text_output(std::string_view name) {
  return std::make_unique<TextOutputOverBytes>(open_bytes(name, OpenMode::kReplace));
}

std::unique_ptr<TextInputFile> FileSystem::open_host_text_input(const std::filesystem::path& path) {
  std::unique_ptr<ByteFile> file = open_host_file(path);
  // Null is passed on unwrapped, because the adapter dereferences its file at the first read.
  if (!file) return nullptr;
  return std::make_unique<TextInputOverBytes>(std::move(file));
}

}  // namespace rd
