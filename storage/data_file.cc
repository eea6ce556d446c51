// The data file NAME.DAT: fixed-length records of L bytes, numbered from 1, written out to full size
// when the list is created and never extended. L = max(16, 3 + the item lengths). Integers are 2-byte
// signed, low byte first; positions counted from 1.
//
//   RECORD        CONTENT
//   1             data header
//   2             assumed values record: same layout as a data record, link stays 0, never indexed
//   3..capacity   data records
//
// Data header (record 1):
//
//   BYTES   FIELD         MEANING
//   1-2     capacity      records the file holds, header and assumed values included (2 to 32767)
//   3       -             1; not read
//   4-5     high_record   highest record handed out so far (2 to capacity); 2 in a new file
//   6-7     free_head     first record of the release chain (3 to high_record); 0 = chain empty
//   8-9     used_count    data records in use (0 to capacity - 2)
//   10-L    -             zero bytes; not read
//
// Data record (records 2 to capacity):
//
//   BYTES   FIELD         MEANING
//   1-2     link          -1 in use; 0 never used, or last of the release chain;
//                         else the number of the next released record
//   3       copies        byte 0 to 9: labels a report prints for the record; 1 in a new file
//   4-      items 1..n    text fields as wide as their items, in item order, blank-padded
//   rest    -             zero bytes, present only when 3 + the item lengths is below 16; not read
//
// The release chain runs from free_head through the links of released records; the last record
// released is the first reused. Records 3 to high_record are each in use (link -1) or on the chain.

#include "storage/data_file.h"

#include <algorithm>
#include <cassert>

#include "storage/list_names.h"
#include "storage/storage_errors.h"

namespace rd {
namespace {

constexpr uint8_t kUnusedHeaderByte = 1;
constexpr int16_t kInUse = -1;

int16_t get_int(const std::vector<uint8_t>& bytes, int offset) {
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void put_int(std::vector<uint8_t>& bytes, int offset, int16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
}

std::vector<uint8_t> encode_header(const DataHeader& header, int record_length) {
  std::vector<uint8_t> bytes(record_length, 0);
  put_int(bytes, 0, header.capacity);
  bytes[2] = kUnusedHeaderByte;
  put_int(bytes, 3, header.high_record);
  put_int(bytes, 5, header.free_head);
  put_int(bytes, 7, header.used_count);
  return bytes;
}

// The link, copies and items of a record; fields that would reach past the record are cut, so a layout
// can never make a write leave the buffer.
void encode_record(const DataRecord& record, const RecordLayout& layout, std::vector<uint8_t>& bytes) {
  std::fill(bytes.begin(), bytes.end(), 0);
  put_int(bytes, 0, record.link);
  bytes[2] = static_cast<uint8_t>(record.copies);
  size_t offset = 3;
  for (int i = 1; i <= layout.item_count && offset < bytes.size(); ++i) {
    const size_t width = std::min<size_t>(layout.item_lengths[i], bytes.size() - offset);
    const std::string& value = record.values[i];
    const size_t taken = std::min(width, value.size());
    std::copy_n(value.begin(), taken, bytes.begin() + offset);
    std::fill_n(bytes.begin() + offset + taken, width - taken, ' ');
    offset += width;
  }
}

void decode_record(const std::vector<uint8_t>& bytes, const RecordLayout& layout, DataRecord& record) {
  record.link = get_int(bytes, 0);
  record.copies = bytes[2];
  size_t offset = 3;
  for (int i = 1; i <= layout.item_count; ++i) {
    const size_t width = std::min<size_t>(layout.item_lengths[i], bytes.size() - offset);
    record.values[i].assign(bytes.begin() + offset, bytes.begin() + offset + width);
    offset += width;
  }
}

// The layout comes from the hand-over block, which the list's definition filled; one that does not fit
// its record length means the block was never filled for this list.
void check_layout(const RecordLayout& layout) {
  int total = 3;
  for (int i = 1; i <= layout.item_count; ++i) total += layout.item_lengths[i];
  if (layout.record_length < kMinRecordLength || total > layout.record_length) {
    throw RaisedError(
        error_number::kDamagedFile,
        "items of " + std::to_string(total) + " bytes in records of " + std::to_string(layout.record_length));
  }
}

[[noreturn]] void header_contradicts(const std::string& what) {
  throw RaisedError(error_number::kDataHeaderContradicts, "data header: " + what);
}

// The file is written out to its capacity when it is made and never grows, so any other size means
// records read where they do not lie.
void check_size(const std::string& name, uint64_t size, int capacity, int record_length) {
  const std::string records_of =
      std::to_string(capacity) + " records of " + std::to_string(record_length) + " bytes";
  switch (compare_data_file_size(size, capacity, record_length)) {
    case DataFileSize::kFits:
      return;
    case DataFileSize::kOtherRecordLength:
      throw RaisedError(
          error_number::kRecordLengthDiffers,
          name + " holds " + std::to_string(capacity) + " records of " + std::to_string(size / capacity) +
              " bytes, but the definition's items make records of " + std::to_string(record_length));
    case DataFileSize::kShort:
      throw RaisedError(error_number::kDataFileShort, name + " holds " +
                                                          std::to_string(size / record_length) + " of its " +
                                                          std::to_string(capacity) + " records");
    case DataFileSize::kLong:
      throw RaisedError(error_number::kDataFileLong,
                        name + " holds " + std::to_string(size) + " bytes, more than its " + records_of);
  }
}

}  // namespace

DataFileSize compare_data_file_size(uint64_t size, int capacity, int record_length) {
  const uint64_t expected = static_cast<uint64_t>(capacity) * record_length;
  if (size == expected) return DataFileSize::kFits;
  // A size of whole records of the definition's length is a file cut short or grown; any other size
  // that is whole records for the capacity is records of another length than the definition gives.
  if (size % record_length != 0 && size % capacity == 0 && size / capacity >= kMinRecordLength)
    return DataFileSize::kOtherRecordLength;
  return size < expected ? DataFileSize::kShort : DataFileSize::kLong;
}

RecordLayout RecordLayout::of(const HandoverBlock& block) {
  RecordLayout layout;
  layout.record_length = block.record_length;
  layout.item_count = std::clamp<int>(block.item_count, 0, kMaxItems);
  for (int i = 1; i <= layout.item_count; ++i)
    layout.item_lengths[i] = std::max<int16_t>(block.item_lengths[i], 0);
  return layout;
}

RecordLayout RecordLayout::of(const FileDefinition& definition) {
  RecordLayout layout;
  layout.record_length = definition.record_length();
  layout.item_count = definition.item_count();
  for (int i = 1; i <= layout.item_count; ++i) layout.item_lengths[i] = definition.item_lengths[i];
  return layout;
}

void put_data_header(const DataHeader& header, HandoverBlock& block) {
  block.capacity = header.capacity;
  block.high_record = header.high_record;
  block.free_head = header.free_head;
  block.used_count = header.used_count;
}

DataFile::DataFile(std::unique_ptr<RecordFile> file, const RecordLayout& layout, const DataHeader& header)
    : file_(std::move(file)), layout_(layout), header_(header) {
  assert(layout_.record_length >= kMinRecordLength);
  assert(file_->record_length() == layout_.record_length);
  bytes_.resize(layout_.record_length);
  for (int i = 1; i <= layout_.item_count; ++i) buffer_.values[i].assign(layout_.item_lengths[i], ' ');
}

void DataFile::check_record_number(int record) const {
  if (record < kAssumedValuesRecord || record > header_.capacity) {
    throw RaisedError(
        error_number::kRecordOutsideFile,
        "record " + std::to_string(record) + " of a data file of " + std::to_string(header_.capacity));
  }
}

std::vector<uint8_t>& DataFile::read_bytes(int record) {
  if (!file_->read(record, bytes_)) {
    throw RaisedError(error_number::kDataFileShort, "data file ends before record " + std::to_string(record));
  }
  return bytes_;
}

const DataRecord& DataFile::ReadRecord(int record) {
  check_record_number(record);
  decode_record(read_bytes(record), layout_, buffer_);
  return buffer_;
}

void DataFile::ScanRecords(int first, int last,
                           const std::function<void(int record, const DataRecord&)>& visit) {
  if (last < first) return;
  check_record_number(first);
  check_record_number(last);
  const size_t length = static_cast<size_t>(layout_.record_length);
  const int per_block = static_cast<int>(std::max<size_t>(1, kScanBlock / length));
  std::vector<uint8_t> block;
  for (int start = first; start <= last; start += per_block) {
    const int count = std::min(per_block, last - start + 1);
    block.resize(static_cast<size_t>(count) * length);
    const int64_t whole = file_->read_records(start, block);
    for (int k = 0; k < count; ++k) {
      const int record = start + k;
      if (k >= whole) {
        throw RaisedError(error_number::kDataFileShort,
                          "data file ends before record " + std::to_string(record));
      }
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(k) * length), length,
                  bytes_.begin());
      decode_record(bytes_, layout_, buffer_);
      visit(record, buffer_);
    }
  }
}

void DataFile::WriteRecord(int record) {
  check_record_number(record);
  encode_record(buffer_, layout_, bytes_);
  file_->write(record, bytes_);
}

int DataFile::AllocateRecord(HeaderWrite header) {
  // A record left to hand out while every data record is counted in use: counting one more would write
  // a header that no open accepts.
  const bool record_left = header_.free_head != 0 || header_.high_record < header_.capacity;
  if (record_left && header_.used_count >= header_.capacity - 2) {
    header_contradicts("used_count " + std::to_string(header_.used_count) +
                       " with a record left to hand out");
  }
  int record;
  if (header_.free_head == 0) {
    if (header_.high_record >= header_.capacity) {
      throw RaisedError(error_number::kNoRecordLeft,
                        "all " + std::to_string(header_.capacity) + " records handed out");
    }
    record = ++header_.high_record;
  } else {
    record = header_.free_head;
    if (record < kFirstDataRecord || record > header_.high_record)
      header_contradicts("free_head outside the records");
    // Only the link is taken: the buffer may already hold the new record's values.
    const int16_t link = get_int(read_bytes(record), 0);
    if (link == record || (link != 0 && (link < kFirstDataRecord || link > header_.high_record))) {
      throw RaisedError(error_number::kReleaseChainBroken,
                        "released record " + std::to_string(record) + " links to " + std::to_string(link));
    }
    header_.free_head = link;
  }
  ++header_.used_count;
  if (header == HeaderWrite::kNow) WriteDataHeader();
  buffer_.link = kInUse;
  return record;
}

void DataFile::ReleaseRecord(int record) {
  if (record < kFirstDataRecord || record > header_.high_record) {
    throw RaisedError(error_number::kRecordOutsideFile, "record " + std::to_string(record) +
                                                            " cannot be released; high record " +
                                                            std::to_string(header_.high_record));
  }
  // Patch the link in the bytes as read, so everything else stays on disk as it was.
  std::vector<uint8_t>& bytes = read_bytes(record);
  if (get_int(bytes, 0) >= 0) {
    throw RaisedError(error_number::kReleaseChainBroken,
                      "record " + std::to_string(record) + " released while not in use");
  }
  // Counting a release below 0 would write a header that no open accepts.
  if (header_.used_count <= 0) {
    header_contradicts("used_count " + std::to_string(header_.used_count) + " with record " +
                       std::to_string(record) + " in use");
  }
  put_int(bytes, 0, header_.free_head);
  file_->write(record, bytes);
  header_.free_head = static_cast<int16_t>(record);
  --header_.used_count;
  WriteDataHeader();
}

void DataFile::WriteDataHeader() {
  file_->write(kHeaderRecord, encode_header(header_, layout_.record_length));
}

// Walks the release chain once, so that no later allocation can hand out a record twice or leave the
// file. Each record is visited at most once, which bounds the walk by high_record.
int DataFile::check_release_chain() {
  int released = 0;
  const int high = header_.high_record;
  std::vector<bool> visited(high + 1, false);
  for (int record = header_.free_head; record != 0;) {
    if (visited[record]) {
      throw RaisedError(error_number::kReleaseChainBroken,
                        "release chain returns to record " + std::to_string(record));
    }
    visited[record] = true;
    ++released;
    const int link = get_int(read_bytes(record), 0);
    if (link != 0 && (link < kFirstDataRecord || link > high)) {
      throw RaisedError(error_number::kReleaseChainBroken,
                        "released record " + std::to_string(record) + " links to " + std::to_string(link));
    }
    record = link;
  }
  return released;
}

DataHeader CreateDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout, int reserved) {
  if (reserved < 0 || reserved > kMaxReserved) {
    throw RaisedError(error_number::kRecordOutsideFile,
                      "cannot reserve " + std::to_string(reserved) + " records");
  }
  check_layout(layout);
  const std::string name = list_file_name(base, kDataFileKind);
  if (list_file_exists(fs, name)) fs.remove(name);
  auto file = fs.open_records(name, layout.record_length);

  const std::vector<uint8_t> bytes = unused_record_bytes(layout);
  const int capacity = reserved + 2;
  for (int record = kAssumedValuesRecord; record <= capacity; ++record) file->write(record, bytes);

  const DataHeader header{static_cast<int16_t>(capacity), kAssumedValuesRecord, 0, 0};
  file->write(kHeaderRecord, encode_header(header, layout.record_length));
  return header;
}

std::vector<uint8_t> unused_record_bytes(const RecordLayout& layout) {
  DataRecord fresh;
  fresh.link = 0;
  fresh.copies = 1;
  for (int i = 1; i <= layout.item_count; ++i) fresh.values[i].assign(layout.item_lengths[i], ' ');
  std::vector<uint8_t> bytes(layout.record_length);
  encode_record(fresh, layout, bytes);
  return bytes;
}

DataFile OpenDataFile(FileSystem& fs, const HandoverBlock& block) {
  return OpenDataFile(fs, block.current_file, RecordLayout::of(block));
}

DataFile OpenDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout) {
  check_layout(layout);
  const std::string name = list_file_name(base, kDataFileKind);
  if (!list_file_exists(fs, name)) throw RaisedError(error_number::kDataFileMissing, name);
  auto file = fs.open_records(name, layout.record_length);
  std::vector<uint8_t> bytes(layout.record_length);
  if (!file->read(kHeaderRecord, bytes))
    throw RaisedError(error_number::kDataFileShort, name + " has no header");

  const DataHeader header{get_int(bytes, 0), get_int(bytes, 3), get_int(bytes, 5), get_int(bytes, 7)};
  if (header.capacity < 2) header_contradicts("capacity " + std::to_string(header.capacity));
  check_size(name, file->byte_size(), header.capacity, layout.record_length);
  if (header.high_record < 2 || header.high_record > header.capacity) {
    header_contradicts("high_record " + std::to_string(header.high_record));
  }
  if (header.free_head != 0 &&
      (header.free_head < kFirstDataRecord || header.free_head > header.high_record)) {
    header_contradicts("free_head " + std::to_string(header.free_head));
  }
  if (header.used_count < 0 || header.used_count > header.capacity - 2) {
    header_contradicts("used_count " + std::to_string(header.used_count));
  }

  DataFile data(std::move(file), layout, header);
  // Records 3 to high_record are each in use or released, whatever order a change was cut short in.
  // Counting more means a record in use lies above high_record (or used_count counts one too many);
  // counting fewer leaves records unused, which loses nothing and is left to the check of the list.
  const int released = data.check_release_chain();
  const int handed_out = header.high_record - kAssumedValuesRecord;
  if (header.used_count + released > handed_out) {
    throw RaisedError(error_number::kHighRecordBelowInUse,
                      "data header: high_record " + std::to_string(header.high_record) + " is below the " +
                          std::to_string(header.used_count + released + kAssumedValuesRecord) +
                          " that used_count " + std::to_string(header.used_count) + " and " +
                          std::to_string(released) + " released records need");
  }
  return data;
}

}  // namespace rd
