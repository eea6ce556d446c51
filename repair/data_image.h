#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "repair/fault_report.h"
#include "storage/data_file.h"

namespace rd {

/// Field places of the data file that a check reads and a rebuild writes past the storage operations
/// (which refuse a file whose counts or chain are damaged), from the layout at the top of
/// storage/data_file.cc: offsets from 0 of the header's fields in record 1 and of a record's link.
inline constexpr int kCapacityOffset = 0;
inline constexpr int kHighRecordOffset = 3;
inline constexpr int kFreeHeadOffset = 5;
inline constexpr int kUsedCountOffset = 7;
inline constexpr int kLinkOffset = 0;
inline constexpr int16_t kLinkInUse = -1;

/// A 2-byte little-endian signed integer at `bytes`.
int16_t get_int16(const uint8_t* bytes);
/// `value` as 2 bytes, low byte first.
void put_int16(uint8_t* bytes, int16_t value);

/// The data file of a list read whole (at most 32,767 records of 512 bytes), its records as they are on
/// disk, laid out as the list's definition says.
class DataImage {
 public:
  DataImage(const RecordLayout& layout, std::vector<uint8_t> bytes);

  const RecordLayout& layout() const { return layout_; }
  /// The four counters as stored in record 1.
  const DataHeader& header() const { return header_; }
  int capacity() const { return header_.capacity; }
  /// The link of record `record` (2 to capacity).
  int16_t link(int record) const;
  /// Whether record `record` is in use: its link is negative.
  bool in_use(int record) const { return link(record) < 0; }
  /// The first `key_length` characters of item `item` of record `record`: its key in an index on that
  /// item.
  std::string key(int record, int item, int key_length) const;

  /// The file's bytes as read: record r from byte (r - 1) * record_length.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  /// Records 3 to capacity in use, in record order.
  const std::vector<int>& records_in_use() const { return in_use_; }
  /// The highest record a correct header counts as handed out: the stored high_record when it lies in
  /// 2 to capacity, raised to the highest record in use (2 when none is).
  int high_record() const { return high_record_; }
  /// Whether the stored high_record lies in 2 to capacity.
  bool stored_high_record_possible() const;

 private:
  const uint8_t* record_bytes(int record) const;

  RecordLayout layout_;
  std::vector<uint8_t> bytes_;
  DataHeader header_;
  std::vector<int> in_use_;
  int high_record_ = kAssumedValuesRecord;
};

/// Reads the data file `name` of a list laid out as `layout`, reporting what keeps its records from
/// being read where the layout puts them: no data file, no header, a capacity outside 2 to 32767, a size
/// that is not capacity records of the layout's length. A size of whole records of the layout's length
/// is a file cut short (none) or longer than its capacity (the records are read); any other size that is
/// whole records for the capacity is records of another length than the definition gives (none).
/// Failures of the host raise RaisedError.
std::optional<DataImage> read_data_image(FileSystem& fs, const std::string& name, const RecordLayout& layout,
                                         FaultReport& report);

}  // namespace rd
