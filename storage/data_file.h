#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handover/handover_block.h"
#include "host/file_system.h"
#include "storage/file_definition.h"

namespace rd {

inline constexpr int kHeaderRecord = 1;
inline constexpr int kAssumedValuesRecord = 2;
inline constexpr int kFirstDataRecord = 3;
inline constexpr int kMaxCapacity = 32767;
/// Largest number of records a new data file can reserve: capacity counts the header and the assumed
/// values record too.
inline constexpr int kMaxReserved = kMaxCapacity - 2;

/// The record buffer of an open data file: one data record (or the assumed values record) as read or
/// about to be written.
struct DataRecord {
  int16_t link = 0;    // -1 in use; 0 never used or last of the release chain; else the next released record
  int16_t copies = 0;  // labels a report prints for the record, 0 to 9
  std::array<std::string, kMaxItems + 1> values;  // items 1 to n, each as wide as its item; entry 0 unused

  bool in_use() const { return link < 0; }
};

/// Where the items of a data record lie: the record length and the item lengths 1 to n.
struct RecordLayout {
  int record_length = kMinRecordLength;
  int item_count = 0;
  std::array<int16_t, kMaxItems + 1> item_lengths{};

  /// The layout of the current list as the hand-over block describes it.
  static RecordLayout of(const HandoverBlock& block);
  /// The layout of a list with this definition.
  static RecordLayout of(const FileDefinition& definition);
};

/// The data header, record 1 of the data file. The hand-over block keeps copies of the four fields for
/// the current list; the programs copy them in (put_data_header) after opening the data file and after
/// every allocation and release.
struct DataHeader {
  int16_t capacity = 0;     // records the file holds, header and assumed values record included
  int16_t high_record = 0;  // highest record handed out so far
  int16_t free_head = 0;    // first record of the release chain; 0 = chain empty
  int16_t used_count = 0;   // data records in use

  bool operator==(const DataHeader&) const = default;
};

/// The hand-over block's copies of the data header take the values of `header`.
void put_data_header(const DataHeader& header, HandoverBlock& block);

/// Whether AllocateRecord writes the data header. Combine Files appends in batches and writes the header
/// once per batch with WriteDataHeader.
enum class HeaderWrite { kNow, kLater };

/// An open data file NAME.DAT. Owns the file and its data header as last read or written; closing the
/// file is destroying the handle. Every allocation and release writes the header back at once (unless
/// told to wait). Record numbers outside 2 to `capacity` raise error 144.
class DataFile {
 public:
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&&) = default;
  /// Bytes of records a scan reads at once.
  static constexpr size_t kScanBlock = 65536;
  DataFile& operator=(DataFile&&) = default;

  /// Reads record `record` into the record buffer: its link, copies and item values.
  const DataRecord& ReadRecord(int record);
  /// Reads records `first` to `last` in record order into the record buffer, one after the other,
  /// calling `visit` with each record's number after it is read; the file is read a block of records
  /// (about kScanBlock bytes) at a time, not record by record. Errors as ReadRecord's, raised when the
  /// scan comes to the record: 144 when `first` or `last` lies outside the file, 145 at the first record
  /// past the end of a file cut short. Nothing is read when `last` is below `first`.
  void ScanRecords(int first, int last, const std::function<void(int record, const DataRecord&)>& visit);
  /// Writes the record buffer into record `record`: the link as last read or set, the copies and the
  /// item values (each cut or blank-padded to its item's length).
  void WriteRecord(int record);
  /// Hands out a record for a new data record: the head of the release chain, else the record above
  /// `high_record` (error 131 when that is past `capacity`). Counts it in `used_count`, writes the header
  /// unless told to wait, and sets the buffer's link to -1; the rest of the buffer is not touched, so the
  /// caller may fill it before or after. Error 143 when the chain record's link is impossible, 142 when
  /// `used_count` already counts every data record in use; a refused allocation leaves the header as it
  /// was.
  int AllocateRecord(HeaderWrite header = HeaderWrite::kNow);
  /// Puts record `record` (3 to `high_record`, in use) at the head of the release chain, its item values
  /// left on disk, and writes the header. The record buffer is not touched. Error 143 when the record is
  /// not in use: releasing it again would make the chain loop; 142 when `used_count` is already 0.
  void ReleaseRecord(int record);
  /// Writes the header into record 1.
  void WriteDataHeader();

  /// The data header as last read or written (or, after AllocateRecord told to wait, still to write).
  const DataHeader& header() const { return header_; }
  /// The record buffer.
  DataRecord& record() { return buffer_; }
  const RecordLayout& layout() const { return layout_; }

 private:
  DataFile(std::unique_ptr<RecordFile> file, const RecordLayout& layout, const DataHeader& header);
  void check_record_number(int record) const;
  std::vector<uint8_t>& read_bytes(int record);
  /// Walks the release chain and gives the number of records on it.
  int check_release_chain();

  friend DataFile OpenDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout);

  std::unique_ptr<RecordFile> file_;
  RecordLayout layout_;
  DataHeader header_;
  DataRecord buffer_;
  std::vector<uint8_t> bytes_;
};

/// Creates the data file of list `base` ("NAME" or "D:NAME") laid out as `layout`, with room for
/// `reserved` records (0 to 32765): records 2 to `reserved` + 2 with link 0, copies 1 and blank items,
/// then the header; an existing data file of that name is replaced. The file is closed again; gives the
/// new header.
DataHeader CreateDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout, int reserved);

/// The bytes of a record as CreateDataFile writes every record of a new data file, laid out as `layout`:
/// link 0, copies 1, every item blank. A record above high_record has never been handed out, so it still
/// holds these bytes.
std::vector<uint8_t> unused_record_bytes(const RecordLayout& layout);

/// How the size of a data file compares with `capacity` records of the definition's record length.
/// The one rule by which both the open and the check of a list tell the cases apart.
enum class DataFileSize {
  kFits,               // exactly capacity records of the definition's length
  kOtherRecordLength,  // not whole records of that length, but whole records of another for the capacity
  kShort,              // fewer bytes: the file was cut short
  kLong,               // more bytes than capacity records
};
DataFileSize compare_data_file_size(uint64_t size, int capacity, int record_length);

/// Opens the data file of list `base` laid out as `layout` and reads its header, then walks the release
/// chain; no data record is read. Error 133 when the list has no data file (none is created); 142 when
/// a count of the header lies outside its range; 148 when the file's size is capacity records of
/// another length than the layout's, 145 when it is shorter than its capacity, 149 when longer; 143
/// when the release chain leaves the file or loops; 151 when used_count and the released records come
/// to more than the records handed out (a record in use above high_record, which the next addition
/// would overwrite).
DataFile OpenDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout);
/// The same for the current list (`current_file`, laid out as the block describes). The block is not
/// changed: the caller copies the header in.
DataFile OpenDataFile(FileSystem& fs, const HandoverBlock& block);

}  // namespace rd
