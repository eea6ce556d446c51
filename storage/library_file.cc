// The library file NAME.QSB: exactly 32 records of 256 bytes (8192 bytes), written out in full when the
// list is created. Only bytes 1-255 of a record are mapped; byte 256 is written as zero and never read.
//
//   RECORD   CONTENT
//   1        file definition (layout in file_definition.cc)
//   2        directory of print formats and reports (below)
//   3-16     print formats, directory entries 1 to 14
//   17-30    reports, directory entries 15 to 28
//   31, 32   zero bytes, not used
//
// Directory, library record 2; positions counted from 1:
//
//   BYTES    FIELD        ENCODING
//   9k-8     entry k      k = 1 to 28, nine bytes each: the name (text, 8 characters, blank-padded)
//   .. 9k                 followed by the marker byte 27; a free entry is nine zero bytes.
//                         The entry starting at byte p describes record p \ 9 + 3 (entry k: record k+2).
//   1-126    entries 1-14 print formats
//   127-252  entries 15-28 reports
//   253-255  -            zero bytes

#include "storage/library_file.h"

#include <algorithm>
#include <array>

#include "storage/list_names.h"
#include "storage/storage_errors.h"

namespace rd {
namespace {

constexpr int kDefinitionRecord = 1;
constexpr int kDirectoryRecord = 2;
constexpr int kFirstEntryRecord = 3;
constexpr int kLastEntryRecord = 30;
constexpr uint8_t kEntryMarker = 27;
constexpr int kEntryBytes = kDirectoryNameWidth + 1;

struct HalfBounds {
  int first;  // first byte of the half, from 1
  int last;   // last byte of the half
};

HalfBounds bounds_of(DirectoryHalf half) {
  return half == DirectoryHalf::kFormats ? HalfBounds{1, 126} : HalfBounds{127, 252};
}

// The search looks for the pattern anywhere from the start of the half, as the directory has always been
// searched. A find counts only when the whole entry lies within the half: in an intact directory every
// entry does, and a damaged one can then never make a print format operation touch a report's entry or
// record (a find at byte 126 would describe record 17).
std::optional<int> search(const LibraryRecordBytes& directory, std::span<const uint8_t> pattern,
                          DirectoryHalf half) {
  const HalfBounds bounds = bounds_of(half);
  auto begin = directory.begin() + (bounds.first - 1);
  auto found = std::search(begin, directory.end(), pattern.begin(), pattern.end());
  if (found == directory.end()) return std::nullopt;
  const int p = static_cast<int>(found - directory.begin()) + 1;
  if (p + kEntryBytes - 1 > bounds.last) return std::nullopt;
  return p;
}

// The first byte of the first free entry of the half. Only whole entries count: nine zero bytes that
// begin inside an entry (the zero marker of a damaged entry and the free entry after it) are not a
// place where a name may go, for the entry written there would describe the record of the next entry
// one byte out of place.
std::optional<int> first_free_entry(const LibraryRecordBytes& directory, DirectoryHalf half) {
  const HalfBounds bounds = bounds_of(half);
  for (int p = bounds.first; p + kEntryBytes - 1 <= bounds.last; p += kEntryBytes) {
    const auto entry = directory.begin() + (p - 1);
    if (std::all_of(entry, entry + kEntryBytes, [](uint8_t byte) { return byte == 0; })) return p;
  }
  return std::nullopt;
}

int record_of_entry(int p) { return p / 9 + 3; }

void check_entry_record(int record) {
  if (record < kFirstEntryRecord || record > kLastEntryRecord) {
    throw RaisedError(error_number::kLibraryRecordOutside,
                      "library record " + std::to_string(record) + " is not a print format or report record");
  }
}

std::array<uint8_t, kEntryBytes> entry_for(std::string_view name) {
  std::array<uint8_t, kEntryBytes> entry;
  entry.fill(' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), kDirectoryNameWidth), entry.begin());
  entry[kDirectoryNameWidth] = kEntryMarker;
  return entry;
}

}  // namespace

LibraryRecordBytes LibraryFile::read_mapped(int record) {
  std::array<uint8_t, kLibraryRecordLength> buffer;
  if (!file_->read(record, buffer)) {
    throw RaisedError(error_number::kLibraryFileShort,
                      "library file ends before record " + std::to_string(record));
  }
  LibraryRecordBytes mapped;
  std::copy_n(buffer.begin(), kMappedRecordBytes, mapped.begin());
  return mapped;
}

void LibraryFile::write_mapped(int record, std::span<const uint8_t, kMappedRecordBytes> bytes) {
  std::array<uint8_t, kLibraryRecordLength> buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  file_->write(record, buffer);
}

FileDefinition LibraryFile::ReadFileDefinition() {
  return decode_file_definition(read_mapped(kDefinitionRecord));
}

void LibraryFile::WriteFileDefinition(const FileDefinition& definition) {
  write_mapped(kDefinitionRecord, encode_file_definition(definition));
}

std::optional<int> LibraryFile::FindDirectoryEntry(std::string_view name, DirectoryHalf half) {
  const auto found = search(read_mapped(kDirectoryRecord), entry_for(name), half);
  if (!found) return std::nullopt;
  return record_of_entry(*found);
}

std::optional<int> LibraryFile::AddDirectoryEntry(std::string_view name, DirectoryHalf half) {
  LibraryRecordBytes directory = read_mapped(kDirectoryRecord);
  const std::optional<int> found = first_free_entry(directory, half);
  if (!found) return std::nullopt;
  const auto entry = entry_for(name);
  std::copy(entry.begin(), entry.end(), directory.begin() + (*found - 1));
  write_mapped(kDirectoryRecord, directory);
  return record_of_entry(*found);
}

void LibraryFile::FreeDirectoryEntry(int record) {
  check_entry_record(record);
  LibraryRecordBytes directory = read_mapped(kDirectoryRecord);
  // Entry of record r: bytes 9r-26 to 9r-18.
  std::fill_n(directory.begin() + (9 * record - 27), kEntryBytes, 0);
  write_mapped(kDirectoryRecord, directory);
}

LibraryRecordBytes LibraryFile::read_directory() { return read_mapped(kDirectoryRecord); }

LibraryRecordBytes LibraryFile::read_library_record(int record) {
  check_entry_record(record);
  return read_mapped(record);
}

void LibraryFile::write_library_record(int record, std::span<const uint8_t, kMappedRecordBytes> bytes) {
  check_entry_record(record);
  write_mapped(record, bytes);
}

LibraryFile open_library_file(FileSystem& fs, std::string_view base) {
  const std::string name = list_file_name(base, kLibraryFileKind);
  if (!list_file_exists(fs, name)) throw RaisedError(error_number::kFileNotFound, name);
  auto file = fs.open_records(name, kLibraryRecordLength);
  if (file->record_count() < kLibraryRecords) {
    throw RaisedError(error_number::kLibraryFileShort,
                      name + " holds " + std::to_string(file->record_count()) + " records");
  }
  return LibraryFile(std::move(file));
}

LibraryFile create_library_file(FileSystem& fs, std::string_view base, const FileDefinition& definition) {
  const std::string name = list_file_name(base, kLibraryFileKind);
  // A longer file of the same name would keep its tail; the new file is exactly 8192 bytes.
  if (list_file_exists(fs, name)) fs.remove(name);
  LibraryFile library(fs.open_records(name, kLibraryRecordLength));
  const LibraryRecordBytes zeros{};
  for (int record = 2; record <= kLibraryRecords; ++record) library.write_mapped(record, zeros);
  library.WriteFileDefinition(definition);
  return library;
}

}  // namespace rd
