#include "rdtool/csv_text.h"

namespace rd {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Reads rows from `text`, keeping where it is.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
  }

  CsvTable read() {
    CsvTable table;
    while (at_ < text_.size()) {
      if (is_line_end(text_[at_])) {
        pass_line_end();
        continue;
      }
      CsvRow row;
      row.line = line_;
      if (read_row(row, table.faults)) table.rows.push_back(std::move(row));
    }
    return table;
  }

 private:
  // Reads the fields of one row up to and past its line end; false (with the fault told) when the row
  // cannot be read.
  bool read_row(CsvRow& row, std::vector<CsvFault>& faults) {
    while (true) {
      CsvField field;
      field.line = line_;
      const int column = static_cast<int>(row.fields.size()) + 1;
      if (at_ < text_.size() && text_[at_] == '"') {
        ++at_;
        if (!read_quoted(field.text)) {
          faults.push_back({field.line, column, "a quoted value has no closing quote"});
          return false;
        }
        if (at_ < text_.size() && text_[at_] != ',' && !is_line_end(text_[at_])) {
          faults.push_back(
              {line_, column, "after a value's closing quote comes a comma or the end of the line"});
          skip_line();
          return false;
        }
      } else {
        while (at_ < text_.size() && text_[at_] != ',' && !is_line_end(text_[at_])) {
          if (text_[at_] == '"') {
            faults.push_back({line_, column,
                              "a quote inside a value that does not begin with one (a value with quotes is "
                              "written between quotes, each quote doubled)"});
            skip_line();
            return false;
          }
          field.text += text_[at_++];
        }
      }
      row.fields.push_back(std::move(field));
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size()) pass_line_end();
      return true;
    }
  }

  // Reads a quoted field's text after its opening quote, up to and past its closing quote; false when
  // the text ends first.
  bool read_quoted(std::string& out) {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          out += '"';
          ++at_;
          continue;
        }
        return true;
      }
      // A line break inside the value counts as a line of the file: CR LF once, a lone CR or LF each.
      if (c == '\n' || (c == '\r' && (at_ >= text_.size() || text_[at_] != '\n'))) ++line_;
      out += c;
    }
    return false;
  }

  void pass_line_end() {
    if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  void skip_line() {
    while (at_ < text_.size() && !is_line_end(text_[at_])) ++at_;
    if (at_ < text_.size()) pass_line_end();
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

}  // namespace

CsvTable read_csv(std::string_view text) { return CsvReader(text).read(); }

std::string csv_field(std::string_view text) {
  // A byte order mark leading the first field of a file would be taken for the file's own.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos && !text.starts_with(kByteOrderMark))
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void append_csv_row(std::string& out, std::span<const std::string> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

}  // namespace rd
