#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// CSV as RFC 4180 writes it: rows of fields separated by commas (or another delimiter, such as the
/// semicolon of spreadsheets in locales that write decimal commas), each row ended by CR LF; a field
/// that holds the delimiter, a quote, CR or LF is written between quotes, each quote in it doubled. The
/// text of a field is passed through byte for byte (the callers' UTF-8).

/// One field as read: its text, without its quotes and with each doubled quote made single, and the
/// line (from 1) it begins on.
struct CsvField {
  std::string text;
  int line = 0;
};

/// One row as read: its fields, and the line it begins on.
struct CsvRow {
  std::vector<CsvField> fields;
  int line = 0;
};

/// What keeps a row from being read: where (line from 1, field from 1) and why, in words.
struct CsvFault {
  int line = 0;
  int column = 0;
  std::string text;
};

/// A CSV file as read: the rows that could be read, in order, and the faults of those that could not.
struct CsvTable {
  std::vector<CsvRow> rows;
  std::vector<CsvFault> faults;
};

/// The most a value and a row may take, so that a hostile file cannot make the reader hold more: far
/// beyond anything a list keeps (an item holds at most a few dozen characters).
inline constexpr size_t kMaxCsvValueBytes = size_t{1} << 20;
inline constexpr size_t kMaxCsvRowBytes = size_t{4} << 20;
inline constexpr size_t kMaxCsvRowValues = 4096;

/// Where streamed CSV text comes from: puts the next bytes into `out` and gives their count, 0 only at
/// the end of the text.
using CsvSource = std::function<size_t(std::span<char> out)>;

/// Reads CSV text row by row, holding one row and a chunk of the text at a time. A UTF-8 byte order
/// mark at the start is passed over; a row ends at CR LF, LF or a lone CR (inside quotes these are the
/// field's own); an empty line is no row, and neither is the end of the text after the last line end.
/// A quote inside a field that does not begin with one, anything but the delimiter or a line end after
/// a closing quote, a closing quote missing, a value longer than kMaxCsvValueBytes and a row longer
/// than kMaxCsvRowBytes or of more than kMaxCsvRowValues values are faults: the row is not read, and
/// reading goes on at the next line (after the missing quote, there is none; after a value too long,
/// at the line end after it).
class CsvReader {
 public:
  explicit CsvReader(CsvSource source, char delimiter = ',');

  enum class Read {
    kRow,    // `row` holds the next row
    kFault,  // `fault` tells why the next row cannot be read
    kEnd,    // the text has no more rows
  };
  Read next(CsvRow& row, CsvFault& fault);

 private:
  int peek();
  void refill();
  bool read_row(CsvRow& row, CsvFault& fault);
  enum class Quoted { kClosed, kUnclosed, kTooLong };
  Quoted read_quoted(std::string& out, bool keep);
  bool too_long(const CsvRow& row, const CsvField& field, int column, CsvFault& fault);
  void pass_line_end();
  void skip_line();

  CsvSource source_;
  char delimiter_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  int line_ = 1;
  size_t row_bytes_ = 0;  // of the row being read, so far
};

/// The bytes of `text` as a source, from its start.
CsvSource text_source(std::string_view text);

/// Reads the whole CSV text at once (CsvReader).
CsvTable read_csv(std::string_view text, char delimiter = ',');

/// `text` as one field: between quotes, each quote doubled, when it holds the delimiter, a quote, CR
/// or LF or begins with a byte order mark; else as it is.
std::string csv_field(std::string_view text, char delimiter = ',');

/// Appends to `out` the row of `fields`, ended by CR LF.
void append_csv_row(std::string& out, std::span<const std::string> fields, char delimiter = ',');

}  // namespace rd
