#include "repair/index_rewrite.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/raised_error.h"
#include "index/index_file_format.h"

namespace rd {
namespace {

// The planned size, in 128-byte blocks, of the index file `name` that is to be replaced: as its header
// gives it, else the size of the file (which is written out to its planned size), at most what a
// CreateIndex can be asked for.
int16_t planned_blocks_of(FileSystem& fs, const std::string& name) {
  if (!fs.exists(name)) return 1;
  std::unique_ptr<ByteFile> file = fs.open_bytes(name, OpenMode::kRead);
  uint8_t page[kPageSize];
  uint64_t blocks = file->size() / kIndexBlockSize;
  IndexHeader header;
  if (file->read_at(0, std::span(page, kPageSize)) == kPageSize && decode_header(page, &header) == 0)
    blocks = header.planned_blocks;
  return static_cast<int16_t>(std::clamp<uint64_t>(blocks, 1, INT16_MAX));
}

void raise_status(int16_t status, const std::string& what) {
  if (status != 0) throw RaisedError(status, what);
}

}  // namespace

void write_index_anew(FileSystem& fs, KeyedAccess& keyed_access, const ListIndex& index,
                      const DataImage& data) {
  std::vector<IndexEntry> entries;
  entries.reserve(data.records_in_use().size());
  for (int record : data.records_in_use())
    entries.push_back(
        IndexEntry{data.key(record, index.item, index.key_length), static_cast<int16_t>(record)});
  std::sort(entries.begin(), entries.end());

  const int16_t last_block = static_cast<int16_t>(planned_blocks_of(fs, index.file) - 1);
  const int16_t key_length = static_cast<int16_t>(index.key_length);
  const int16_t number = static_cast<int16_t>(index.number);
  int16_t status = 0;
  keyed_access.CreateIndex(status, index.file, key_length, last_block);
  raise_status(status, "creating " + index.file);
  keyed_access.OpenIndex(status, index.file, number);
  raise_status(status, "opening " + index.file);
  for (const IndexEntry& entry : entries) {
    keyed_access.InsertKey(status, number, entry.record, entry.key);
    if (status != 0) {
      int16_t ignored = 0;
      keyed_access.CloseIndex(ignored, number);
      raise_status(status, "adding record " + std::to_string(entry.record) + " to " + index.file);
    }
  }
  keyed_access.CloseIndex(status, number);
  raise_status(status, "closing " + index.file);
}

}  // namespace rd
