#pragma once

#include <optional>
#include <string>

#include "storage/data_file.h"
#include "storage/file_definition.h"

namespace rd {

/// One of the two lists of Combine Files, the Add File or the To File: its name as typed and trimmed,
/// its file definition, and its data file, which stays open from the space check to the end of copying.
struct CombineList {
  std::string name;
  char drive_letter = ' ';  // the drive its files are on
  FileDefinition definition;
  std::optional<DataFile> data;

  int item_count() const { return definition.item_count(); }
  /// Records the list still has room for, as the main menu shows them.
  int remaining() const { return data->header().capacity - data->header().used_count - 2; }
};

}  // namespace rd
