#include "rdtool/csv_text.h"

#include <algorithm>
#include <cstring>

namespace rd {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kChunkBytes = 64 * 1024;

bool is_line_end(int c) { return c == '\n' || c == '\r'; }

// A count of bytes as the faults write it: 1,048,576.
std::string with_thousands(size_t count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

CsvReader::CsvReader(CsvSource source, char delimiter)
    : source_(std::move(source)), delimiter_(delimiter), buffer_(kChunkBytes) {}

void CsvReader::refill() {
  if (ended_) return;
  const bool first = line_ == 1 && end_ == 0;
  at_ = 0;
  end_ = 0;
  // The first chunk is read whole, so that a byte order mark is seen even from a source that gives a
  // byte at a time.
  while (end_ < buffer_.size()) {
    const size_t got = source_(std::span(buffer_.data() + end_, buffer_.size() - end_));
    if (got == 0) {
      ended_ = true;
      break;
    }
    end_ += got;
    if (!first) break;
  }
  if (first && std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark))
    at_ = kByteOrderMark.size();
}

int CsvReader::peek() {
  if (at_ == end_) refill();
  return at_ < end_ ? static_cast<unsigned char>(buffer_[at_]) : -1;
}

CsvReader::Read CsvReader::next(CsvRow& row, CsvFault& fault) {
  while (true) {
    const int c = peek();
    if (c < 0) return Read::kEnd;
    if (is_line_end(c)) {
      pass_line_end();
      continue;
    }
    row.fields.clear();
    row.line = line_;
    return read_row(row, fault) ? Read::kRow : Read::kFault;
  }
}

bool CsvReader::too_long(const CsvRow& row, const CsvField& field, int column, CsvFault& fault) {
  if (field.text.size() > kMaxCsvValueBytes) {
    fault = {field.line, column,
             "the value is longer than " + with_thousands(kMaxCsvValueBytes) +
                 " bytes, far more than any item of a list holds"};
    return true;
  }
  if (row_bytes_ > kMaxCsvRowBytes) {
    fault = {row.line, column,
             "the row is longer than " + with_thousands(kMaxCsvRowBytes) +
                 " bytes, far more than any record of a list holds"};
    return true;
  }
  return false;
}

// Reads the fields of one row up to and past its line end; false (with the fault told) when the row
// cannot be read.
bool CsvReader::read_row(CsvRow& row, CsvFault& fault) {
  row_bytes_ = 0;
  while (true) {
    CsvField field;
    field.line = line_;
    const int column = static_cast<int>(row.fields.size()) + 1;
    if (row.fields.size() >= kMaxCsvRowValues) {
      fault = {line_, column,
               "the row has more than " + with_thousands(kMaxCsvRowValues) +
                   " values, far more than a list has items"};
      skip_line();
      return false;
    }
    if (peek() == '"') {
      ++at_;
      ++row_bytes_;
      const Quoted read = read_quoted(field.text, true);
      if (read == Quoted::kUnclosed) {
        fault = {field.line, column, "a quoted value has no closing quote"};
        return false;
      }
      if (read == Quoted::kTooLong) {
        too_long(row, field, column, fault);
        std::string unused;
        read_quoted(unused, false);
        skip_line();
        return false;
      }
      const int after = peek();
      if (after >= 0 && after != delimiter_ && !is_line_end(after)) {
        fault = {line_, column,
                 std::string("after a value's closing quote comes ") +
                     (delimiter_ == ',' ? "a comma" : "the delimiter") + " or the end of the line"};
        skip_line();
        return false;
      }
    } else {
      while (true) {
        if (at_ == end_) refill();
        if (at_ == end_) break;
        size_t run = at_;
        while (run < end_) {
          const char c = buffer_[run];
          if (c == delimiter_ || c == '\n' || c == '\r' || c == '"') break;
          ++run;
        }
        field.text.append(buffer_.data() + at_, run - at_);
        row_bytes_ += run - at_;
        at_ = run;
        if (too_long(row, field, column, fault)) {
          skip_line();
          return false;
        }
        if (run < end_) break;
      }
      if (peek() == '"') {
        fault = {line_, column,
                 "a quote inside a value that does not begin with one (a value with quotes is written "
                 "between quotes, each quote doubled)"};
        skip_line();
        return false;
      }
    }
    row.fields.push_back(std::move(field));
    const int c = peek();
    if (c == delimiter_) {
      ++at_;
      ++row_bytes_;
      continue;
    }
    if (c >= 0) pass_line_end();
    return true;
  }
}

// Reads a quoted field's text after its opening quote, up to and past its closing quote, into `out`
// when `keep` (and only counting the lines when not); kUnclosed when the text ends first, kTooLong
// (when `keep`) as soon as the value or the row passes its limit.
CsvReader::Quoted CsvReader::read_quoted(std::string& out, bool keep) {
  while (true) {
    const int c = peek();
    if (c < 0) return Quoted::kUnclosed;
    ++at_;
    ++row_bytes_;
    if (c == '"') {
      if (peek() == '"') {
        if (keep) out += '"';
        ++at_;
        ++row_bytes_;
        continue;
      }
      return Quoted::kClosed;
    }
    // A line break inside the value counts as a line of the file: CR LF once, a lone CR or LF each.
    if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
    if (!keep) continue;
    out += static_cast<char>(c);
    if (out.size() > kMaxCsvValueBytes || row_bytes_ > kMaxCsvRowBytes) return Quoted::kTooLong;
  }
}

void CsvReader::pass_line_end() {
  const int c = peek();
  ++at_;
  if (c == '\r' && peek() == '\n') ++at_;
  ++line_;
}

void CsvReader::skip_line() {
  while (true) {
    if (at_ == end_) refill();
    if (at_ == end_) return;
    while (at_ < end_ && !is_line_end(buffer_[at_])) ++at_;
    if (at_ < end_) {
      pass_line_end();
      return;
    }
  }
}

CsvSource text_source(std::string_view text) {
  return [text](std::span<char> out) mutable {
    const size_t count = std::min(out.size(), text.size());
    std::memcpy(out.data(), text.data(), count);
    text.remove_prefix(count);
    return count;
  };
}

CsvTable read_csv(std::string_view text, char delimiter) {
  CsvReader reader(text_source(text), delimiter);
  CsvTable table;
  CsvRow row;
  CsvFault fault;
  while (true) {
    const CsvReader::Read read = reader.next(row, fault);
    if (read == CsvReader::Read::kEnd) break;
    if (read == CsvReader::Read::kRow) {
      table.rows.push_back(row);
    } else {
      table.faults.push_back(fault);
    }
  }
  return table;
}

std::string csv_field(std::string_view text, char delimiter) {
  // A byte order mark leading the first field of a file would be taken for the file's own.
  const char special[] = {delimiter, '"', '\r', '\n'};
  if (text.find_first_of(std::string_view(special, 4)) == std::string_view::npos &&
      !text.starts_with(kByteOrderMark))
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void append_csv_row(std::string& out, std::span<const std::string> fields, char delimiter) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += delimiter;
    out += csv_field(fields[i], delimiter);
  }
  out += "\r\n";
}

}  // namespace rd
