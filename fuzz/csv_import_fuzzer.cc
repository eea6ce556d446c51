// Fuzz target: a CSV file as rdtool import checks it against a list (rdtool/list_import.h), through the
// CSV reader (rdtool/csv_text.h) and the code page 437 conversion (rdtool/list_text.h).
//
// Input: byte 0 sets the options (bit 0 --truncate, bit 1 a --map of "Surname" to Last name and
// "Phone" left out) and the room the list has (bits 2-7, 0 to 63); the rest is the CSV file. The list
// has the items Last name 15, First name 10, Address 20 and its continuation 20, City 12.
//
// Checks: the check never crashes and gives faults with a line and a column inside the file, or
// records, never both; no more records than the room; every record's values as wide as their items and
// copies 0 to 9; a map that names an item the list has is never a command-line fault; the streaming
// reader fed a byte at a time reads what it reads from the whole text; the check that keeps only the
// first faults keeps those of the whole check and counts them all; and every row the reader gives,
// written again and read back, gives the same fields.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "rdtool/csv_text.h"
#include "rdtool/list_import.h"

namespace rd::fuzz {
namespace {

FileDefinition address_list() {
  FileDefinition definition;
  const std::pair<const char*, int> items[] = {
      {"Last name", 15}, {"First name", 10}, {"Address", 20}, {"", 20}, {"City", 12}};
  for (int i = 1; i <= 5; ++i) {
    definition.item_names[i] = items[i - 1].first;
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = static_cast<int16_t>(items[i - 1].second);
  }
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 5);
  return definition;
}

void check_import(std::span<const uint8_t> input) {
  if (input.empty()) return;
  const uint8_t options = input[0];
  const std::string_view csv(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
  const FileDefinition definition = address_list();
  DataRecord assumed;
  assumed.copies = 1;
  for (int i = 1; i <= 5; ++i) assumed.values[i] = std::string(definition.item_lengths[i], ' ');
  ImportSettings settings;
  settings.truncate = (options & 1) != 0;
  if (options & 2) settings.map = {{"Surname", "Last name"}, {"Phone", ""}};
  const int room = options >> 2;

  const ImportPlan plan = plan_import(definition, assumed, room, csv, settings);
  require(plan.map_error.empty(), "a map to items the list has is taken");
  require(plan.faults.empty() || plan.records.empty(), "a refused file gives no record");
  int lines = 1;
  for (char c : csv) lines += c == '\n' || c == '\r' ? 1 : 0;
  for (const ImportFault& fault : plan.faults) {
    require(fault.line >= 1 && fault.line <= lines, "a fault's line lies in the file");
    require(fault.column >= 0, "a fault's column is a column or the whole row");
    require(!fault.text.empty(), "a fault is told in words");
  }
  require(plan.records.size() <= static_cast<size_t>(room), "no more records than the list has room for");
  for (const ImportedRecord& record : plan.records) {
    require(record.copies >= 0 && record.copies <= 9, "copies are 0 to 9");
    for (int i = 1; i <= 5; ++i)
      require(record.values[i].size() == static_cast<size_t>(definition.item_lengths[i]),
              "each value is as wide as its item");
  }

  const ImportPlan capped = check_import(definition, assumed, room, text_source(csv), settings, {}, 2);
  require(capped.fault_count == plan.faults.size(), "the capped check counts every fault");
  require(capped.faults.size() == std::min<size_t>(2, plan.faults.size()),
          "the capped check keeps the first");
  for (size_t i = 0; i < capped.faults.size(); ++i)
    require(capped.faults[i].line == plan.faults[i].line && capped.faults[i].text == plan.faults[i].text,
            "the faults kept are the first of the whole check");

  const CsvTable table = read_csv(csv);
  {
    std::string_view rest = csv;
    CsvReader reader([&rest](std::span<char> out) {
      if (rest.empty() || out.empty()) return size_t{0};
      out[0] = rest[0];
      rest.remove_prefix(1);
      return size_t{1};
    });
    CsvRow row;
    CsvFault fault;
    size_t rows = 0;
    size_t faults = 0;
    for (CsvReader::Read read; (read = reader.next(row, fault)) != CsvReader::Read::kEnd;) {
      if (read == CsvReader::Read::kFault) {
        require(faults < table.faults.size() && table.faults[faults].line == fault.line &&
                    table.faults[faults].column == fault.column,
                "a byte at a time, the same faults");
        ++faults;
        continue;
      }
      require(rows < table.rows.size() && table.rows[rows].fields.size() == row.fields.size() &&
                  table.rows[rows].line == row.line,
              "a byte at a time, the same rows");
      for (size_t f = 0; f < row.fields.size(); ++f)
        require(table.rows[rows].fields[f].text == row.fields[f].text, "a byte at a time, the same fields");
      ++rows;
    }
    require(rows == table.rows.size() && faults == table.faults.size(), "a byte at a time, as many");
  }
  std::string written;
  for (const CsvRow& row : table.rows) {
    std::vector<std::string> fields;
    for (const CsvField& field : row.fields) fields.push_back(field.text);
    append_csv_row(written, fields);
  }
  const CsvTable again = read_csv(written);
  require(again.faults.empty() && again.rows.size() <= table.rows.size(),
          "rows written again read back without faults");
  size_t k = 0;
  for (const CsvRow& row : table.rows) {
    // A row of one empty field is written as an empty line, which reads as no row.
    if (row.fields.size() == 1 && row.fields[0].text.empty()) continue;
    require(k < again.rows.size(), "every row written is read back");
    const CsvRow& back = again.rows[k++];
    require(back.fields.size() == row.fields.size(), "a row read back has its fields");
    for (size_t f = 0; f < row.fields.size(); ++f)
      require(back.fields[f].text == row.fields[f].text, "a field read back is the field written");
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::check_import(std::span(data, size));
  return 0;
}
