/*
 * Counts the blocks of old bytes a copy can overwrite, file by file, and has journal_room turn the
 * counts into bytes. The data file's header, reused records and appended records are added up
 * apart; an index is counted whole.
 */
#include "combine/copy_room.h"

#include <algorithm>
#include <string>
#include <vector>

#include "storage/journal_room.h"
#include "storage/list_names.h"

namespace rd {

uint64_t copy_journal_room(std::string_view to, int record_length, const DataHeader& header, int records,
                           std::span<const uint64_t> index_sizes) {
  const uint64_t length = static_cast<uint64_t>(std::max(record_length, 1));
  const uint64_t data_size = static_cast<uint64_t>(std::max<int>(header.capacity, 0)) * length;
  // Handed out and not in use: the freed records, each taken by one copied record.
  const int freed = std::clamp(header.high_record - kAssumedValuesRecord - header.used_count, 0, records);
  // With 500 handed out, 480 in use and 50 to copy, 18 are reused and 32 appended.
  const uint64_t appended = static_cast<uint64_t>(records - freed);
  const uint64_t above = static_cast<uint64_t>(std::max<int>(header.high_record, 0)) * length;
  // A reused record may straddle a block boundary, hence one block more: 100 bytes count as two.
  uint64_t data_blocks = blocks_overwritten(0, length, data_size) +
                         static_cast<uint64_t>(freed) * ((length + kJournalBlock - 1) / kJournalBlock + 1) +
                         blocks_overwritten(above, above + appended * length, data_size);
  // The parts can count the same block twice, so the whole file's blocks are the limit.
  data_blocks = std::min(data_blocks, blocks_overwritten(0, data_size, data_size));

  const std::string data_name = list_file_name(to, kDataFileKind);
  std::vector<std::string> index_names;
  std::vector<OverwrittenFile> files{{data_name, data_blocks}};
  index_names.reserve(index_sizes.size());
  for (size_t j = 0; j < index_sizes.size(); ++j) {
    index_names.push_back(list_file_name(to, index_file_kind(static_cast<int>(j) + 1)));
    // An empty index adds no blocks but is still listed.
    files.push_back({index_names.back(), blocks_overwritten(0, index_sizes[j], index_sizes[j])});
  }
  return journal_room(files);
}

}  // namespace rd
