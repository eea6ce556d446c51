#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/change_journal.h"
#include "host/disk_services.h"
#include "host/file_system.h"

namespace rd {

/// The room a list's changes need for their journal (docs/JOURNAL.md, "The kept journal"): a list keeps
/// its journal at the size the largest single change needs, so that every addition, change and deletion
/// fits on a disk that has filled up since; work whose journal can grow beyond that asks first whether
/// the drive has the room.

/// The most bytes the journal of one change of a list takes: an addition, a change or a deletion of a
/// record in Update File (or a reused record of Combine Files), a print format or report stored or
/// deleted, a rename. `record_length` is the data file's, `index_file_bytes` the sizes of the index files
/// (index 1 first).
uint64_t change_journal_bound(int record_length, std::span<const uint64_t> index_file_bytes);

/// The bound for list `base` as its files stand: the index files' sizes as they are (an index that grew
/// counts as it is now).
uint64_t change_journal_bound_of(FileSystem& fs, std::string_view base, int record_length);

/// Keeps the journal of list `base` at the bound of its changes where it has none (a list made before
/// lists kept one) or a smaller one, when the drive has the room; without it, each change makes its
/// journal as it goes, as before. Never raises: a list whose journal cannot be kept is still changed.
void keep_list_journal(FileSystem& fs, std::string_view base, int record_length);

/// The most bytes the journal of a change that adds `records` records to a list takes (an import, a
/// batch of Combine Files): the data header and each record's blocks, at most every block of the data
/// file of `data_file_bytes`, and every block of each index file (index_file_bytes, index 1 first),
/// which one insertion that writes its tree anew may overwrite.
uint64_t records_journal_bound(int record_length, int64_t records, uint64_t data_file_bytes,
                               std::span<const uint64_t> index_file_bytes);

/// Whether the drive of list `base` holds the room a change's journal of `needed` bytes takes.
struct JournalRoom {
  uint64_t needed = 0;  // the journal's bytes at most
  uint64_t held = 0;    // what the list's kept journal already holds
  uint64_t free = 0;    // the drive's free bytes
  uint64_t unit = 1;    // the drive's allocation unit: the journal grows by whole units
  /// The bytes more the drive would need (0: it has the room).
  uint64_t missing() const;
};
/// The room for a journal of `needed` bytes on the drive of list `base`. Error 150 when the free-space
/// query fails.
JournalRoom journal_room(FileSystem& fs, DiskServices& disk, std::string_view base, uint64_t needed);

/// The journal of one change of given files (Combine Files' copy asks this before its first write): the
/// journal keeps the old length of every file the change writes and the old bytes of every block of
/// kJournalBlock bytes below that length which the change overwrites, each in an entry of its own.

/// The block the journal keeps old bytes in.
inline constexpr uint64_t kJournalBlock = JournaledFileSystem::kJournalBlock;

/// A file a change writes, as its journal sees it.
struct OverwrittenFile {
  std::string_view name;  // the file's DOS name; the journal keeps its extension
  uint64_t blocks = 0;    // blocks below its old length the change may overwrite, at most
};

/// The blocks that the bytes from `from` up to (not including) `to` lie in, counting only those below
/// `old_size`: bytes past a file's old length need no old bytes kept.
uint64_t blocks_overwritten(uint64_t from, uint64_t to, uint64_t old_size);

/// The most bytes the journal of a change of `files` comes to: its header, and for each file its old
/// length and the old bytes of each of its blocks, every entry with the file's name and its checksum.
uint64_t journal_room(std::span<const OverwrittenFile> files);

/// The sizes of the list's index files as they are, index 1 first (files that are not there left out).
std::vector<uint64_t> index_file_sizes(FileSystem& fs, std::string_view base);

}  // namespace rd
