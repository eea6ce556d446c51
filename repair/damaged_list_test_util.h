#pragma once

// Test support for the check and the rebuild: a small list of three indexes on a temporary drive C, with
// records in use and released ones, and the ways to damage its files byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "index/btree_keyed_access.h"
#include "index/index_file_format.h"
#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "repair/list_check.h"
#include "storage/data_file.h"
#include "storage/list_names.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {

/// The list MEMBERS: items Last name (15), First name (10) and City (12), records of 3 + 37 = 40 bytes,
/// an index on each item, room for 10 records (capacity 12). Records 3 to 7 were added and then 4 and
/// 6 deleted, so that 3, 5 and 7 are in use and the release chain runs from free_head 6 to 4:
///
///   record 3  SMITH  JOHN  SPRINGFIELD      in use
///   record 4  JONES  MARY  SHELBYVILLE      released, link 0
///   record 5  BROWN  ANN   CAPITAL CITY     in use
///   record 6  ADAMS  TOM   OGDENVILLE       released, link 4
///   record 7  CLARK  SUE   HAVERBROOK       in use
///   header    capacity 12, high_record 7, free_head 6, used_count 3
class DamagedListTest : public TempDriveTest {
 public:
  static constexpr int kRecordLength = 40;
  static constexpr const char* kName = "MEMBERS";

  DamagedListTest() : list_(fs_, spec()), keyed_access_(fs_) {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access_.InitKeyedAccess(status, count);
  }

  static ListSpec spec(int reserved = 10) {
    ListSpec spec;
    spec.name = kName;
    spec.items = {{"Last name", 15}, {"First name", 10}, {"City", 12}};
    spec.index_items = {1, 2, 3};
    spec.reserved = reserved;
    return spec;
  }

  void SetUp() override {
    list_.create();
    list_.add({"SMITH", "JOHN", "SPRINGFIELD"});
    list_.add({"JONES", "MARY", "SHELBYVILLE"});
    list_.add({"BROWN", "ANN", "CAPITAL CITY"});
    list_.add({"ADAMS", "TOM", "OGDENVILLE"});
    list_.add({"CLARK", "SUE", "HAVERBROOK"});
    remove_record(4);
    remove_record(6);
  }

  /// Deletes a record as Update File does: its keys out of every index, then the record released.
  void remove_record(int record) {
    const std::vector<std::string> values = list_.values(record);
    for (int16_t j = 1; j <= 3; ++j) delete_entry(j, record, values[j - 1]);
    DataFile data = OpenDataFile(fs_, list_.block());
    data.ReleaseRecord(record);
    put_data_header(data.header(), list_.block());
  }

  std::string library_file() const { return std::string(kName) + ".QSB"; }
  std::string data_file() const { return std::string(kName) + ".DAT"; }
  std::string index_file(int j) const { return list_file_name(kName, index_file_kind(j)); }

  /// Sets a 2-byte field of data record `record` at `offset` (from 0).
  void set_data_int(int record, int offset, int16_t value) {
    patch_file(data_file(), static_cast<size_t>(record - 1) * kRecordLength + offset,
               {static_cast<uint8_t>(value & 0xFF),
                static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF)});
  }
  void set_link(int record, int16_t link) { set_data_int(record, 0, link); }
  void set_capacity(int16_t value) { set_data_int(1, 0, value); }
  void set_high_record(int16_t value) { set_data_int(1, 3, value); }
  void set_free_head(int16_t value) { set_data_int(1, 5, value); }
  void set_used_count(int16_t value) { set_data_int(1, 7, value); }

  /// Sets bytes of the library file at `offset` (from 0): record 1 is the definition, with the item
  /// lengths at 25 + i - 1 and the index items at 39, 40 and 41.
  void patch_library(size_t offset, const std::vector<uint8_t>& bytes) {
    patch_file(library_file(), offset, bytes);
  }

  /// Stores `bytes` as library record `entry` + 2 under `name` in directory entry `entry` (1 to 14
  /// print formats, 15 to 28 reports), as storing them in the programs does.
  void store_library_record(int entry, const std::string& name, const LibraryRecordBytes& bytes) {
    std::vector<uint8_t> directory_entry(kDirectoryNameWidth + 1, ' ');
    std::copy(name.begin(), name.end(), directory_entry.begin());
    directory_entry.back() = 27;
    patch_library(256 + 9 * static_cast<size_t>(entry - 1), directory_entry);
    patch_library(256 * static_cast<size_t>(entry + 1), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  /// A sound print format record: 1 across, 30 wide, 3 lines, Last name at line 1, column 1. Its lists
  /// of lines 1 to 10 stand at offsets 12 (3 bytes), 15, 16, 17 ... 24.
  static LibraryRecordBytes format_record() {
    PrintFormat format;
    format.records_across = 1;
    format.label_width = 30;
    format.label_lines = 3;
    DefaultStartColumns(format);
    format.line_items[1] = {{1, 1}};
    return encode_format_record(format);
  }
  /// A sound report record: printed with LABELS, sorted by Last name, selecting City equals "OGDEN";
  /// its profile from offset 25, criterion c's codes at 3c + 25 to 3c + 27, the closing code at 58.
  static LibraryRecordBytes report_record() {
    ReportDefinition report;
    DefaultReport(report, std::string(kOutputFileWidth, ' '));
    report.format_name = "LABELS  ";
    report.profile[conjunction_entry(1)] = conjunction::kForWhich;
    report.profile[item_entry(1)] = 3;
    report.profile[comparison_entry(1)] = comparison::kEquals;
    report.profile[conjunction_entry(2)] = conjunction::kDone;
    report.values[0] = "OGDEN";
    return encode_report_record(report);
  }

  void remove_file(const std::string& name) { fs_.remove(name); }
  void replace_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    set_file_bytes(name, bytes);
  }

  /// Adds `bytes` at the end of a file.
  void append_to_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> all = file_bytes(name);
    all.insert(all.end(), bytes.begin(), bytes.end());
    set_file_bytes(name, all);
  }

  /// The item values of record `record` as the data file holds them, trailing blanks removed.
  std::vector<std::string> values(int record) { return list_.values(record); }

  /// Cuts a file to `size` bytes.
  void cut_file(const std::string& name, size_t size) {
    std::vector<uint8_t> bytes = file_bytes(name);
    bytes.resize(size);
    set_file_bytes(name, bytes);
  }

  /// Sets bytes of page `page` of index file `j` at `offset`, and when `fix_checksum` puts the page's
  /// checksum right again (offset 40 in the header page, 4 in the others), so that only what the bytes
  /// say is wrong.
  void patch_index_page(int j, uint32_t page, size_t offset, const std::vector<uint8_t>& bytes,
                        bool fix_checksum = true) {
    const std::string name = index_file(j);
    const size_t start = static_cast<size_t>(page) * kPageSize;
    patch_file(name, start + offset, bytes);
    if (!fix_checksum) return;
    std::vector<uint8_t> all = file_bytes(name);
    const size_t checksum_at = start + (page == 0 ? 40 : 4);
    std::memset(all.data() + checksum_at, 0, 4);
    const uint32_t crc = crc32(all.data() + start, kPageSize);
    for (int i = 0; i < 4; ++i) all[checksum_at + i] = static_cast<uint8_t>(crc >> (8 * i));
    set_file_bytes(name, all);
  }
  /// A 4-byte little-endian value.
  static std::vector<uint8_t> bytes32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
  }

  /// Adds or removes one entry of index `j` through the keyed-access module, the key made from `value`.
  void insert_entry(int16_t j, int record, const std::string& value) { change_entry(j, record, value, true); }
  void delete_entry(int16_t j, int record, const std::string& value) {
    change_entry(j, record, value, false);
  }

  /// Replaces index file `j` by an empty one of key length `key_length`.
  void create_empty_index(int j, int key_length) {
    int16_t status = 0;
    const int16_t length = static_cast<int16_t>(key_length), last_block = 20;
    keyed_access_.CreateIndex(status, index_file(j), length, last_block);
    ASSERT_EQ(status, 0);
  }

  /// The faults of a check as rdtool prints them: "FILE: text".
  static std::vector<std::string> lines(const ListCheck& check) {
    std::vector<std::string> out;
    for (const Fault& fault : check.faults) out.push_back(fault.file + ": " + fault.text);
    return out;
  }

  ListCheck check() { return check_list(fs_, kName); }

 protected:
  void change_entry(int16_t j, int record, const std::string& value, bool insert) {
    int16_t status = 0;
    keyed_access_.OpenIndex(status, index_file(j), j);
    ASSERT_EQ(status, 0) << index_file(j);
    const std::string key = list_.key(j, value);
    const int16_t number = static_cast<int16_t>(record);
    if (insert) {
      keyed_access_.InsertKey(status, j, number, key);
    } else {
      keyed_access_.DeleteKey(status, j, number, key);
    }
    EXPECT_EQ(status, 0) << (insert ? "InsertKey " : "DeleteKey ") << j << " " << record << " " << value;
    keyed_access_.CloseIndex(status, j);
  }

  TestList list_;
  BTreeKeyedAccess keyed_access_;
};

}  // namespace rd
