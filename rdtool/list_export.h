#pragma once

#include <functional>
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

/// How an export writes its CSV.
struct ExportSettings {
  ExportOrder order = ExportOrder::kPrimaryIndex;
  /// The delimiter between the values of a row (a comma, or as --delimiter says).
  char delimiter = ',';
  /// Begin with a UTF-8 byte order mark, for the spreadsheets that need one to take the file as UTF-8.
  bool byte_order_mark = false;
};

/// The same CSV, given to `write` a piece at a time as it is made: only the order of the records is
/// held (their record numbers and primary keys), so the memory an export takes does not grow with the
/// list. Every record is read once for the order before anything is written, so a damaged data file is
/// mostly found before the first piece. Gives the count of records written.
int export_list(FileSystem& fs, std::string_view base, const ExportSettings& settings,
                const std::function<void(std::string_view)>& write);

}  // namespace rd
