#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// CSV as RFC 4180 writes it: rows of fields separated by commas, each row ended by CR LF; a field that
/// holds a comma, a quote, CR or LF is written between quotes, each quote in it doubled. The text of a
/// field is passed through byte for byte (the callers' UTF-8).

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

/// Reads CSV text. A UTF-8 byte order mark at the start is passed over; a row ends at CR LF, LF or a
/// lone CR (inside quotes these are the field's own); an empty line is no row, and neither is the end
/// of the text after the last line end. A quote inside a field that does not begin with one, anything
/// but a comma or a line end after a closing quote, and a closing quote missing are faults: the row is
/// not read, and reading goes on at the next line (after the missing quote, there is none).
CsvTable read_csv(std::string_view text);

/// `text` as one field: between quotes, each quote doubled, when it holds a comma, a quote, CR or LF
/// or begins with a byte order mark; else as it is.
std::string csv_field(std::string_view text);

/// Appends to `out` the row of `fields`, ended by CR LF.
void append_csv_row(std::string& out, std::span<const std::string> fields);

}  // namespace rd
