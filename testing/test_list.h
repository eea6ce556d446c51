#pragma once

// Test support for Update File: makes a list on a drive through the storage and keyed-access operations,
// and reads back what a list holds (its data header, its records and the entries of each index).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handover/handover_block.h"
#include "host/file_system.h"
#include "index/btree_keyed_access.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"
#include "storage/list_names.h"

namespace rd {

/// A list to make: its items (name, length), the item numbers of its indexes (0 = none) and its room.
struct ListSpec {
  std::string name = "MEMBERS";
  std::string title = "Club members";
  std::vector<std::pair<std::string, int>> items = {{"Last name", 15}, {"First name", 10}, {"City", 12}};
  std::array<int, 3> index_items = {1, 0, 0};
  int reserved = 10;
};

/// One index entry as NextKey returns it.
struct IndexEntryRead {
  std::string key;
  int16_t record;
  bool operator==(const IndexEntryRead&) const = default;
};

inline void PrintTo(const IndexEntryRead& entry, std::ostream* os) {
  *os << "{\"" << entry.key << "\", " << entry.record << "}";
}

/// A list on the drive, reached through its own keyed-access module so that it never disturbs the one
/// the system runs with.
class TestList {
 public:
  TestList(FileSystem& files, const ListSpec& spec)
      : files_(&files), spec_(spec), keyed_access_(std::make_unique<BTreeKeyedAccess>(files)) {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access_->InitKeyedAccess(status, count);
    block_.max_items = kMaxItems;
    block_.max_key_length = kMaxKeyLength;
    block_.current_file = spec.name;
  }

  /// Creates the list's files: the library file, the data file with `reserved` records and the indexes.
  void create() {
    FileDefinition definition;
    definition.title = spec_.title;
    definition.title.resize(kTitleWidth, ' ');
    for (size_t i = 0; i < spec_.items.size(); ++i) {
      definition.item_names[i + 1] = spec_.items[i].first;
      definition.item_names[i + 1].resize(kItemNameWidth, ' ');
      definition.item_lengths[i + 1] = static_cast<int16_t>(spec_.items[i].second);
    }
    for (int n = 1; n <= kMaxIndexes; ++n)
      definition.set_index_item(n, static_cast<int16_t>(spec_.index_items[n - 1]));
    create_library_file(*files_, spec_.name, definition);
    put_definition(definition, block_);
    put_data_header(CreateDataFile(*files_, spec_.name, RecordLayout::of(definition), spec_.reserved),
                    block_);
    for (int16_t j = 1; j <= block_.index_count; ++j) {
      int16_t status = 0;
      const int16_t key_length = static_cast<int16_t>(key_length_of(j));
      const int16_t last_block = 20;
      keyed_access_->CreateIndex(status, list_file_name(spec_.name, index_file_kind(j)), key_length,
                                 last_block);
      EXPECT_EQ(status, 0) << "CreateIndex " << j;
    }
  }

  /// Reads the definition of a list that exists.
  void open_definition() {
    LibraryFile library = open_library_file(*files_, spec_.name);
    put_definition(library.ReadFileDefinition(), block_);
  }

  /// Adds a data record with these item values (and copies) and files it in every index.
  int add(const std::vector<std::string>& values, int copies = 1) {
    DataFile data = OpenDataFile(*files_, block_);
    fill(data.record(), values, copies);
    const int record = data.AllocateRecord();
    put_data_header(data.header(), block_);
    data.WriteRecord(record);
    open_indexes();
    for (int16_t j = 1; j <= block_.index_count; ++j) {
      int16_t status = 0;
      keyed_access_->InsertKey(status, j, static_cast<int16_t>(record), key_of(j, data.record()));
      EXPECT_EQ(status, 0);
    }
    close_indexes();
    return record;
  }

  /// Adds `count` records at once, as a test of a long list needs them: the data file is opened once
  /// and its header written once at the end. Record n (from 1) holds `values(n)` and `copies`. The
  /// indexes take no keys (filing 32,765 keys would take seconds), so only what reads the data file alone
  /// may use the list: a report sorted through the work files, the counts of the data header.
  void add_many_without_keys(int count, int copies,
                             const std::function<std::vector<std::string>(int)>& values) {
    DataFile data = OpenDataFile(*files_, block_);
    for (int n = 1; n <= count; ++n) {
      fill(data.record(), values(n), copies);
      data.WriteRecord(data.AllocateRecord(HeaderWrite::kLater));
    }
    data.WriteDataHeader();
    put_data_header(data.header(), block_);
  }

  /// Writes the assumed values record.
  void set_assumed_values(const std::vector<std::string>& values, int copies) {
    DataFile data = OpenDataFile(*files_, block_);
    put_data_header(data.header(), block_);
    data.ReadRecord(kAssumedValuesRecord);
    fill(data.record(), values, copies);
    data.WriteRecord(kAssumedValuesRecord);
  }

  /// The data header as the file holds it now: capacity, high record, free head, used count.
  std::array<int16_t, 4> header() {
    const DataHeader header = OpenDataFile(*files_, block_).header();
    return {header.capacity, header.high_record, header.free_head, header.used_count};
  }

  /// Record `record` as the file holds it: link, copies, item values.
  DataRecord record(int record) {
    DataFile data = OpenDataFile(*files_, block_);
    return data.ReadRecord(record);
  }

  /// The values of record `record`, trailing blanks removed.
  std::vector<std::string> values(int record) {
    DataRecord read = this->record(record);
    std::vector<std::string> out;
    for (int i = 1; i <= block_.item_count; ++i) out.push_back(trim(read.values[i]));
    return out;
  }

  /// Every entry of index `j` in key order.
  std::vector<IndexEntryRead> entries(int16_t j) {
    open_indexes();
    std::vector<IndexEntryRead> out;
    while (true) {
      int16_t status = 0, record = 0;
      std::string key(key_length_of(j), ' ');
      keyed_access_->NextKey(status, j, record, key);
      if (status != 0) break;
      out.push_back({key, record});
    }
    close_indexes();
    return out;
  }

  /// A key of index `j` made from a value: cut or blank-padded to the key length.
  std::string key(int16_t j, const std::string& value) {
    std::string out = value.substr(0, std::min<size_t>(value.size(), key_length_of(j)));
    out.resize(key_length_of(j), ' ');
    return out;
  }

  HandoverBlock& block() { return block_; }

 private:
  int key_length_of(int j) const {
    return std::min<int>(block_.item_lengths[block_.index_item(j)], block_.max_key_length);
  }
  std::string key_of(int j, const DataRecord& record) const {
    return record.values[block_.index_item(j)].substr(0, key_length_of(j));
  }
  void fill(DataRecord& record, const std::vector<std::string>& values, int copies) {
    record.copies = static_cast<int16_t>(copies);
    for (int i = 1; i <= block_.item_count; ++i) {
      std::string value = i <= static_cast<int>(values.size()) ? values[i - 1] : "";
      value.resize(block_.item_lengths[i], ' ');
      record.values[i] = value;
    }
  }
  void open_indexes() {
    for (int16_t j = 1; j <= block_.index_count; ++j) {
      int16_t status = 0;
      keyed_access_->OpenIndex(status, list_file_name(spec_.name, index_file_kind(j)), j);
      EXPECT_EQ(status, 0) << "OpenIndex " << j;
    }
  }
  void close_indexes() {
    for (int16_t j = 1; j <= block_.index_count; ++j) {
      int16_t status = 0;
      keyed_access_->CloseIndex(status, j);
    }
  }

  FileSystem* files_;
  ListSpec spec_;
  std::unique_ptr<BTreeKeyedAccess> keyed_access_;
  HandoverBlock block_;
};

}  // namespace rd
