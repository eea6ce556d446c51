// Fuzz target: the directory of print formats and reports, library record 2 (storage/library_file.h),
// through the operations that search and change it, and the print format and report names read from it.
//
// Input: byte 0, bits 0-3: a library file cut short to (value * 512 + the next byte) bytes when the
// value is below 15; then the 255 bytes of the directory (zero-padded); then operations, each a byte
// (bits 0-1: find, add, free, list; bit 2: the reports half; bit 3: the name is taken from the directory
// entry the next byte names, else the next byte gives its length and the name follows) and what it needs.
//
// Checks: a file shorter than 32 records is refused with 141; a find gives a record of its own half or
// none, and never misses an entry that stands whole at its place; an add changes nothing but the nine
// bytes of one whole entry of its half, the entry of the record it gives (or nothing at all when no
// whole entry is free), and the name is found after it; a free empties exactly its entry, or refuses a
// record outside 3 to 30 with 146 and changes nothing; the lists name exactly the entries that are not
// empty; no operation writes any record but the directory.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "labels/print_format.h"
#include "storage/library_file.h"
#include "storage/storage_errors.h"

namespace rd::fuzz {
namespace {

constexpr int kEntryBytes = kDirectoryNameWidth + 1;
constexpr uint8_t kMarker = 27;

struct Half {
  DirectoryHalf half;
  int first_offset;  // from 0, of the half's bytes
  int end_offset;    // past its last byte
  int first_record;
  int last_record;
};

Half half_of(bool reports) {
  return reports ? Half{DirectoryHalf::kReports, 126, 252, 17, 30}
                 : Half{DirectoryHalf::kFormats, 0, 126, 3, 16};
}

std::vector<uint8_t> entry_bytes(const std::string& name) {
  std::vector<uint8_t> entry(kEntryBytes, ' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), kDirectoryNameWidth), entry.begin());
  entry[kDirectoryNameWidth] = kMarker;
  return entry;
}

std::vector<uint8_t> directory_of(const std::vector<uint8_t>& file) {
  return std::vector<uint8_t>(file.begin() + kLibraryRecordLength,
                              file.begin() + kLibraryRecordLength + kMappedRecordBytes);
}

// Every byte of the file outside the directory record is as it was (its byte 256, which is never read,
// is written as zero).
void require_only_directory_changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  require(after.size() == before.size(), "the library file keeps its size");
  const size_t from = kLibraryRecordLength, to = 2 * kLibraryRecordLength;
  require(std::equal(before.begin(), before.begin() + from, after.begin()) &&
              std::equal(before.begin() + to, before.end(), after.begin() + to),
          "no record but the directory is written");
}

void find(LibraryFile& library, const std::vector<uint8_t>& directory, const std::string& name,
          const Half& h) {
  const std::optional<int> record = library.FindDirectoryEntry(name, h.half);
  const std::vector<uint8_t> entry = entry_bytes(name);
  if (record) require(*record >= h.first_record && *record <= h.last_record, "a find stays in its half");
  for (int r = h.first_record; r <= h.last_record; ++r) {
    const auto at = directory.begin() + kEntryBytes * (r - 3);
    if (std::equal(entry.begin(), entry.end(), at)) {
      require(record && *record <= r, "an entry that stands whole at its place is found");
      break;
    }
  }
  if (h.half == DirectoryHalf::kFormats) {
    const std::optional<int> slot = FindFormat(library, name);
    require(slot.has_value() == record.has_value() && (!slot || *slot == *record - 2), "FindFormat agrees");
  }
}

void add(LibraryFile& library, MemoryFileSystem& files, const std::string& name, const Half& h) {
  const std::vector<uint8_t> before = *files.bytes_of("FUZZ.QSB");
  const std::optional<int> record = library.AddDirectoryEntry(name, h.half);
  const std::vector<uint8_t> after = *files.bytes_of("FUZZ.QSB");
  if (!record) {
    require(after == before, "a full half changes nothing");
    const std::vector<uint8_t> directory = directory_of(before);
    for (int p = h.first_offset; p + kEntryBytes <= h.end_offset; p += kEntryBytes) {
      require(!std::all_of(directory.begin() + p, directory.begin() + p + kEntryBytes,
                           [](uint8_t b) { return b == 0; }),
              "a half is full only without a whole entry of nine zero bytes in it");
    }
    return;
  }
  require(*record >= h.first_record && *record <= h.last_record, "an add stays in its half");
  require_only_directory_changed(before, after);
  const std::vector<uint8_t> old_directory = directory_of(before), new_directory = directory_of(after);
  int first = -1, last = -1;
  for (int i = 0; i < kMappedRecordBytes; ++i) {
    if (old_directory[i] == new_directory[i]) continue;
    if (first < 0) first = i;
    last = i;
  }
  require(first < 0 || (first >= h.first_offset && last < h.end_offset && last - first < kEntryBytes &&
                        (first - h.first_offset) / kEntryBytes == (last - h.first_offset) / kEntryBytes),
          "an add writes one whole entry of its half");
  require(first < 0 || *record == 3 + first / kEntryBytes, "an add writes the entry of the record it gives");
  const std::optional<int> found = library.FindDirectoryEntry(name, h.half);
  require(found && *found <= *record, "an added name is found");
}

void free_entry(LibraryFile& library, MemoryFileSystem& files, int record) {
  const std::vector<uint8_t> before = *files.bytes_of("FUZZ.QSB");
  try {
    library.FreeDirectoryEntry(record);
  } catch (const RaisedError& error) {
    require_error_in(error, {error_number::kLibraryRecordOutside});
    require(record < 3 || record > 30, "only records outside 3 to 30 are refused");
    require(*files.bytes_of("FUZZ.QSB") == before, "a refused free changes nothing");
    return;
  }
  require(record >= 3 && record <= 30, "a free of a record outside 3 to 30 is refused");
  const std::vector<uint8_t> after = *files.bytes_of("FUZZ.QSB");
  require_only_directory_changed(before, after);
  std::vector<uint8_t> expected = directory_of(before);
  std::fill_n(expected.begin() + kEntryBytes * (record - 3), kEntryBytes, 0);
  require(directory_of(after) == expected, "a free empties exactly its entry");
}

void list(LibraryFile& library, const std::vector<uint8_t>& directory) {
  const std::vector<FormatListEntry> formats = ListFormats(library);
  size_t next = 0;
  for (int slot = 1; slot <= kMaxFormats; ++slot) {
    const auto at = directory.begin() + kEntryBytes * (slot - 1);
    const bool empty = std::all_of(at, at + kDirectoryNameWidth, [](uint8_t b) { return b == 0; });
    if (empty) continue;
    require(next < formats.size() && formats[next].slot == slot &&
                formats[next].name == std::string(at, at + kDirectoryNameWidth),
            "ListFormats names every entry that is not empty, in order");
    const PrintFormat format = LoadFormat(library, slot);
    require(format.name == formats[next].name && format.slot == slot, "LoadFormat takes the entry's name");
    ++next;
  }
  require(next == formats.size(), "ListFormats names nothing else");
}

void run(ByteReader& input) {
  const uint8_t first = input.byte();
  std::vector<uint8_t> file(kLibraryFileBytes);
  // Records 1 and 3 to 32 hold a byte of their own everywhere, so that a write to them shows.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i / kLibraryRecordLength + 1);
  if ((first & 15) != 15) {
    const size_t cut = (first & 15) * 512 + input.byte();
    file.resize(std::min(cut, file.size()));
    MemoryFileSystem files;
    files.put("FUZZ.QSB", file);
    try {
      open_library_file(files, "FUZZ");
      require(file.size() == static_cast<size_t>(kLibraryFileBytes), "a short library file is refused");
    } catch (const RaisedError& error) {
      require_error_in(error, {error_number::kLibraryFileShort});
      require(file.size() < static_cast<size_t>(kLibraryFileBytes), "only a short library file is refused");
    }
    if (file.size() < static_cast<size_t>(kLibraryFileBytes)) return;
  }
  const std::vector<uint8_t> directory = input.padded(kMappedRecordBytes);
  std::copy(directory.begin(), directory.end(), file.begin() + kLibraryRecordLength);
  file[2 * kLibraryRecordLength - 1] = 0xEE;  // byte 256 of the directory record is never read
  MemoryFileSystem files;
  files.put("FUZZ.QSB", file);
  LibraryFile library = open_library_file(files, "FUZZ");

  for (int step = 0; step < 64 && !input.empty(); ++step) {
    const uint8_t op = input.byte();
    const Half h = half_of(op & 4);
    std::string name;
    const std::vector<uint8_t> now = directory_of(*files.bytes_of("FUZZ.QSB"));
    if (op & 8) {
      const int entry = input.byte() % 28;
      name.assign(now.begin() + kEntryBytes * entry, now.begin() + kEntryBytes * entry + kDirectoryNameWidth);
    } else {
      const std::vector<uint8_t> bytes = input.bytes(input.byte() % 12);
      name.assign(bytes.begin(), bytes.end());
    }
    switch (op & 3) {
      case 0:
        find(library, now, name, h);
        break;
      case 1:
        add(library, files, name, h);
        break;
      case 2:
        free_entry(library, files, static_cast<uint8_t>(name.empty() ? 0 : name[0]) % 34);
        break;
      case 3:
        list(library, now);
        break;
    }
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  rd::fuzz::run(input);
  return 0;
}
