/*
 * Writes sort keys and record numbers as quoted text lines and reads them back with strict checks.
 * The writer gathers lines in memory and passes them to the file in blocks, so flush() must run
 * before the lines are read back. The reader refills its buffer from one stretch of the file,
 * checks each line by position, and raises an error at the first that does not fit.
 */
#include "reports/work_file_format.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>

namespace rd {

namespace {

constexpr size_t kWriteBlock = 16384;
constexpr int kLargestRecordNumber = 32767;
constexpr size_t kMostDigits = 5;

}  // namespace

// Catches only RaisedError, so one failed removal does not keep delete_work_files from trying the
// second file.
void remove_work_file(FileSystem& files, std::string_view name) {
  try {
    files.remove(name);
  } catch (const RaisedError&) {
    // Left behind without a message.
  }
}

void delete_work_files(FileSystem& files) {
  remove_work_file(files, kSortInputFile);
  remove_work_file(files, kSortOutputFile);
}

WorkFileWriter::WorkFileWriter(std::unique_ptr<ByteFile> file, std::string_view name)
    : file_(std::move(file)), name_(name) {
  buffer_.reserve(kWriteBlock + 128);
}

void WorkFileWriter::write_line(std::string_view text, int record) {
  assert(record >= 1 && record <= kLargestRecordNumber);
  const size_t start = buffer_.size();
  buffer_ += '"';
  buffer_ += text;
  // Starts one past the opening quote and runs before the closing one is added, so only quotes of
  // the key text change: A"B with record 7 becomes "A!B",7.
  std::replace(buffer_.begin() + static_cast<std::ptrdiff_t>(start) + 1, buffer_.end(), '"', kQuoteStandIn);
  buffer_ += "\",";
  buffer_ += std::to_string(record);
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteBlock) flush();
}

void WorkFileWriter::flush() {
  if (buffer_.empty()) return;
  file_->write_at(written_, std::span(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()));
  written_ += buffer_.size();
  buffer_.clear();
}

WorkFileReader::WorkFileReader(ByteFile& file, std::string_view name, int text_length, uint64_t begin,
                               uint64_t end, size_t buffer_size)
    : file_(&file),
      name_(name),
      text_length_(text_length),
      offset_(begin),
      end_(end),
      buffer_(std::max(buffer_size, 2 * longest_work_line(text_length))) {
  // The buffer holds at least two longest lines, so an unread rest shorter than one line always
  // leaves room to complete it.
  assert(text_length >= 0 && begin <= end);
}

size_t WorkFileReader::available(size_t count) {
  if (filled_ - next_ >= count || offset_ >= end_) return filled_ - next_;
  // Moving the unread rest to the front overwrites earlier lines, which is why text() lasts only
  // until the next call of next().
  std::memmove(buffer_.data(), buffer_.data() + next_, filled_ - next_);
  filled_ -= next_;
  next_ = 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - filled_, end_ - offset_));
  const size_t got = file_->read_at(offset_, std::span(buffer_.data() + filled_, wanted));
  if (got < wanted) {
    // The file is shorter than the lines written into it.
    throw RaisedError(error_number::kWorkFileDamaged,
                      name_ + ": ends at byte " + std::to_string(offset_ + got) +
                          ", lines were written up to byte " + std::to_string(end_));
  }
  offset_ += got;
  filled_ += got;
  return filled_ - next_;
}

void WorkFileReader::damaged(const std::string& why) const {
  throw RaisedError(error_number::kWorkFileDamaged,
                    name_ + ": line at byte " + std::to_string(line_offset_) + ": " + why);
}

bool WorkFileReader::next() {
  const size_t longest = longest_work_line(text_length_);
  const size_t have = available(longest);
  if (have == 0) return false;
  // Unread bytes lie just before offset_: with offset_ 4096 and 16 bytes unread, the line starts
  // at 4080.
  line_offset_ = offset_ - (filled_ - next_);
  const size_t text = static_cast<size_t>(text_length_);
  // The shortest line: quotes, text, comma, one digit, CR LF.
  if (have < text + 6) damaged("cut short");
  const char* line = reinterpret_cast<const char*>(buffer_.data() + next_);
  if (line[0] != '"' || line[text + 1] != '"' || line[text + 2] != ',') {
    damaged("no key text of " + std::to_string(text) + " characters in double quotes and a comma");
  }
  const std::string_view key_text(line + 1, text);
  if (key_text.find('"') != std::string_view::npos) damaged("a double quote inside the key text");
  size_t at = text + 3;
  int record = 0;
  size_t digits = 0;
  while (at < have && digits < kMostDigits && line[at] >= '0' && line[at] <= '9') {
    record = record * 10 + (line[at] - '0');
    ++at;
    ++digits;
  }
  // Five digits at most keep the value within int; testing the first digit rejects both 0 and
  // leading zeros such as 07. A sixth digit fails the line-end check below.
  if (digits == 0 || line[text + 3] == '0' || record > kLargestRecordNumber) damaged("no record number");
  if (at + 2 > have || line[at] != '\r' || line[at + 1] != '\n')
    damaged("no line end after the record number");
  text_ = key_text;
  record_ = record;
  next_ += at + 2;
  return true;
}

}  // namespace rd
