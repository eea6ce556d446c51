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
#include "storage/file_definition.h"

namespace rd {

/// The data file and the indexes of a list checked against each other.
struct RecordsCheck {
  /// The records as a rebuild takes them: the file's size or capacity mended where the records bear it
  /// out, and each record in use or not as the evidence decides. None when the data file cannot be read
  /// as records of the definition.
  std::shared_ptr<const DataImage> data;
  /// The records on which the link and the indexes disagree, and what decided them.
  std::vector<RecordUse> uses;
  /// The faults of the data file, then those of each index in index order.
  std::vector<Fault> faults;
  int64_t fault_count = 0;
  /// The indexes whose items the list has.
  int index_count = 0;
};

/// Checks the data file of list `base` and each index on an item of `definition`, reading them only:
///   1. the data file's size against its capacity and the definition's record length (data_image.h);
///   2. each index file as read_index does (index_check.h), keeping the entries of those that can be read;
///   3. a size that disagrees with the capacity, settled by the records and those entries (data_size.h);
///   4. which records are in use where their links and the indexes disagree (record_use.h);
///   5. the header's counts, the links and the release chain against the records in use (data_check.h),
///      and when they hold no fault, what the programs' own opening of the data file finds;
///   6. each index's entries against the records in use.
/// `reading` names the file being read, for a failure of the host (raised as RaisedError).
RecordsCheck check_records(FileSystem& fs, std::string_view base, const FileDefinition& definition,
                           std::string& reading);

}  // namespace rd
