#pragma once

// The room on the disk the journal of one change of a list can take (docs/JOURNAL.md): the journal keeps
// the old length of every file the change writes and the old bytes of every block of 512 bytes below
// that length which the change overwrites, each in an entry of its own with the file's name and a
// checksum. A change that writes many records (Combine Files, an import) asks this before its first
// write, so that a disk too full for its journal is told at once instead of part way.

#include <cstdint>
#include <span>
#include <string_view>

namespace rd {

/// The block the journal keeps old bytes in.
inline constexpr uint64_t kJournalBlock = 512;

/// A file a change writes, as its journal sees it.
struct OverwrittenFile {
  std::string_view name;  // the file's DOS name; the journal keeps it without the drive
  uint64_t blocks = 0;    // blocks below its old length the change may overwrite, at most
};

/// The blocks that the bytes from `from` up to (not including) `to` lie in, counting only those below
/// `old_size`: bytes past a file's old length need no old bytes kept.
uint64_t blocks_overwritten(uint64_t from, uint64_t to, uint64_t old_size);

/// The most bytes the journal of a change of `files` comes to: its header, and for each file its old
/// length and the old bytes of each of its blocks, every entry with the file's name and its checksum.
uint64_t journal_room(std::span<const OverwrittenFile> files);

}  // namespace rd
