#pragma once

// The full list the benchmarks work on: items Last name 25, First name 15, City 20 and Street 30, the
// primary index on the last name and the cross indexes on the first name and the city, room for every
// record a list can hold (in the smoke pass, testing/benchmark_size.h, a few hundred).

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "handover/list_limits.h"
#include "index/keyed_access.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/list_files.h"
#include "testing/benchmark_size.h"

namespace rd {

/// The records of the full list: every record a list can hold, or a few hundred in the smoke pass.
inline int full_list_records() { return benchmark_size(kMaxReserved, 300); }

/// The definition of the benchmarks' list.
inline FileDefinition full_list_definition() {
  FileDefinition definition;
  const std::pair<const char*, int> items[] = {
      {"Last name", 25}, {"First name", 15}, {"City", 20}, {"Street", 30}};
  for (int i = 1; i <= 4; ++i) {
    definition.item_names[i] = items[i - 1].first;
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = static_cast<int16_t>(items[i - 1].second);
  }
  for (int j = 1; j <= 3; ++j) definition.set_index_item(j, static_cast<int16_t>(j));
  return definition;
}

/// Makes the files of list `name` of that definition, empty, with room for `full_list_records()`.
inline void make_empty_full_list(FileSystem& fs, KeyedAccess& keyed_access, const char* name) {
  const FileDefinition definition = full_list_definition();
  std::vector<PlannedIndex> indexes;
  for (int j = 1; j <= 3; ++j) indexes.push_back({definition.key_length(j), 9200});
  create_list_files(fs, keyed_access, name, definition, full_list_records(), indexes).value();
}

/// Makes list `name` and fills every record with random capitals (the same every time); its index
/// files stay empty, as a rebuild finds them after they were lost.
inline void make_filled_list_without_keys(FileSystem& fs, KeyedAccess& keyed_access, const char* name) {
  make_empty_full_list(fs, keyed_access, name);
  const RecordLayout layout = RecordLayout::of(full_list_definition());
  DataFile data = OpenDataFile(fs, name, layout);
  std::mt19937 random(32765);
  for (int n = 0; n < full_list_records(); ++n) {
    DataRecord& record = data.record();
    record.copies = 1;
    for (int i = 1; i <= 4; ++i) {
      std::string text(static_cast<size_t>(layout.item_lengths[i]), ' ');
      for (char& c : text) c = static_cast<char>('A' + random() % 26);
      record.values[i] = std::move(text);
    }
    data.WriteRecord(data.AllocateRecord(HeaderWrite::kLater));
  }
  data.WriteDataHeader();
}

}  // namespace rd
