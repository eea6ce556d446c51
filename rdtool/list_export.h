#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"

namespace rd {

/// The order of the rows of an export.
enum class ExportOrder {
  kPrimaryIndex,  // by primary key, records of equal keys by record number, as the primary index holds them
  kRecord,        // by record number
};

/// The CSV of list `base` ("NAME" or "D:NAME"), in UTF-8 (csv_text.h): a header row of the item names
/// (item_columns) and "copies", then one row per record in use in `order`: its item values with
/// trailing blanks trimmed, and its copies. The order by primary key is worked out from the records
/// themselves, so a damaged primary index does not change it. `rows`, when given, is set to the count
/// of records written. Raises the storage layer's errors (53 no library file, 133 no data file, 142 to
/// 145 a damaged data file) and the file system's.
std::string export_list(FileSystem& fs, std::string_view base, ExportOrder order, int* rows = nullptr);

}  // namespace rd
