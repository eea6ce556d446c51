#include "index/index_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "index/index_file_test_fixture.h"

namespace rd {
namespace {

using namespace keyed_status;

// The standard CRC-32 one bit at a time, as the format defines it, to hold the fast one to.
uint32_t crc32_bit_by_bit(const uint8_t* bytes, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

uint32_t get32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The checksums of the files already written stay what they were: the standard CRC-32, over the page with
// its own checksum field as zero.
TEST(IndexChecksumTest, IsTheStandardCrc32OfThePageWithItsFieldZero) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  std::vector<uint8_t> odd(1000);
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<uint8_t>(i * 7 + 3);
  EXPECT_EQ(crc32(odd.data(), odd.size()), crc32_bit_by_bit(odd.data(), odd.size()));

  IndexPage leaf;
  for (int i = 0; i < 30; ++i)
    leaf.entries.push_back({std::string(23, static_cast<char>('A' + i % 26)), static_cast<int16_t>(i + 3)});
  std::sort(leaf.entries.begin(), leaf.entries.end());
  leaf.next = 7;
  uint8_t page[kPageSize];
  encode_page(leaf, 23, page);
  uint8_t zeroed[kPageSize];
  std::copy(page, page + kPageSize, zeroed);
  std::fill(zeroed + 4, zeroed + 8, 0);
  EXPECT_EQ(get32_at(page + 4), crc32_bit_by_bit(zeroed, kPageSize));
  IndexPage decoded;
  EXPECT_TRUE(decode_page(page, 23, 10, &decoded));

  IndexHeader header;
  header.key_length = 23;
  header.page_count = 10;
  header.root = 1;
  header.height = 1;
  encode_header(header, page);
  std::copy(page, page + kPageSize, zeroed);
  std::fill(zeroed + 40, zeroed + 44, 0);
  EXPECT_EQ(get32_at(page + 40), crc32_bit_by_bit(zeroed, kPageSize));
}

// Damage to a copy of the file; its checksums are sealed again where the case says so, so that only
// the contradiction it builds is wrong.
using Damage = std::function<void(std::vector<uint8_t>& file)>;

// A header field set to a value out of bounds, the header's checksum sealed.
Damage header_field(size_t offset, uint32_t value) {
  return [=](std::vector<uint8_t>& file) { patch32(file, 0, offset, value); };
}

TEST_F(TwoLevelIndexTest, OpenRefusesAFileThatContradictsItsHeader) {
  ASSERT_EQ(open_copy(good_), kOk);  // the copy itself is sound
  struct OpenCase {
    const char* description;
    Damage damage;
  };
  const OpenCase kCases[] = {
      {"state 1: a change was being written",
       [](std::vector<uint8_t>& file) {
         file[kStateOffset] = 1;
         seal_page(file, 0);
       }},
      {"page count 1", header_field(kPageCountOffset, 1)},
      {"root page 0, the header", header_field(kRootOffset, 0)},
      {"root page at the page count", header_field(kRootOffset, page_count_)},
      {"height 0", header_field(kHeightOffset, 0)},
      {"height equal to the page count", header_field(kHeightOffset, page_count_)},
      {"free list head at the page count", header_field(kFreeHeadOffset, page_count_)},
      {"more entries than its pages can hold",
       header_field(kEntryCountOffset, page_count_ * kLeafCapacity + 1)},
      {"file shorter than its page count",
       [this](std::vector<uint8_t>& file) { file.resize(page_offset(page_count_ - 1)); }},
      {"root page checksum", [this](std::vector<uint8_t>& file) { file[page_offset(root_) + 40] ^= 0x10; }},
      {"root page a leaf where the height says interior",
       [this](std::vector<uint8_t>& file) {
         file[page_offset(root_)] = kLeafPage;
         seal_page(file, root_);
       }},
  };
  for (const OpenCase& c : kCases) {
    SCOPED_TRACE(c.description);
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes);
    EXPECT_EQ(open_copy(bytes), kDamagedPage);
  }
}

// Where a damaged page must be found: by the first call that reads it.
enum class FirstReader {
  kOpen,                    // the root is read when the file is opened
  kFirstNext,               // the first NextKey reads the first leaf
  kWalkForward,             // NextKey from the first entry to the last
  kFindInSecondLeaf,        // FindKey of a key that the second leaf holds
  kSplitReusingTheFreePage  // InsertKey into a full first leaf whose sibling is full too: the new half
                            // takes the free page
};

TEST_F(TwoLevelIndexTest, ADamagedPageIsFoundByTheFirstCallThatReadsIt) {
  const std::vector<Entry> first_leaf = leaf_entries(good_, leaves_[0], kKeyLength);
  const std::vector<Entry> second_leaf = leaf_entries(good_, leaves_[1], kKeyLength);
  const std::string key_in_second_leaf = second_leaf[1].first;
  // Sets bytes of a page and seals it.
  auto page_bytes = [](uint32_t page, size_t offset, std::vector<uint8_t> bytes) -> Damage {
    return [=](std::vector<uint8_t>& file) {
      std::copy(bytes.begin(), bytes.end(), file.begin() + page_offset(page) + offset);
      seal_page(file, page);
    };
  };
  auto page_field = [](uint32_t page, size_t offset, uint32_t value) -> Damage {
    return [=](std::vector<uint8_t>& file) { patch32(file, page, offset, value); };
  };
  // A page filled to its capacity with well-ordered cells after its own, and a count one above it: the
  // cell the count claims lies past the page.
  auto overfull = [this](uint32_t page, bool interior) -> Damage {
    return [=, this](std::vector<uint8_t>& file) {
      const size_t cell_size = kKeyLength + (interior ? 6 : 2);
      const int capacity = interior ? kInteriorCapacity : kLeafCapacity;
      const size_t start = page_offset(page);
      for (int i = get16(file, start + kCountOffset); i < capacity; ++i) {
        const size_t cell = start + kPageHeaderSize + i * cell_size;
        char key[kKeyLength + 8];
        std::snprintf(key, sizeof key, "9%09d", i);
        std::copy_n(key, kKeyLength, file.begin() + cell);
        put16(file, cell + kKeyLength, 1);
        if (interior) put32(file, cell + kKeyLength + 2, leaves_.back());
      }
      put16(file, start + kCountOffset, static_cast<uint16_t>(capacity + 1));
      seal_page(file, page);
    };
  };
  auto free_page_count = [this](std::vector<uint8_t>& file) {
    put16(file, page_offset(free_page_) + kCountOffset, 1);
    seal_page(file, free_page_);
  };
  const size_t last_cell = kPageHeaderSize + (leaves_.size() - 2) * (kKeyLength + 6);
  const size_t second_cell = kPageHeaderSize + (kKeyLength + 2);

  struct PageCase {
    const char* description;
    Damage damage;
    FirstReader reader;
  };
  const PageCase kCases[] = {
      {"root: byte 1 set", page_bytes(root_, 1, {0x01}), FirstReader::kOpen},
      {"root: the zero field at offset 12 set", page_field(root_, kLink1Offset, 1), FirstReader::kOpen},
      {"root: its last child at the page count", page_field(root_, last_cell + kKeyLength + 2, page_count_),
       FirstReader::kOpen},
      {"root: one separator more than a page holds", overfull(root_, true), FirstReader::kOpen},
      {"first leaf: one entry more than a page holds", overfull(leaves_[0], false), FirstReader::kFirstNext},
      {"first leaf: its back link at the page count", page_field(leaves_[0], kLink0Offset, page_count_),
       FirstReader::kFirstNext},
      {"first leaf: its next link at the page count", page_field(leaves_[0], kLink1Offset, page_count_),
       FirstReader::kFirstNext},
      {"first leaf: an unknown page type", page_bytes(leaves_[0], 0, {'X'}), FirstReader::kFirstNext},
      {"first leaf: its second entry equal to the first",
       page_bytes(leaves_[0], second_cell,
                  std::vector<uint8_t>(good_.begin() + page_offset(leaves_[0]) + kPageHeaderSize,
                                       good_.begin() + page_offset(leaves_[0]) + second_cell)),
       FirstReader::kFirstNext},
      {"second leaf: links back to the third leaf", page_field(leaves_[1], kLink0Offset, leaves_[2]),
       FirstReader::kWalkForward},
      {"second leaf: its first entry below the range its parent gives",
       page_bytes(leaves_[1], kPageHeaderSize, std::vector<uint8_t>(kKeyLength, '\0')),
       FirstReader::kFindInSecondLeaf},
      {"free page: holds a count", free_page_count, FirstReader::kSplitReusingTheFreePage},
      {"free page: its next link at the page count", page_field(free_page_, kLink0Offset, page_count_),
       FirstReader::kSplitReusingTheFreePage},
      {"free page: the zero field at offset 12 set", page_field(free_page_, kLink1Offset, 1),
       FirstReader::kSplitReusingTheFreePage},
  };

  // The status of the call that should find the damage, having checked that every call before it went
  // through; -1 when an earlier call failed, -2 when the damage was missed.
  auto run = [&](FirstReader reader) -> int16_t {
    int16_t record = 0;
    std::string key;
    switch (reader) {
      case FirstReader::kOpen:
        return -2;  // opened although the root is damaged
      case FirstReader::kFirstNext:
        return next(record, key);
      case FirstReader::kWalkForward:
        return walk_forward();
      case FirstReader::kFindInSecondLeaf:
        key = key_in_second_leaf;
        return find(record, key);
      case FirstReader::kSplitReusingTheFreePage: {
        // Keys below every key of the file all go to the first leaf, which passes entries on to the
        // second while that has room.
        const int room = 2 * kLeafCapacity - static_cast<int>(first_leaf.size() + second_leaf.size());
        for (int i = 0; i <= room; ++i) {
          char low_key[kKeyLength + 8];
          std::snprintf(low_key, sizeof low_key, "  %08d", i);
          const int16_t status = insert(low_key, 1);
          if (i < room && status != kOk) return -1;
          if (i == room) return status;
        }
        return -2;
      }
    }
    return -2;
  };
  for (const PageCase& c : kCases) {
    SCOPED_TRACE(c.description);
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes);
    const int16_t opened = open_copy(bytes);
    if (c.reader == FirstReader::kOpen) {
      EXPECT_EQ(opened, kDamagedPage);
      continue;
    }
    ASSERT_EQ(opened, kOk);
    EXPECT_EQ(run(c.reader), kDamagedPage);
  }
}

}  // namespace
}  // namespace rd
