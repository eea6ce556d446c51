// Fuzz target: a data file NAME.DAT opened through the storage layer (storage/data_file.h): the data
// header, the release chain and the records, and the allocations and releases made on what was opened.
//
// Input: byte 0 gives the item count (modulo 15), then one byte per item gives its length (1 + the byte
// modulo 40); byte after them: how many operations follow the file; then the operations, two bytes each
// (an allocation, or the release of the n-th record handed out or found in use); the rest is the file.
//
// Checks: the file opens, or is refused with 142, 143, 145, 148, 149 or 151 (nothing else, never a
// crash); an opened file is its capacity's records exactly, and its header lies within its ranges; every
// record reads with each item as wide as its item, and writing it back gives back its bytes; allocations
// never hand out a record twice or one outside 3 to capacity, and a release is taken back first. When the
// file was consistent (every record from 3 to high_record in use or on the release chain, used_count counting
// those in use), it stays consistent through the operations, and opens again with the header last written.

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/data_file.h"
#include "storage/storage_errors.h"

namespace rd::fuzz {
namespace {

int16_t get_int(const std::vector<uint8_t>& file, size_t offset) {
  return static_cast<int16_t>(file[offset] | (file[offset + 1] << 8));
}

// The link of record `record` as the file holds it.
int16_t link_of(const std::vector<uint8_t>& file, int record_length, int record) {
  return get_int(file, static_cast<size_t>(record - 1) * record_length);
}

// Whether the records from 3 to high_record are each in use or on the chain, and used_count counts
// those in use.
bool consistent(const std::vector<uint8_t>& file, int record_length, const DataHeader& header) {
  std::set<int> chain;
  for (int record = header.free_head; record != 0; record = link_of(file, record_length, record)) {
    if (record < kFirstDataRecord || record > header.high_record || !chain.insert(record).second)
      return false;
  }
  int in_use = 0;
  for (int record = kFirstDataRecord; record <= header.high_record; ++record) {
    const bool used = link_of(file, record_length, record) == -1;
    if (used == (chain.count(record) != 0)) return false;
    in_use += used;
  }
  return in_use == header.used_count && link_of(file, record_length, kAssumedValuesRecord) == 0;
}

void check_record(DataFile& data, MemoryFileSystem& files, int record) {
  const RecordLayout& layout = data.layout();
  const std::vector<uint8_t> before = *files.bytes_of("FUZZ.DAT");
  const DataRecord read = data.ReadRecord(record);
  for (int i = 1; i <= layout.item_count; ++i) {
    require(static_cast<int>(read.values[i].size()) == layout.item_lengths[i],
            "values as wide as their items");
  }
  data.WriteRecord(record);
  const std::vector<uint8_t> after = *files.bytes_of("FUZZ.DAT");
  int mapped = 3;
  for (int i = 1; i <= layout.item_count; ++i) mapped += layout.item_lengths[i];
  const size_t start = static_cast<size_t>(record - 1) * layout.record_length;
  require(after.size() == before.size(), "writing a record back does not grow the file");
  require(std::equal(before.begin() + start, before.begin() + start + mapped, after.begin() + start),
          "a record written back keeps its bytes");
  const DataRecord again = data.ReadRecord(record);
  require(again.link == read.link && again.copies == read.copies && again.values == read.values,
          "a record written back reads the same");
}

void check_header(const DataHeader& header) {
  require(header.capacity >= 2, "capacity at least 2");
  require(header.high_record >= 2 && header.high_record <= header.capacity, "high_record 2 to capacity");
  require(header.free_head == 0 ||
              (header.free_head >= kFirstDataRecord && header.free_head <= header.high_record),
          "free_head on a record handed out");
  require(header.used_count >= 0 && header.used_count <= header.capacity - 2, "used_count within capacity");
}

void run(ByteReader& input) {
  RecordLayout layout;
  layout.item_count = input.byte() % (kMaxItems + 1);
  int total = 3;
  for (int i = 1; i <= layout.item_count; ++i) {
    layout.item_lengths[i] = static_cast<int16_t>(1 + input.byte() % 40);
    total += layout.item_lengths[i];
  }
  layout.record_length = std::max(total, kMinRecordLength);
  const int operation_count = input.byte() % 32;
  const std::vector<uint8_t> operations = input.bytes(2 * operation_count);
  const std::vector<uint8_t> file = input.rest();

  MemoryFileSystem files;
  files.put("FUZZ.DAT", file);
  std::optional<DataFile> opened;
  try {
    opened.emplace(OpenDataFile(files, "FUZZ", layout));
  } catch (const RaisedError& error) {
    require_error_in(error, {error_number::kDataHeaderContradicts, error_number::kReleaseChainBroken,
                             error_number::kDataFileShort, error_number::kRecordLengthDiffers,
                             error_number::kDataFileLong, error_number::kHighRecordBelowInUse});
    return;
  }
  DataFile& data = *opened;
  check_header(data.header());
  const int capacity = data.header().capacity;
  require(static_cast<int64_t>(file.size()) == static_cast<int64_t>(capacity) * layout.record_length,
          "the file holds its capacity's records exactly");
  const bool was_consistent = consistent(file, layout.record_length, data.header());

  std::vector<int> in_use;
  for (int record = kAssumedValuesRecord; record <= capacity; ++record) {
    check_record(data, files, record);
    if (record >= kFirstDataRecord && record <= data.header().high_record &&
        link_of(file, layout.record_length, record) == -1) {
      in_use.push_back(record);
    }
  }

  std::set<int> handed_out;
  int released_last = 0;
  for (size_t at = 0; at + 1 < operations.size(); at += 2) {
    const bool allocate = (operations[at] & 1) == 0;
    try {
      if (allocate) {
        const int record = data.AllocateRecord();
        require(record >= kFirstDataRecord && record <= capacity, "a record handed out lies in the file");
        require(handed_out.insert(record).second, "no record is handed out twice");
        require(released_last == 0 || record == released_last, "the record released last is reused first");
        require(std::find(in_use.begin(), in_use.end(), record) == in_use.end() || !was_consistent,
                "a record in use is never handed out");
        released_last = 0;
        data.record().copies = 1;
        data.WriteRecord(record);
        in_use.push_back(record);
      } else if (!in_use.empty()) {
        const size_t which = operations[at + 1] % in_use.size();
        const int record = in_use[which];
        data.ReleaseRecord(record);
        in_use.erase(in_use.begin() + static_cast<std::ptrdiff_t>(which));
        handed_out.erase(record);
        released_last = record;
      }
    } catch (const RaisedError& error) {
      require(!was_consistent || error.number() == error_number::kNoRecordLeft,
              std::string("a consistent file refuses only an allocation past its capacity: ") + error.what());
      require_error_in(error, {error_number::kNoRecordLeft, error_number::kDataHeaderContradicts,
                               error_number::kReleaseChainBroken, error_number::kRecordOutsideFile});
    }
    check_header(data.header());
  }
  if (!was_consistent) return;

  const DataHeader last = data.header();
  const std::vector<uint8_t> after = *files.bytes_of("FUZZ.DAT");
  require(consistent(after, layout.record_length, last), "a consistent file stays consistent");
  opened.reset();
  try {
    const DataFile reopened = OpenDataFile(files, "FUZZ", layout);
    require(reopened.header() == last, "the file opens again with the header last written");
  } catch (const RaisedError& error) {
    require(false, std::string("a consistent file no longer opens: ") + error.what());
  }
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  rd::fuzz::run(input);
  return 0;
}
