/*
 * Writes a list as CSV in two passes over its data file. The first gathers the number of each
 * record in use, with its key when primary-index order is wanted, and sorts on that; the second
 * reads those records again and makes the rows. Text leaves through a callback in pieces, which
 * one overload joins into a string.
 */
#include "rdtool/list_export.h"

#include <algorithm>
#include <vector>

#include "index/index_file_format.h"
#include "rdtool/csv_text.h"
#include "rdtool/list_columns.h"
#include "rdtool/list_text.h"
#include "storage/data_file.h"
#include "storage/library_file.h"

namespace rd {
namespace {

// Blanks in front stay: " ANN  " gives " ANN", and a value of blanks alone gives an empty field.
std::string without_trailing_blanks(const std::string& value) {
  const size_t end = value.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

}  // namespace

std::string export_list(FileSystem& fs, std::string_view base, ExportOrder order, int* rows) {
  std::string csv;
  const int written =
      export_list(fs, base, {.order = order}, [&csv](std::string_view piece) { csv += piece; });
  if (rows) *rows = written;
  return csv;
}

int export_list(FileSystem& fs, std::string_view base, const ExportSettings& settings,
                const std::function<void(std::string_view)>& write) {
  const FileDefinition definition = open_library_file(fs, base).ReadFileDefinition();
  const RecordLayout layout = RecordLayout::of(definition);
  DataFile data = OpenDataFile(fs, base, layout);

  const int key_item = definition.index_item(1);
  // The item number indexes a record's values in the scan, so one outside 1 to item_count falls
  // back to record order.
  const bool by_key =
      settings.order == ExportOrder::kPrimaryIndex && key_item >= 1 && key_item <= layout.item_count;
  const size_t key_length = by_key ? static_cast<size_t>(definition.key_length(1)) : 0;
  std::vector<IndexEntry> found;  // the primary key (by key) and the record number
  found.reserve(data.header().used_count);
  // The records in use and their keys, read a block at a time.
  data.ScanRecords(kFirstDataRecord, data.header().high_record, [&](int record, const DataRecord& read) {
    if (!read.in_use()) return;
    IndexEntry entry;
    entry.record = static_cast<int16_t>(record);
    if (by_key) entry.key = read.values[key_item].substr(0, key_length);
    found.push_back(std::move(entry));
  });
  if (by_key) std::sort(found.begin(), found.end());

  // The CSV is handed on in pieces of about this many bytes.
  constexpr size_t kPieceBytes = 64 * 1024;
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  if (settings.byte_order_mark) piece += "\xEF\xBB\xBF";
  std::vector<std::string> fields;
  for (const std::string& column : item_columns(definition)) fields.push_back(list_text_to_utf8(column));
  fields.emplace_back(kCopiesColumn);
  append_csv_row(piece, fields, settings.delimiter);
  // One slot per item, then the copies: with 3 items, items 1 to 3 fill fields 0 to 2 and the
  // copies field 3.
  fields.resize(layout.item_count + 1);
  for (const IndexEntry& entry : found) {
    const DataRecord& read = data.ReadRecord(entry.record);
    for (int item = 1; item <= layout.item_count; ++item)
      fields[item - 1] = list_text_to_utf8(without_trailing_blanks(read.values[item]));
    fields[layout.item_count] = std::to_string(read.copies);
    append_csv_row(piece, fields, settings.delimiter);
    // Tested after a whole row is added, so no row is split between pieces: 65,500 bytes and a row
    // of 100 go out as 65,600.
    if (piece.size() >= kPieceBytes) {
      write(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) write(piece);
  // The heading row is not counted, so an empty list returns 0 though its headings were written.
  return static_cast<int>(found.size());
}

}  // namespace rd
