/*
 * Reads a data file into memory and answers questions about its records from that copy.
 * read_data_image first settles how many bytes and which capacity to take, edits the bytes to
 * match, and only then builds the DataImage, whose constructor reads the header back out of those
 * bytes. The list of records in use and the high record are cached, and are recomputed whenever
 * records are taken against their links.
 */
#include "repair/data_image.h"

#include <algorithm>
#include <cassert>

#include "storage/list_names.h"

namespace rd {

// The bytes FF FF combine to 65535, which the cast turns into -1, the link of a record in use.
int16_t get_int16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }

void put_int16(uint8_t* bytes, int16_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
}

DataImage::DataImage(const RecordLayout& layout, std::vector<uint8_t> bytes, const SizeMend& size_mend)
    : layout_(layout), bytes_(std::move(bytes)), size_mend_(size_mend) {
  // The caller must pass bytes that already agree with the capacity stored in them, since later
  // record access relies on these two conditions without testing the buffer again.
  assert(bytes_.size() >= static_cast<size_t>(layout_.record_length));
  const uint8_t* header = bytes_.data();
  header_ = DataHeader{get_int16(header + kCapacityOffset), get_int16(header + kHighRecordOffset),
                       get_int16(header + kFreeHeadOffset), get_int16(header + kUsedCountOffset)};
  assert(header_.capacity >= kAssumedValuesRecord &&
         bytes_.size() >= static_cast<size_t>(header_.capacity) * layout_.record_length);
  // One element more than the capacity lets a record number serve directly as the index.
  against_link_.assign(header_.capacity + 1, false);
  count_records();
}

// Records are visited in ascending order, so the last element of in_use_ is the highest record in
// use. A stored high_record of 7 with record 9 in use gives 9; an impossible one counts as 2
// before it is raised.
void DataImage::count_records() {
  in_use_.clear();
  for (int record = kFirstDataRecord; record <= header_.capacity; ++record) {
    if (in_use(record)) in_use_.push_back(record);
  }
  high_record_ = stored_high_record_possible() ? header_.high_record : kAssumedValuesRecord;
  if (!in_use_.empty()) high_record_ = std::max(high_record_, in_use_.back());
}

// The mark is set, not toggled, so naming a record twice has the same effect as naming it once,
// and marks from earlier calls stay. The recount is needed because in_use_ and high_record_ depend
// on the marks.
void DataImage::take_use_against_links(const std::vector<int>& records) {
  for (int record : records) {
    assert(record >= kFirstDataRecord && record <= header_.capacity);
    against_link_[record] = true;
  }
  count_records();
}

// The copy starts with no records taken against their links. For a file of 13 records whose header
// said 12, it keeps the first 12.
DataImage DataImage::without_size_mend() const {
  const int stored = size_mend_.kind == SizeMend::Kind::kCapacity ? size_mend_.stored_capacity : capacity();
  std::vector<uint8_t> bytes(bytes_.begin(),
                             bytes_.begin() + static_cast<ptrdiff_t>(stored) * layout_.record_length);
  // The constructor takes the capacity from the bytes, so the mended value must be put back to the
  // stored one or its size assertion would fail.
  put_int16(bytes.data() + kCapacityOffset, static_cast<int16_t>(stored));
  return DataImage(layout_, std::move(bytes));
}

bool DataImage::against_link(int record) const {
  assert(record >= kAssumedValuesRecord && record <= header_.capacity);
  return against_link_[record];
}

// A negative link is no record number to follow, so a record taken as released despite it ends the
// chain. Other links come back unchanged, negative ones included.
int16_t DataImage::chain_link(int record) const {
  const int16_t stored = link(record);
  return stored < 0 && against_link(record) ? 0 : stored;
}

bool DataImage::stored_high_record_possible() const {
  return header_.high_record >= kAssumedValuesRecord && header_.high_record <= header_.capacity;
}

const uint8_t* DataImage::record_bytes(int record) const {
  assert(record >= kAssumedValuesRecord && record <= header_.capacity);
  return bytes_.data() + static_cast<size_t>(record - 1) * layout_.record_length;
}

int16_t DataImage::link(int record) const { return get_int16(record_bytes(record) + kLinkOffset); }

std::string DataImage::key(int record, int item, int key_length) const {
  assert(item >= 1 && item <= layout_.item_count);
  // Items start after the first 3 bytes of a record, and item_lengths counts from 1. With lengths
  // 15, 10 and 12, item 3 starts at 3 + 15 + 10 = 28.
  int offset = 3;
  for (int i = 1; i < item; ++i) offset += layout_.item_lengths[i];
  // A key length greater than the item's would otherwise run into the next item.
  const int width = std::min<int>(key_length, layout_.item_lengths[item]);
  const uint8_t* start = record_bytes(record) + offset;
  return std::string(reinterpret_cast<const char*>(start), width);
}

std::optional<DataImage> read_data_image(FileSystem& fs, const std::string& name, const RecordLayout& layout,
                                         FaultReport& report) {
  if (!fs.exists(name)) {
    report.add(name, "not found: the list has no data file, so its records are lost", Mend::kBackup);
    return std::nullopt;
  }
  const std::unique_ptr<ByteFile> file = fs.open_bytes(name, OpenMode::kRead);
  const uint64_t size = file->size();
  const int length = layout.record_length;
  uint8_t header[kUsedCountOffset + 2];
  if (file->read_at(0, header) < sizeof header) {
    report.add(name, "holds " + std::to_string(size) + " bytes, not even the data header's counts",
               Mend::kBackup);
    return std::nullopt;
  }
  const int capacity = get_int16(header + kCapacityOffset);
  // Besides ruling out a file without records 1 and 2, this keeps zero from reaching the division
  // by capacity below.
  if (capacity < kAssumedValuesRecord) {
    report.add(name, "the data header's capacity " + std::to_string(capacity) + " is impossible (2 to 32767)",
               Mend::kBackup);
    return std::nullopt;
  }
  const uint64_t expected = static_cast<uint64_t>(capacity) * length;
  const DataFileSize fit = compare_data_file_size(size, capacity, length);
  if (fit == DataFileSize::kOtherRecordLength) {
    report.add(name,
               "its records are " + std::to_string(size / capacity) + " bytes long (" + std::to_string(size) +
                   " bytes for its capacity of " + std::to_string(capacity) +
                   "), but the item lengths of the definition give records of " + std::to_string(length) +
                   " bytes",
               Mend::kBackup);
    return std::nullopt;
  }
  SizeMend mend{SizeMend::Kind::kNone, size, static_cast<int16_t>(capacity)};
  uint64_t read = expected;
  if (fit == DataFileSize::kShort) {
    mend.kind = SizeMend::Kind::kGrow;
    read = size;
  } else if (fit == DataFileSize::kLong) {
    // With records of 40 bytes and capacity 12, a file of 520 bytes holds 13 whole records and the
    // capacity becomes 13. The upper limit keeps the count within the 2-byte field.
    if (size % length == 0 && size / length <= static_cast<uint64_t>(kMaxCapacity)) {
      mend.kind = SizeMend::Kind::kCapacity;
      read = size;
    } else {
      // The fault is reported but reading goes on: `read` is still the expected size, so the
      // surplus bytes are left out of the image.
      report.add(name,
                 "holds " + std::to_string(size) + " bytes, more than its capacity of " +
                     std::to_string(capacity) + " records of " + std::to_string(length) + " bytes",
                 Mend::kBackup);
    }
  }
  std::vector<uint8_t> bytes(read);
  if (file->read_at(0, bytes) < bytes.size()) {
    report.add(name, "ended while it was read", Mend::kBackup);
    return std::nullopt;
  }
  if (mend.kind == SizeMend::Kind::kGrow) {
    // The bytes cut off, as the file was made: the rest of the header zero, every record unused.
    const std::vector<uint8_t> unused = unused_record_bytes(layout);
    bytes.resize(expected, 0);
    // Filling starts at the cut, or at record 2 if the cut fell inside the header. With 40-byte
    // records and a file of 100 bytes, record 3 keeps its first 20 bytes and takes the rest from
    // `unused` at 20 onward.
    for (uint64_t at = std::max<uint64_t>(size, length); at < expected; ++at) bytes[at] = unused[at % length];
  } else if (mend.kind == SizeMend::Kind::kCapacity) {
    // The image's capacity comes from these bytes, so the larger count must be written before the
    // image is built; SizeMend keeps the stored one.
    put_int16(bytes.data() + kCapacityOffset, static_cast<int16_t>(size / length));
  }
  return DataImage(layout, std::move(bytes), mend);
}

}  // namespace rd
