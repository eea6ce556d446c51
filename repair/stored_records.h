#pragma once

#include <string>
#include <vector>

#include "repair/library_image.h"
#include "storage/file_definition.h"

namespace rd {

/// A print format or report stored in a list's library file, read as Define Print Formats and Produce
/// Report load it (labels/print_format.h, labels/report_definition.h).
struct StoredRecord {
  enum class Kind { kFormat, kReport };

  Kind kind = Kind::kFormat;
  int record = 0;    // its library record, 3 to 30
  std::string name;  // its name in the directory, trailing blanks removed
  /// What loading it found wrong, in record order; empty for a sound record.
  std::vector<std::string> findings;
  /// A finding makes it one that cannot be loaded: the programs offer to delete it, and a rebuild
  /// frees its directory entry. Otherwise its findings are mended as it loads.
  bool unloadable = false;
  /// The record as it loads, as the program would store it again.
  LibraryRecordBytes loaded{};

  /// "print format LABELS (library record 3)", "report JUNE (library record 17)".
  std::string label() const;
};

/// The print formats and reports of `library`, a whole library file, for a list of `item_count` items:
/// one for each directory entry that holds a name followed by its marker, in entry order (formats, then
/// reports). Entries that are neither free nor such a name are the directory check's to tell.
std::vector<StoredRecord> read_stored_records(const LibraryImage& library, int item_count);

}  // namespace rd
