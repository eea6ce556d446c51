/*
 * Walks the items once, carrying the last name seen and a counter, so that an item with a blank
 * name can be labelled from the one above it.
 */
#include "rdtool/list_columns.h"

namespace rd {

std::vector<std::string> item_columns(const FileDefinition& definition) {
  std::vector<std::string> columns;
  std::string named;
  int place = 1;
  for (int item = 1; item <= definition.item_count(); ++item) {
    const std::string name = definition.trimmed_name(item);
    if (!name.empty()) {
      named = name;
      place = 1;
      columns.push_back(name);
    } else if (named.empty()) {
      columns.push_back("item " + std::to_string(item));
    } else {
      // The named item itself is place 1, so the counter is raised before use and the first
      // continuation gets 2.
      columns.push_back(named + "/" + std::to_string(++place));
    }
  }
  return columns;
}

}  // namespace rd
