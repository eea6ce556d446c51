#include "storage/journal_room.h"

#include <algorithm>

#include "host/change_journal.h"
#include "host/raised_error.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {

namespace {

using Journal = JournaledFileSystem;

// A journal names each file of its own list by its extension, the dot included (".DAT"); a rename names
// the file's old name in full, at most 8 + 1 + 3 characters without the drive.
constexpr uint64_t kOwnName = 4;
constexpr uint64_t kLongestName = 12;
constexpr uint64_t kBlock = Journal::kJournalBlock;

uint64_t blocks_of(uint64_t bytes) { return (bytes + kBlock - 1) / kBlock; }
// A file's old length, noted once per change for every file the change writes, with its sample.
constexpr uint64_t kOldLength = Journal::entry_bytes(kOwnName, Journal::kJournalSample);
// The old bytes of `blocks` blocks.
uint64_t old_blocks(uint64_t blocks) { return blocks * Journal::entry_bytes(kOwnName, kBlock); }

}  // namespace

// Each kind of change writes, at most:
// - Update File (and a reused record of Combine Files): in the data file the header (record 1, bytes 0 to
//   L) and one record anywhere, whose L bytes lie in at most (L - 1) / 512 + 2 blocks; an addition writes
//   both, a deletion both, a change the record alone, the assumed values record 2 alone. In each index
//   one deletion and one insertion: an insertion whose split needs a page beyond those the file holds
//   writes the tree anew over every page of the file, the header page included, so every block of the
//   file may be overwritten; pages the file grows by (when even the smallest tree would not fit) need no
//   old bytes, only the old length.
// - A print format or a report stored or deleted: the directory record and its own record of the
//   library file; library records are 256 bytes long and start at multiples of 256, so each lies in
//   one block.
// - A rename: each of the list's files moved, its old name and its new one.
// - Define File's creation: the old length "was not there" of each file it makes, the journal's own too.
// The bound is the journal's header and the largest of these.
uint64_t change_journal_bound(int record_length, std::span<const uint64_t> index_file_bytes) {
  const uint64_t length = static_cast<uint64_t>(std::max(record_length, 1));
  uint64_t record_change = kOldLength + old_blocks(blocks_of(length) + (length - 1) / kBlock + 2);
  for (uint64_t bytes : index_file_bytes) record_change += kOldLength + old_blocks(blocks_of(bytes));
  const uint64_t library_change = kOldLength + old_blocks(2);
  static_assert(kBlock % kLibraryRecordLength == 0);
  const uint64_t rename = kListFileCount * Journal::entry_bytes(kLongestName, kOwnName);
  const uint64_t creation = (kListFileCount + 1) * kOldLength;
  return Journal::kJournalHeader + std::max({record_change, library_change, rename, creation});
}

uint64_t records_journal_bound(int record_length, int64_t records, uint64_t data_file_bytes,
                               std::span<const uint64_t> index_file_bytes) {
  const uint64_t length = static_cast<uint64_t>(std::max(record_length, 1));
  const uint64_t per_record = (length - 1) / kBlock + 2;
  const uint64_t data_blocks =
      std::min(blocks_of(data_file_bytes),
               blocks_of(length) + static_cast<uint64_t>(std::max<int64_t>(records, 0)) * per_record);
  uint64_t bytes = Journal::kJournalHeader + kOldLength + old_blocks(data_blocks);
  for (uint64_t size : index_file_bytes) bytes += kOldLength + old_blocks(blocks_of(size));
  return bytes;
}

std::vector<uint64_t> index_file_sizes(FileSystem& fs, std::string_view base) {
  std::vector<uint64_t> sizes;
  for (int j = 1; j <= kMaxIndexes; ++j) {
    const std::string name = list_file_name(base, index_file_kind(j));
    if (fs.exists(name)) sizes.push_back(fs.open_bytes(name, OpenMode::kRead)->size());
  }
  return sizes;
}

uint64_t change_journal_bound_of(FileSystem& fs, std::string_view base, int record_length) {
  return change_journal_bound(record_length, index_file_sizes(fs, base));
}

void keep_list_journal(FileSystem& fs, std::string_view base, int record_length) {
  try {
    fs.keep_journal(list_journal_name(base), change_journal_bound_of(fs, base, record_length));
  } catch (const RaisedError&) {
    // No room for it (or a disk error, which the change itself will meet and tell): each change then
    // makes its journal as it goes.
  }
}

uint64_t JournalRoom::missing() const {
  if (needed <= held) return 0;
  const uint64_t growth = (needed - held + unit - 1) / unit * unit;
  return growth > free ? growth - free : 0;
}

JournalRoom journal_room(FileSystem& fs, DiskServices& disk, std::string_view base, uint64_t needed) {
  JournalRoom room;
  room.needed = needed;
  const std::string journal = list_journal_name(base);
  if (fs.exists(journal)) room.held = fs.open_bytes(journal, OpenMode::kRead)->size();
  std::string drive = " ";
  if (base.size() >= 2 && base[1] == ':') {
    drive[0] = base[0];
  } else {
    disk.GetCurrentDrive(drive);
  }
  int16_t status = 0, free_units = 0, unit_size = 0;
  const int16_t drive_number = static_cast<int16_t>((drive[0] & ~0x20) - 'A');
  disk.GetDiskFreeSpace(status, free_units, unit_size, drive_number);
  if (status != 0 || unit_size <= 0) {
    throw RaisedError(error_number::kFreeSpaceQueryFailed, "free space of drive " + drive.substr(0, 1));
  }
  room.unit = static_cast<uint64_t>(unit_size);
  room.free = static_cast<uint64_t>(std::max<int16_t>(free_units, 0)) * room.unit;
  return room;
}

namespace {

// A file of the list is named in its journal by its extension alone, the dot included.
uint64_t stored_name_length(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t colon = name.find(':');
  if (dot != std::string_view::npos && (colon == std::string_view::npos || dot > colon))
    return name.size() - dot;
  return colon == std::string_view::npos ? name.size() : name.size() - colon - 1;
}

}  // namespace

uint64_t blocks_overwritten(uint64_t from, uint64_t to, uint64_t old_size) {
  to = std::min(to, old_size);
  if (from >= to) return 0;
  return (to - 1) / kJournalBlock - from / kJournalBlock + 1;
}

uint64_t journal_room(std::span<const OverwrittenFile> files) {
  uint64_t room = JournaledFileSystem::kJournalHeader;
  for (const OverwrittenFile& file : files) {
    const uint64_t name = stored_name_length(file.name);
    room += JournaledFileSystem::entry_bytes(name, JournaledFileSystem::kJournalSample) +
            file.blocks * JournaledFileSystem::entry_bytes(name, kJournalBlock);
  }
  return room;
}

}  // namespace rd
