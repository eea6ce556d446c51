#pragma once

#include "host/file_system.h"
#include "repair/data_image.h"
#include "repair/fault_report.h"
#include "repair/list_indexes.h"

namespace rd {

/// Checks the index file of `index` through `fs` (which the check only reads), in this order, each step
/// only when the one before found the file sound enough:
///   1. the file is there and is an index file whose header is whole, consistent and not marked as
///      being changed, with keys of the length the index's item gives;
///   2. it holds every page its header counts, and every page's checksum matches its bytes and its
///      contents are possible (index/index_file_format.h, invariant 3);
///   3. the tree holds together (invariants 1 to 8, as IndexTree::check tests them);
///   4. when `data` is given, its entries against the records: every entry names a data record in use
///      by that record's key, and every record in use is named by an entry.
/// Every fault found is one a rebuild mends. Failures of the host raise RaisedError.
void check_index(FileSystem& fs, const ListIndex& index, const DataImage* data, FaultReport& report);

/// A key as a fault shows it: in quotes, trailing blanks removed, as the terminal shows characters.
std::string shown_key(const std::string& key);

}  // namespace rd
