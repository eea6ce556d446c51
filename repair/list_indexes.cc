#include "repair/list_indexes.h"

#include "storage/list_names.h"

namespace rd {

std::string index_name(int number) {
  return number == 1 ? std::string("primary index") : "cross index " + std::to_string(number - 1);
}

std::vector<ListIndex> list_indexes(const FileDefinition& definition, std::string_view base) {
  std::vector<ListIndex> indexes;
  const int items = definition.item_count();
  for (int j = 1; j <= definition.index_count(); ++j) {
    const int item = definition.index_item(j);
    if (item < 1 || item > items) continue;
    ListIndex index;
    index.number = j;
    index.item = item;
    index.key_length = definition.key_length(j);
    index.file = list_file_name(base, index_file_kind(j));
    // An item of blank name continues the one above it; the index is then named by its item number.
    const std::string item_name = definition.trimmed_name(item);
    index.label = index.file + " (" + index_name(j) + ", " +
                  (item_name.empty() ? "item " + std::to_string(item) : item_name) + ")";
    indexes.push_back(index);
  }
  return indexes;
}

}  // namespace rd
