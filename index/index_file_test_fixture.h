#pragma once

// Test support for the index files: the keyed-access module over a temporary drive C, its calls
// returning their status, and the bytes of the index files it writes there, for tests that read a
// file's layout or damage it. The layout is read here on its own terms (index/index_file_format.h),
// not through the module's encoder, so a fault shared by writer and reader still shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "index/index_file_format.h"
#include "index/keyed_access.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {

/// The one place that builds the module under test.
inline std::unique_ptr<BTreeKeyedAccess> make_keyed_access(FileSystem& files) {
  return std::make_unique<BTreeKeyedAccess>(files);
}

/// CRC-32 as the format names it (polynomial 0xEDB88320, reflected, inverted before and after), bit by bit.
inline uint32_t crc32_of(const uint8_t* bytes, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

inline uint16_t get16(const std::vector<uint8_t>& file, size_t offset) {
  return static_cast<uint16_t>(file.at(offset) | (file.at(offset + 1) << 8));
}
inline uint32_t get32(const std::vector<uint8_t>& file, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | file.at(offset + i);
  return value;
}
inline void put16(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
  file.at(offset) = static_cast<uint8_t>(value);
  file.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}
inline void put32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) file.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Offsets in the header page and in the other pages.
constexpr size_t kStateOffset = 13;
constexpr size_t kPageCountOffset = 16;
constexpr size_t kRootOffset = 20;
constexpr size_t kHeightOffset = 24;
constexpr size_t kEntryCountOffset = 28;
constexpr size_t kFreeHeadOffset = 32;
constexpr size_t kPlannedBlocksOffset = 36;
constexpr size_t kHeaderChecksumOffset = 40;
constexpr size_t kCountOffset = 2;
constexpr size_t kPageChecksumOffset = 4;
constexpr size_t kLink0Offset = 8;   // leaf: previous leaf; interior: child 0; free: next free page
constexpr size_t kLink1Offset = 12;  // leaf: next leaf

inline size_t page_offset(uint32_t page) { return static_cast<size_t>(page) * kPageSize; }

/// Recomputes the checksum of a page (the header page's at offset 40, any other's at offset 4), so that
/// only the damage a test put in is wrong.
inline void seal_page(std::vector<uint8_t>& file, uint32_t page) {
  const size_t field = page_offset(page) + (page == 0 ? kHeaderChecksumOffset : kPageChecksumOffset);
  put32(file, field, 0);
  put32(file, field, crc32_of(file.data() + page_offset(page), kPageSize));
}

/// Sets a 4-byte field of a page and seals the page again.
inline void patch32(std::vector<uint8_t>& file, uint32_t page, size_t offset, uint32_t value) {
  put32(file, page_offset(page) + offset, value);
  seal_page(file, page);
}

using Entry = std::pair<std::string, int16_t>;

/// The entries of a leaf page.
inline std::vector<Entry> leaf_entries(const std::vector<uint8_t>& file, uint32_t page, int key_length) {
  std::vector<Entry> entries;
  const size_t start = page_offset(page);
  for (size_t i = 0, cell = start + kPageHeaderSize; i < get16(file, start + kCountOffset);
       ++i, cell += key_length + 2) {
    entries.emplace_back(std::string(file.begin() + cell, file.begin() + cell + key_length),
                         static_cast<int16_t>(get16(file, cell + key_length)));
  }
  return entries;
}

/// The child pages of an interior page, in order.
inline std::vector<uint32_t> interior_children(const std::vector<uint8_t>& file, uint32_t page,
                                               int key_length) {
  const size_t start = page_offset(page);
  std::vector<uint32_t> children{get32(file, start + kLink0Offset)};
  for (size_t i = 0, cell = start + kPageHeaderSize; i < get16(file, start + kCountOffset);
       ++i, cell += key_length + 6) {
    children.push_back(get32(file, cell + key_length + 2));
  }
  return children;
}

/// Drive C in a temporary directory and an initialised module, with calls that return their status.
class IndexFileTest : public testing::Test {
 protected:
  IndexFileTest() : drives_(temp_.path()), files_(drives_), access_(make_keyed_access(files_)) {
    int16_t status = -1;
    access_->InitKeyedAccess(status, 3);
    EXPECT_EQ(status, keyed_status::kOk);
  }

  int16_t create(const std::string& name, int16_t key_length, int16_t last_block = 20) {
    int16_t status = -1;
    access_->CreateIndex(status, name, key_length, last_block);
    return status;
  }
  int16_t open(const std::string& name, int16_t index = 1) {
    int16_t status = -1;
    access_->OpenIndex(status, name, index);
    return status;
  }
  int16_t close(int16_t index = 1) {
    int16_t status = -1;
    access_->CloseIndex(status, index);
    return status;
  }
  int16_t insert(const std::string& key, int16_t record, int16_t index = 1) {
    int16_t status = -1;
    access_->InsertKey(status, index, record, key);
    return status;
  }
  int16_t insert_sorted(const std::vector<IndexEntry>& batch, int16_t index = 1) {
    int16_t status = -1;
    access_->InsertSortedKeys(status, index, batch);
    return status;
  }
  int16_t delete_key(const std::string& key, int16_t record, int16_t index = 1) {
    int16_t status = -1;
    access_->DeleteKey(status, index, record, key);
    return status;
  }
  int16_t next(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_->NextKey(status, index, record, key);
    return status;
  }
  int16_t previous(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_->PreviousKey(status, index, record, key);
    return status;
  }
  int16_t find(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_->FindKey(status, index, record, key);
    return status;
  }

  /// Every entry from the first to the last (or the other way): the status that ended the walk, 0 when
  /// it ended at the end (101), and the entries met.
  int16_t walk_forward(std::vector<Entry>* met = nullptr, int16_t index = 1) {
    int16_t status = -1;
    access_->RewindIndex(status, index);
    return walk(&KeyedAccess::NextKey, met, index);
  }
  int16_t walk_backward(std::vector<Entry>* met = nullptr, int16_t index = 1) {
    int16_t status = -1;
    access_->SeekIndexEnd(status, index);
    return walk(&KeyedAccess::PreviousKey, met, index);
  }

  /// The structure check of the open index: "" when every invariant holds, else the one that failed.
  std::string check_structure(int16_t index = 1) {
    IndexTree* tree = access_->tree(index);
    if (!tree) return "not open";
    std::string problem;
    return tree->check(&problem) == keyed_status::kOk ? "" : problem;
  }

  std::filesystem::path host_path(const std::string& name) const { return temp_.path() / name; }
  std::vector<uint8_t> file_bytes(const std::string& name) const { return read_file_bytes(host_path(name)); }
  void set_file_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write_file_bytes(host_path(name), bytes);
  }

  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem files_;
  std::unique_ptr<BTreeKeyedAccess> access_;

 private:
  using Step = void (KeyedAccess::*)(int16_t&, const int16_t&, int16_t&, std::string&);
  int16_t walk(Step step, std::vector<Entry>* met, int16_t index) {
    int16_t status = -1;
    int16_t record = 0;
    std::string key;
    // Bounded, so that a chain that runs in a ring fails the test instead of hanging it.
    for (int steps = 0; steps < 100000; ++steps) {
      (access_.get()->*step)(status, index, record, key);
      if (status != keyed_status::kOk)
        return status == keyed_status::kNoMoreEntries ? keyed_status::kOk : status;
      if (met) met->emplace_back(key, record);
    }
    return -1;
  }
};

/// A file of two levels: an interior root over some ten leaves of 10-byte keys, one leaf emptied by
/// deletes so that its page is on the free list. Tests damage a copy of its bytes (`good_`).
class TwoLevelIndexTest : public IndexFileTest {
 protected:
  static constexpr int kKeyLength = 10;
  static constexpr int kLeafCapacity = (kPageSize - kPageHeaderSize) / (kKeyLength + 2);
  static constexpr int kInteriorCapacity = (kPageSize - kPageHeaderSize) / (kKeyLength + 6);

  void SetUp() override {
    ASSERT_EQ(create("GOOD.KY1", kKeyLength, 63), keyed_status::kOk);
    ASSERT_EQ(open("GOOD.KY1"), keyed_status::kOk);
    for (int i = 0; i < 600; ++i) {
      char key[kKeyLength + 1];
      std::snprintf(key, sizeof key, "%010d", (i * 7919) % 1000000);
      ASSERT_EQ(insert(key, static_cast<int16_t>(i + 3)), keyed_status::kOk);
    }
    const std::vector<uint8_t> full = file_bytes("GOOD.KY1");
    root_ = get32(full, kRootOffset);
    ASSERT_EQ(get32(full, kHeightOffset), 2u);
    const std::vector<uint32_t> leaves = interior_children(full, root_, kKeyLength);
    ASSERT_GE(leaves.size(), 6u);
    free_page_ = leaves[4];
    for (const Entry& entry : leaf_entries(full, free_page_, kKeyLength)) {
      ASSERT_EQ(delete_key(entry.first, entry.second), keyed_status::kOk);
    }
    ASSERT_EQ(close(), keyed_status::kOk);
    good_ = file_bytes("GOOD.KY1");
    ASSERT_EQ(get32(good_, kFreeHeadOffset), free_page_);
    leaves_ = interior_children(good_, root_, kKeyLength);
    page_count_ = get32(good_, kPageCountOffset);
  }

  /// Writes `bytes` as BAD.KY1 and opens it under index number 1.
  int16_t open_copy(const std::vector<uint8_t>& bytes) {
    close();
    set_file_bytes("BAD.KY1", bytes);
    return open("BAD.KY1");
  }

  std::vector<uint8_t> good_;
  uint32_t root_ = 0;
  std::vector<uint32_t> leaves_;  // in key order
  uint32_t free_page_ = 0;
  uint32_t page_count_ = 0;
};

}  // namespace rd
