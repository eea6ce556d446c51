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

/// Rebuilds list `base` ("NAME" or "D:NAME") from its data file. The list's records in use (link
/// negative) are the truth: none is changed but for a negative link other than -1, which becomes -1.
///   0. The print formats and reports of the library file with faults (stored_records.h): one whose
///      faults loading mends is written as it loads; one that cannot be loaded has its directory entry
///      freed, as a deletion frees it. One change of the list, under its journal.
///   1. The data file, when its counts or chain are wrong: high_record is raised to the highest record
///      in use (or taken as that when it lies outside the file), the release chain is written anew
///      through every record of 3 to high_record not in use, keeping the order of its sound part and
///      adding the rest in record order, the links of the assumed values record and of the records above
///      high_record become 0, and used_count is the number of records in use. Links are written before
///      the header.
///   2. Each index whose item the list has, through `keyed_access` (initialised): created empty at the
///      planned size of the file it replaces (the size its header gives, else the file's size), and
///      filled with the keys of the records in use in one batch sorted by key and record number: added in
///      ascending order, as Combine Files adds keys, they fill their pages.
///   3. The list is checked again.
/// Nothing is written when the check before finds that the definition or the data file cannot be read
/// as records. A rebuild cut short leaves indexes a second rebuild writes anew: it reads only the
/// records. The caller makes sure that no other process has the list in use.
ListRebuild rebuild_list(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base);

}  // namespace rd
