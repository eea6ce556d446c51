#include "storage/journal_room.h"

#include <algorithm>

namespace rd {

namespace {

// The journal's layout: an 8-byte header, then entries of a kind byte, a name length byte, the name, an
// 8-byte offset, a 4-byte count, the bytes (old bytes only) and a 4-byte checksum.
constexpr uint64_t kHeader = 8;
constexpr uint64_t kEntryFixed = 1 + 1 + 8 + 4 + 4;

uint64_t stored_name_length(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name.size() : name.size() - colon - 1;
}

}  // namespace

uint64_t blocks_overwritten(uint64_t from, uint64_t to, uint64_t old_size) {
  to = std::min(to, old_size);
  if (from >= to) return 0;
  return (to - 1) / kJournalBlock - from / kJournalBlock + 1;
}

uint64_t journal_room(std::span<const OverwrittenFile> files) {
  uint64_t room = kHeader;
  for (const OverwrittenFile& file : files) {
    const uint64_t entry = kEntryFixed + stored_name_length(file.name);
    room += entry + file.blocks * (entry + kJournalBlock);
  }
  return room;
}

}  // namespace rd
