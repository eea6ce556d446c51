#include "repair/list_check.h"

#include <algorithm>
#include <optional>

#include "host/raised_error.h"
#include "repair/library_image.h"
#include "repair/list_indexes.h"
#include "repair/read_only_file_system.h"
#include "repair/records_check.h"
#include "repair/stored_records.h"
#include "storage/data_file.h"
#include "storage/library_file.h"
#include "storage/list_names.h"

namespace rd {
namespace {

// The directory in library record 2 (storage/library_file.cc): 28 entries of a name of 8 characters and
// the marker byte 27; a free entry is nine zero bytes.
constexpr int kDirectoryEntries = 28;
constexpr int kEntryBytes = kDirectoryNameWidth + 1;
constexpr uint8_t kEntryMarker = 27;
// Entry k belongs to library record k + 2: entries 1 to 14 are the print formats in records 3 to
// 16, entries 15 to 28 the reports in records 17 to 30.
constexpr int kFormatEntries = 14;

std::string number(int64_t value) { return std::to_string(value); }

// Faults of the definition in library record 1; none of them a rebuild can mend.
void check_definition(const FileDefinition& definition, const std::string& file, FaultReport& report) {
  const int items = definition.item_count();
  if (definition.trimmed_name(1).empty()) report.add(file, "item 1 has no name", Mend::kBackup);
  // A record takes 3 bytes besides its items: items of 15, 10 and 12 give 40.
  int total = 3;
  for (int i = 1; i <= items; ++i) total += definition.item_lengths[i];
  if (total > kMaxRecordLength) {
    report.add(file,
               "the item lengths add up to records of " + number(total) + " bytes, more than " +
                   number(kMaxRecordLength),
               Mend::kBackup);
  }
  for (int j = 1; j <= definition.index_count(); ++j) {
    const int item = definition.index_item(j);
    if (item >= 1 && item <= items) continue;
    // Item 0 is an index on nothing. With index items 1, 0 and 3, j = 2 comes here and the message
    // names item 3, which cross index 2 is on.
    if (item == 0) {
      report.add(file,
                 j == 1 ? std::string("the primary index names no item")
                        : "cross index 2 is on item " + number(definition.index_item(3)) +
                              ", but cross index 1 names no item",
                 Mend::kBackup);
    } else {
      report.add(file,
                 "the " + index_name(j) + " names item " + number(item) + ", but the list has items 1 to " +
                     number(items),
                 Mend::kBackup);
    }
  }
}

// Faults of the directory in library record 2: an entry is free or a name followed by its marker.
void check_directory(std::span<const uint8_t> directory, const std::string& file, FaultReport& report) {
  for (int k = 1; k <= kDirectoryEntries; ++k) {
    const auto entry = directory.subspan((k - 1) * kEntryBytes, kEntryBytes);
    const bool free = std::all_of(entry.begin(), entry.end(), [](uint8_t byte) { return byte == 0; });
    // A free entry ends in 0, not in the marker, so it needs its own test; the characters of a
    // name are not looked at.
    if (free || entry.back() == kEntryMarker) continue;
    const bool format = k <= kFormatEntries;
    report.add(file,
               "directory entry " + number(k) + " (" + (format ? "print format" : "report") + " record " +
                   number(k + 2) + ") is neither free nor a name followed by its marker",
               Mend::kBackup);
  }
}

// Faults of the print formats and reports the directory names, as the programs load them. A rebuild
// mends each: it writes a record whose faults loading mends as it loads, and frees the directory entry of
// one that cannot be loaded.
void check_stored_records(const LibraryImage& library, const FileDefinition& definition,
                          const std::string& file, FaultReport& report) {
  for (const StoredRecord& stored : read_stored_records(library, definition.item_count())) {
    const std::string label = stored.label() + (stored.unloadable ? ", which cannot be loaded: " : ": ");
    for (const std::string& finding : stored.findings) report.add(file, label + finding, Mend::kRebuild);
  }
}

// Faults of the library file; gives the definition when it holds items to read records by.
std::optional<FileDefinition> check_library_file(FileSystem& fs, const std::string& name,
                                                 FaultReport& report) {
  const LibraryImage library = read_library_image(fs, name);
  const size_t size = library.bytes.size();
  if (size < static_cast<size_t>(kLibraryFileBytes)) {
    report.add(name,
               "holds " + number(size) + " bytes, fewer than its " + number(kLibraryRecords) +
                   " records of " + number(kLibraryRecordLength) + " (" + number(kLibraryFileBytes) + ")",
               Mend::kBackup);
  }
  if (size < static_cast<size_t>(kMappedRecordBytes)) {
    report.add(name, "is too short to hold the list's definition (library record 1)", Mend::kBackup);
  } else if (library.no_items) {
    report.add(name, "the definition holds no items: item 1 has length 0", Mend::kBackup);
  } else {
    check_definition(*library.definition, name, report);
  }
  if (const auto directory = library.directory()) check_directory(*directory, name, report);
  if (library.definition) check_stored_records(library, *library.definition, name, report);
  return library.definition;
}

}  // namespace

// True as well when no fault is held, even if the list could not be read, so the outcome has to be
// looked at first.
bool ListCheck::rebuild_mends_all() const {
  return std::none_of(faults.begin(), faults.end(),
                      [](const Fault& fault) { return fault.mend == Mend::kBackup; });
}

ListCheck check_list(FileSystem& real_fs, std::string_view base) {
  ReadOnlyFileSystem fs(real_fs);
  ListCheck result;
  FaultReport report;
  // The faults of the data file and the indexes, after the library file's.
  std::vector<Fault> record_faults;
  int64_t record_fault_count = 0;
  std::string reading = list_file_name(base, kLibraryFileKind);
  try {
    const std::string library_name = reading;
    if (!fs.exists(library_name)) {
      result.outcome = CheckOutcome::kUnreadable;
      result.unreadable = library_name + ": not found, so the list's definition cannot be read";
      return result;
    }
    const std::optional<FileDefinition> definition = check_library_file(fs, library_name, report);

    if (definition) {
      const RecordsCheck records = check_records(fs, base, *definition, reading);
      result.records_readable = records.data != nullptr;
      if (records.data) {
        result.records_in_use = static_cast<int>(records.data->records_in_use().size());
        result.capacity = records.data->capacity();
      }
      result.records = records.data;
      result.record_uses = records.uses;
      result.index_count = records.index_count;
      record_faults = records.faults;
      record_fault_count = records.fault_count;
    }
  } catch (const RaisedError& error) {
    result.outcome = CheckOutcome::kUnreadable;
    result.unreadable = reading + ": " + error.what();
  }
  result.faults = report.faults();
  result.faults.insert(result.faults.end(), record_faults.begin(), record_faults.end());
  result.fault_count = report.count() + record_fault_count;
  if (result.outcome != CheckOutcome::kUnreadable && result.fault_count > 0)
    result.outcome = CheckOutcome::kDamaged;
  return result;
}

}  // namespace rd
