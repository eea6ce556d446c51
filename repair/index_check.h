#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "index/index_file_format.h"
#include "repair/data_image.h"
#include "repair/fault_report.h"
#include "repair/list_indexes.h"

namespace rd {

/// The entries of an index file whose tree holds together and whose keys are as long as its item gives:
/// what it says of the records.
struct IndexRead {
  ListIndex index;
  std::vector<IndexEntry> entries;  // in key order
};

/// Checks the index file of `index` through `fs` (which the check only reads), in this order, each step
/// only when the one before found the file sound enough:
///   1. the file is there and is an index file whose header is whole, consistent and not marked as
///      being changed, with keys of the length the index's item gives;
///   2. it holds every page its header counts, and every page's checksum matches its bytes and its
///      contents are possible (index/index_file_format.h, invariant 3);
///   3. the tree holds together (invariants 1 to 8, as IndexTree::check tests them), and its entries can
///      be stepped through.
/// Gives its entries when the file passed every step and its keys fit. Every fault found is one a
/// rebuild mends. Failures of the host raise RaisedError.
std::optional<IndexRead> read_index(FileSystem& fs, const ListIndex& index, FaultReport& report);

/// Checks the entries of `read` against the records of `data`: every entry names a data record in use by
/// that record's key, and every record in use is named by an entry.
void compare_index_with_records(const IndexRead& read, const DataImage& data, FaultReport& report);

/// A key as a fault shows it: in quotes, trailing blanks removed, as the terminal shows characters.
std::string shown_key(const std::string& key);

}  // namespace rd
