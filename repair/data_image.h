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

/// A data file whose size disagrees with its capacity, read as a rebuild would mend it. The records
/// decide which of the two is right (data_size.h); until they have, the image is only what the file
/// would hold.
struct SizeMend {
  enum class Kind {
    kNone,      // the file holds its capacity's records (or is longer by bytes that are no records)
    kGrow,      // the file was cut short: the records cut off are taken as records never handed out
    kCapacity,  // the file holds more whole records than its capacity: the capacity is the file's
  };
  Kind kind = Kind::kNone;
  uint64_t stored_size = 0;     // the file's size as it is
  int16_t stored_capacity = 0;  // the header's capacity as it is
  /// The whole records the file holds as it is.
  int whole_records(int record_length) const { return static_cast<int>(stored_size / record_length); }
};

/// The data file of a list read whole (at most 32,767 records of 512 bytes), its records as they are on
/// disk, laid out as the list's definition says. Whether a record is in use is what its link says, until
/// the evidence of the indexes and the release chain decides otherwise (take_use_against_links).
class DataImage {
 public:
  DataImage(const RecordLayout& layout, std::vector<uint8_t> bytes, const SizeMend& size_mend = {});

  const RecordLayout& layout() const { return layout_; }
  /// The four counters as stored in record 1 (the capacity as the size mend takes it).
  const DataHeader& header() const { return header_; }
  int capacity() const { return header_.capacity; }
  const SizeMend& size_mend() const { return size_mend_; }
  /// The bytes of the file as the size mend makes them: record r from byte (r - 1) * record_length.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  /// The link of record `record` (2 to capacity).
  int16_t link(int record) const;
  /// Whether the link of record `record` says it is in use: it is negative.
  bool link_in_use(int record) const { return link(record) < 0; }
  /// Whether record `record` is in use: as its link says, unless taken otherwise.
  bool in_use(int record) const { return link_in_use(record) != against_link(record); }
  /// Whether record `record` was taken as in use, or as released, against what its link says.
  bool against_link(int record) const;
  /// The link that leads the release chain on from record `record`: its link, but 0 (the chain ends)
  /// for a record taken as released whose link says it is in use.
  int16_t chain_link(int record) const;
  /// The first `key_length` characters of item `item` of record `record`: its key in an index on that
  /// item.
  std::string key(int record, int item, int key_length) const;

  /// Records 3 to capacity in use, in record order.
  const std::vector<int>& records_in_use() const { return in_use_; }
  /// The highest record a correct header counts as handed out: the stored high_record when it lies in
  /// 2 to capacity, raised to the highest record in use (2 when none is).
  int high_record() const { return high_record_; }
  /// Whether the stored high_record lies in 2 to capacity.
  bool stored_high_record_possible() const;

  /// Takes each of `records` (3 to capacity) as in use when its link says released, and as released
  /// when its link says in use.
  void take_use_against_links(const std::vector<int>& records);
  /// The same file with its stored capacity's records only, as it is when its size is not mended.
  DataImage without_size_mend() const;

 private:
  const uint8_t* record_bytes(int record) const;
  void count_records();

  RecordLayout layout_;
  std::vector<uint8_t> bytes_;
  SizeMend size_mend_;
  DataHeader header_;
  std::vector<bool> against_link_;  // by record number
  std::vector<int> in_use_;
  int high_record_ = kAssumedValuesRecord;
};

/// Reads the data file `name` of a list laid out as `layout`, reporting what keeps its records from
/// being read where the layout puts them: no data file, no header, a capacity outside 2 to 32767, a size
/// that is whole records for the capacity of another length than the definition gives. A file cut short
/// (after at least its header's counts) is read with the records cut off taken as records never handed
/// out (SizeMend::kGrow), one longer than its capacity by whole records with every record it holds
/// (kCapacity): whether its records bear that out is for settle_data_size (data_size.h) to say. A file
/// longer by bytes that are no whole records is reported, and its capacity's records are read. Failures
/// of the host raise RaisedError.
std::optional<DataImage> read_data_image(FileSystem& fs, const std::string& name, const RecordLayout& layout,
                                         FaultReport& report);

}  // namespace rd
