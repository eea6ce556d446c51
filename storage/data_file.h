#pragma once

#include <array>
#include <cstdint>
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
  static RecordLayout Of(const HandoverBlock& block);
};

/// Whether AllocateRecord writes the data header. Combine Files appends in batches and writes the header
/// once per batch with WriteDataHeader.
enum class HeaderWrite { kNow, kLater };

/// An open data file NAME.DAT. Owns the file; closing it is destroying the handle. The four header
/// fields live in the hand-over block given at opening (`capacity`, `high_record`, `free_head`,
/// `used_count`), which must outlive the handle; every allocation and release writes them back at once.
/// Record numbers outside 2 to `capacity` raise error 144.
class DataFile {
 public:
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&&) = default;
  DataFile& operator=(DataFile&&) = default;

  /// Reads record `record` into the record buffer: its link, copies and item values.
  const DataRecord& ReadRecord(int record);
  /// Writes the record buffer into record `record`: the link as last read or set, the copies and the
  /// item values (each cut or blank-padded to its item's length).
  void WriteRecord(int record);
  /// Hands out a record for a new data record: the head of the release chain, else the record above
  /// `high_record` (error 131 when that is past `capacity`). Counts it in `used_count`, writes the header
  /// unless told to wait, and sets the buffer's link to -1; the rest of the buffer is not touched, so the
  /// caller may fill it before or after. Error 143 when the chain record's link is impossible.
  int AllocateRecord(HeaderWrite header = HeaderWrite::kNow);
  /// Puts record `record` (3 to `high_record`, in use) at the head of the release chain, its item values
  /// left on disk, and writes the header. The record buffer is not touched. Error 143 when the record is
  /// not in use: releasing it again would make the chain loop.
  void ReleaseRecord(int record);
  /// Writes the header fields of the hand-over block into record 1.
  void WriteDataHeader();

  /// The record buffer.
  DataRecord& record() { return buffer_; }
  const RecordLayout& layout() const { return layout_; }

 private:
  DataFile(std::unique_ptr<RecordFile> file, const RecordLayout& layout, HandoverBlock& block);
  void check_record_number(int record) const;
  std::vector<uint8_t>& read_bytes(int record);
  void check_release_chain();

  friend DataFile OpenDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout,
                               HandoverBlock& block);

  std::unique_ptr<RecordFile> file_;
  RecordLayout layout_;
  HandoverBlock* block_;
  int capacity_ = 0;  // as read at opening: record numbers are checked against the file as it is
  DataRecord buffer_;
  std::vector<uint8_t> bytes_;
};

/// Creates the data file of the current list (`current_file`, laid out as the block describes) with room
/// for `reserved` records (0 to 32765): records 2 to `reserved` + 2 with link 0, copies 1 and blank
/// items, then the header; an existing data file of that name is replaced. The block's header copies take
/// the new values. The file is closed again.
void CreateDataFile(FileSystem& fs, HandoverBlock& block, int reserved);

/// Opens the data file of the current list and reads its header into the block. Error 133 when the list
/// has no data file (none is created); 142 when the header contradicts itself, 145 when the file is
/// shorter than its capacity, 143 when the release chain leaves the file or loops.
DataFile OpenDataFile(FileSystem& fs, HandoverBlock& block);
/// The same for the list `base` with the given layout; its header goes into `block`'s header copies
/// (Combine Files opens a second list this way, with a block of its own for that list).
DataFile OpenDataFile(FileSystem& fs, std::string_view base, const RecordLayout& layout,
                      HandoverBlock& block);

}  // namespace rd
