#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/file_definition.h"

namespace rd {

/// One index of a list as its definition gives it.
struct ListIndex {
  int number = 1;      // 1 primary index, 2 cross index 1, 3 cross index 2
  int item = 0;        // the item the index is on
  int key_length = 0;  // the item's length, at most 23
  std::string file;    // its index file: "MEMBERS.KY2"
  std::string
      label;  // the file with the index it holds, as faults name it: "MEMBERS.KY2 (cross index 1, City)"
};

/// "primary index", "cross index 1" or "cross index 2".
std::string index_name(int number);

/// The indexes of list `base` whose item is one the list has (items 1 to the item count), index 1
/// first; an index that names another item has no keys to check or rebuild.
std::vector<ListIndex> list_indexes(const FileDefinition& definition, std::string_view base);

}  // namespace rd
