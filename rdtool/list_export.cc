/*
 * Turns the records in use of a list into one CSV text held in memory. export_list reads the
 * definition first, as the record layout and the key both come from it, then walks the data file
 * once by record number and gathers the rows. They are sorted only when the order by primary key
 * is asked for, and written out behind the header row at the end.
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

std::string without_trailing_blanks(const std::string& value) {
  const size_t end = value.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

}  // namespace

std::string export_list(FileSystem& fs, std::string_view base, ExportOrder order, int* rows) {
  const FileDefinition definition = open_library_file(fs, base).ReadFileDefinition();
  const RecordLayout layout = RecordLayout::of(definition);
  DataFile data = OpenDataFile(fs, base, layout);

  struct Row {
    IndexEntry order;  // the primary key and the record number
    std::vector<std::string> fields;
  };
  const int key_item = definition.index_item(1);
  // Where the definition's key item is not one of its items, the export falls back to record order
  // and never reads a value outside the layout.
  const bool by_key = order == ExportOrder::kPrimaryIndex && key_item >= 1 && key_item <= layout.item_count;
  const size_t key_length = by_key ? static_cast<size_t>(definition.key_length(1)) : 0;
  std::vector<Row> found;
  found.reserve(data.header().used_count);
  for (int record = kFirstDataRecord; record <= data.header().high_record; ++record) {
    const DataRecord& read = data.ReadRecord(record);
    if (!read.in_use()) continue;
    Row row;
    row.order.record = static_cast<int16_t>(record);
    // Only the key's length counts, as in the index: with a length of 3, ANNA and ANNE are equal
    // and stand by record number.
    if (by_key) row.order.key = read.values[key_item].substr(0, key_length);
    row.fields.reserve(layout.item_count + 1);
    for (int item = 1; item <= layout.item_count; ++item)
      row.fields.push_back(list_text_to_utf8(without_trailing_blanks(read.values[item])));
    // Comes last in the row, as its column does in the header.
    row.fields.push_back(std::to_string(read.copies));
    found.push_back(std::move(row));
  }
  if (by_key) {
    std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
  }

  std::vector<std::string> header;
  for (const std::string& column : item_columns(definition)) header.push_back(list_text_to_utf8(column));
  header.emplace_back(kCopiesColumn);
  std::string csv;
  append_csv_row(csv, header);
  for (const Row& row : found) append_csv_row(csv, row.fields);
  if (rows) *rows = static_cast<int>(found.size());
  return csv;
}

}  // namespace rd
