// Fuzz target: library record 1, the file definition (storage/file_definition.h).
//
// Input: the 255 mapped bytes of the record (a shorter input is padded with zero bytes, a longer one cut).
// Every byte pattern is a definition, so the checks are about what a program does with it next:
//   - encoding the definition gives back every byte a field covers, and zeros elsewhere;
//   - the derived counts lie within their ranges, and the layout the data file is opened with (through
//     the hand-over block, as the programs open it) is the one the definition gives;
//   - the library file carries the record through create, open and ReadFileDefinition unchanged;
//   - a data file created with that layout opens again with the layout the block gives.

#include <algorithm>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "handover/handover_block.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"
#include "storage/storage_errors.h"

namespace rd::fuzz {
namespace {

// Byte offsets of the record that no field covers.
bool is_unused_byte(size_t offset) { return (offset >= 42 && offset <= 44) || offset >= 241; }

bool same_definition(const FileDefinition& a, const FileDefinition& b) {
  return a.title == b.title && a.item_names == b.item_names && a.item_lengths == b.item_lengths;
}

bool same_layout(const RecordLayout& a, const RecordLayout& b) {
  return a.record_length == b.record_length && a.item_count == b.item_count &&
         a.item_lengths == b.item_lengths;
}

void check_definition(const LibraryRecordBytes& record) {
  const FileDefinition definition = decode_file_definition(record);
  require(definition.title.size() == kTitleWidth, "title keeps its width");
  for (int i = 1; i <= kMaxItems; ++i)
    require(definition.item_names[i].size() == kItemNameWidth, "name width");

  const LibraryRecordBytes encoded = encode_file_definition(definition);
  for (size_t offset = 0; offset < encoded.size(); ++offset) {
    require(encoded[offset] == (is_unused_byte(offset) ? 0 : record[offset]),
            "encoding gives back every mapped byte and zeros where no field is");
  }

  const int items = definition.item_count();
  require(items >= 0 && items <= kMaxItems, "item count 0 to 14");
  for (int i = 1; i <= items; ++i) require(definition.item_lengths[i] > 0, "counted items have a length");
  require(items == kMaxItems || definition.item_lengths[items + 1] == 0, "the count stops at the first 0");
  const int record_length = definition.record_length();
  require(record_length >= kMinRecordLength && record_length <= 3 + kMaxItems * 255, "record length range");
  require(definition.index_count() >= 1 && definition.index_count() <= kMaxIndexes, "index count 1 to 3");
  for (int j = 1; j <= kMaxIndexes; ++j) {
    require(definition.key_length(j) >= 0 && definition.key_length(j) <= kMaxKeyLength, "key length 0 to 23");
  }
  const std::string title = definition.trimmed_title();
  require(definition.title.starts_with(title) && (title.empty() || title.back() != ' '),
          "the trimmed title is a prefix without trailing blanks");
  require(definition.longest_item_name() >= 0 && definition.longest_item_name() <= kItemNameWidth,
          "longest name within the name width");

  HandoverBlock block;
  put_definition(definition, block);
  require(block.item_count == items && block.record_length == record_length, "the block's counts");
  for (int i = items + 1; i <= kMaxItems; ++i) require(block.item_names[i].empty(), "later names emptied");
  const RecordLayout layout = RecordLayout::of(definition);
  require(same_layout(RecordLayout::of(block), layout), "the block gives the definition's layout");

  MemoryFileSystem files;
  create_library_file(files, "FUZZ", definition);
  require(files.bytes_of("FUZZ.QSB")->size() == kLibraryFileBytes, "a new library file is 8192 bytes");
  require(same_definition(open_library_file(files, "FUZZ").ReadFileDefinition(), definition),
          "the library file gives back the definition it was created with");

  // The record as a foreign writer might leave it, byte 256 included: read as the decoder reads it.
  std::vector<uint8_t> library(kLibraryFileBytes, 0);
  std::copy(record.begin(), record.end(), library.begin());
  library[kMappedRecordBytes] = 0xFF;
  files.put("RAW.QSB", library);
  require(same_definition(open_library_file(files, "RAW").ReadFileDefinition(), definition),
          "ReadFileDefinition reads the record as the decoder does");

  const DataHeader created = CreateDataFile(files, "FUZZ", layout, 1);
  try {
    DataFile data = OpenDataFile(files, "FUZZ", RecordLayout::of(block));
    require(data.header() == created, "a new data file opens with the header it was created with");
    const DataRecord& assumed = data.ReadRecord(kAssumedValuesRecord);
    for (int i = 1; i <= items; ++i) {
      require(assumed.values[i] == std::string(definition.item_lengths[i], ' '), "new records are blank");
    }
  } catch (const RaisedError& error) {
    require(false, std::string("a new data file does not open: ") + error.what());
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  const std::vector<uint8_t> bytes = input.padded(rd::kMappedRecordBytes);
  rd::LibraryRecordBytes record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  rd::fuzz::check_definition(record);
  return 0;
}
