/*
 * Lists the print formats and reports of a library file by walking its directory. Each entry
 * closed by the marker leads to a record, which is decoded to collect its damage and encoded again
 * to give the bytes it loads as. Unloadable records are listed too, with their flag set.
 */
#include "repair/stored_records.h"

#include <algorithm>
#include <span>

#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "storage/library_file.h"

namespace rd {
namespace {

// The directory in library record 2 (storage/library_file.cc): 28 entries of a name of 8 characters and
// the marker byte 27; entries 1 to 14 name print formats, 15 to 28 reports, entry k record k + 2.
constexpr int kDirectoryEntries = 28;
constexpr int kEntryBytes = kDirectoryNameWidth + 1;
constexpr uint8_t kEntryMarker = 27;

}  // namespace

std::string StoredRecord::label() const {
  return std::string(kind == Kind::kFormat ? "print format " : "report ") + name + " (library record " +
         std::to_string(record) + ")";
}

std::vector<StoredRecord> read_stored_records(const LibraryImage& library, int item_count) {
  std::vector<StoredRecord> records;
  const auto directory = library.directory();
  // The record spans below are cut from a raw pointer with no bounds check, so a short file must
  // be turned away first.
  if (!directory || library.bytes.size() < static_cast<size_t>(kLibraryFileBytes)) return records;
  for (int k = 1; k <= kDirectoryEntries; ++k) {
    const auto entry = directory->subspan((k - 1) * kEntryBytes, kEntryBytes);
    if (entry.back() != kEntryMarker) continue;
    StoredRecord stored;
    stored.kind = k <= kMaxFormats ? StoredRecord::Kind::kFormat : StoredRecord::Kind::kReport;
    stored.record = k + 2;
    stored.name.assign(entry.begin(), entry.begin() + kDirectoryNameWidth);
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the name
    // becomes empty.
    stored.name.erase(stored.name.find_last_not_of(' ') + 1);
    // Records count from 1: entry 1 is record 3, which starts two record lengths into the file.
    const std::span<const uint8_t, kMappedRecordBytes> bytes(
        library.bytes.data() + static_cast<size_t>(stored.record - 1) * kLibraryRecordLength,
        kMappedRecordBytes);
    if (stored.kind == StoredRecord::Kind::kFormat) {
      FormatDamage damage;
      stored.loaded = encode_format_record(decode_format_record(bytes, &damage));
      stored.findings = std::move(damage.findings);
      stored.unloadable = damage.unloadable;
    } else {
      ReportDamage damage;
      stored.loaded = encode_report_record(decode_report_record(bytes, item_count, &damage));
      stored.findings = std::move(damage.findings);
      stored.unloadable = damage.unloadable;
    }
    records.push_back(std::move(stored));
  }
  return records;
}

}  // namespace rd
