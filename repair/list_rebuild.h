#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "index/keyed_access.h"
#include "repair/list_check.h"

namespace rd {

/// What a rebuild comes to; the values are rdtool's exit statuses.
enum class RebuildOutcome {
  kRebuilt = 0,       // rebuilt, and the list now checks clean
  kStillDamaged = 1,  // the list holds faults a rebuild cannot mend (told by the check after it, or by
                      // the check before it when its records cannot be read at all)
  kFailed = 2,        // the list could not be read, or a write failed
};

/// The result of rebuilding a list.
struct ListRebuild {
  RebuildOutcome outcome = RebuildOutcome::kRebuilt;
  ListCheck before;                // the check before anything was written
  ListCheck after;                 // the check after the rebuild (when it was carried out)
  std::vector<std::string> mends;  // what was written, in words, in the order written
  std::string failure;             // kFailed: what could not be read or written, and why
};

/// Rebuilds list `base` ("NAME" or "D:NAME") from its data file, as the check before took its records
/// (records_check.h): a record is in use when its link is negative, unless the indexes and the release
/// chain together say otherwise (record_use.h). None is changed but for its link: -1 when in use, its
/// place in the chain when released. All of it is one change of the list under its journal (a file
/// system without one writes in place):
///   0. The print formats and reports of the library file with faults (stored_records.h): one whose
///      faults loading mends is written as it loads; one that cannot be loaded has its directory entry
///      freed, as a deletion frees it.
///   1. The data file: a file cut short after its records handed out is grown back to its capacity with
///      the records cut off as a new file holds them, or a capacity below the records the file holds is
///      set to them (data_size.h); the records whose link and indexes disagree are told with what
///      decided them; when its counts or chain are wrong, high_record is raised to the highest record
///      in use (or taken as that when it lies outside the file), the release chain is written anew
///      through every record of 3 to high_record not in use, keeping the order of its sound part and
///      adding the rest in record order, the links of the assumed values record and of the records above
///      high_record become 0, and used_count is the number of records in use. Links are written before
///      the header.
///   2. Each index whose item the list has, through `keyed_access` (initialised, over `fs`): created
///      empty at the planned size of the file it replaces (the size its header gives, else the file's
///      size), and filled with the keys of the records in use in one batch sorted by key and record
///      number: added in ascending order, as Combine Files adds keys, they fill their pages.
///   3. The list is checked again.
/// Nothing is written when the check before finds that the definition or the data file cannot be read
/// as records. A rebuild cut short leaves the list as it was under the journal; over a file system
/// without one it leaves indexes a second rebuild writes anew. The caller makes sure that no other
/// process has the list in use.
ListRebuild rebuild_list(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base);

}  // namespace rd
