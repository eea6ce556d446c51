#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "repair/data_image.h"
#include "repair/fault_report.h"
#include "repair/record_use.h"

namespace rd {

/// What a check of a list comes to; the values are rdtool's exit statuses.
enum class CheckOutcome {
  kClean = 0,       // no fault found
  kDamaged = 1,     // faults found, each told in words
  kUnreadable = 2,  // the list could not be read: no library file, or the host refused a read
};

/// The result of checking a list.
struct ListCheck {
  CheckOutcome outcome = CheckOutcome::kClean;
  std::vector<Fault> faults;  // as FaultReport::faults gives them
  int64_t fault_count = 0;    // every fault found, shown or not
  std::string unreadable;     // kUnreadable: the file that could not be read and why
  /// The definition holds items and the data file's records can be read where it puts them: a rebuild
  /// has what it needs.
  bool records_readable = false;
  /// The list as checked: records in use, capacity and the indexes whose items the list has.
  int records_in_use = 0;
  int capacity = 0;
  int index_count = 0;
  /// When records_readable: the records as a rebuild takes them (records_check.h), and the records on
  /// which their links and the indexes disagree.
  std::shared_ptr<const DataImage> records;
  std::vector<RecordUse> record_uses;

  /// Whether every fault found is one a rebuild mends.
  bool rebuild_mends_all() const;
};

/// Checks the files of list `base` ("NAME" or "D:NAME") against each other, reading them only (through
/// a ReadOnlyFileSystem over `fs`):
///   - the library file: its size, and the definition in record 1 (items, item 1 named, the record
///     length, the items of the indexes), the directory's entries in record 2, and every print format
///     and report record the directory names, read as the programs load them (stored_records.h);
///   - the data file and each index file, against each other (records_check.h): the data file's size
///     against its capacity, the header's counts, the links and the release chain against the records
///     in use; each index's header, key length, pages and tree, and its entries against the records;
///     where a record's link and the indexes disagree, the evidence that decides.
/// The same list checked twice gives the same faults in the same order.
ListCheck check_list(FileSystem& fs, std::string_view base);

}  // namespace rd
