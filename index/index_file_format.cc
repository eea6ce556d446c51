/*
 * Turns the header and the pages of an index file into their 1024-byte images and back, byte by
 * byte, so the result depends on neither the machine's byte order nor struct layout. The encoders
 * clear the page, fill in the fields and put the checksum in last; the decoders test a page before
 * handing anything out, building the result in a local that reaches the caller only on success. No
 * state is kept between calls and no file is touched here. Cells carry no length of their own, so
 * a page can be read only with the key length it was written with, which the header holds.
 */
#include "index/index_file_format.h"

#include <zlib.h>

#include <array>
#include <cassert>
#include <cstring>

#include "index/keyed_access.h"

namespace rd {
namespace {

// The two kinds of page keep their checksum at different places, so writer and reader must pass
// the same offset for the same kind.
constexpr int kHeaderChecksumOffset = 40;
constexpr int kPageChecksumOffset = 4;

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The checksum of a page with its own checksum field taken as zero: the bytes before the field, four
// zero bytes, and the bytes after it, in one running CRC, so the page is not copied.
uint32_t page_checksum(const uint8_t* page, int checksum_offset) {
  static constexpr uint8_t kZeros[4] = {};
  uLong c = ::crc32_z(0L, page, static_cast<size_t>(checksum_offset));
  c = ::crc32_z(c, kZeros, sizeof kZeros);
  // For the header the three runs are 40 + 4 + 980 bytes, for other pages 4 + 4 + 1016: 1024 both
  // times.
  c = ::crc32_z(c, page + checksum_offset + 4, static_cast<size_t>(kPageSize - checksum_offset - 4));
  return static_cast<uint32_t>(c);
}

// The key must be exactly key_length bytes, as that many are copied whatever its size. A negative
// record keeps its bit pattern: -1 is stored as FF FF and get_entry casts it back to -1.
void put_entry(uint8_t* p, const IndexEntry& entry, int key_length) {
  assert(static_cast<int>(entry.key.size()) == key_length);
  std::memcpy(p, entry.key.data(), key_length);
  put16(p + key_length, static_cast<uint16_t>(entry.record));
}
IndexEntry get_entry(const uint8_t* p, int key_length) {
  return IndexEntry{std::string(reinterpret_cast<const char*>(p), key_length),
                    static_cast<int16_t>(get16(p + key_length))};
}

}  // namespace

// memcmp compares bytes as unsigned, so a key byte 0x80 sorts after 'Z'. When one key is the start
// of the other the shorter comes first, and only equal keys are decided by the signed record
// number: ("AB", -1) is below ("AB", 3).
int compare_entries(const IndexEntry& a, const IndexEntry& b) {
  const size_t common = std::min(a.key.size(), b.key.size());
  if (int c = std::memcmp(a.key.data(), b.key.data(), common); c != 0) return c < 0 ? -1 : 1;
  if (a.key.size() != b.key.size()) return a.key.size() < b.key.size() ? -1 : 1;
  if (a.record != b.record) return a.record < b.record ? -1 : 1;
  return 0;
}

uint32_t crc32(const uint8_t* bytes, size_t size) {
  // The standard CRC-32 (reflected polynomial 0xEDB88320, all ones in and out), which zlib computes
  // several bytes at a time.
  return static_cast<uint32_t>(::crc32_z(0L, bytes, size));
}

// Clearing first makes the unused bytes 14, 15 and 44 onwards zero, so equal headers give equal
// pages. The state is written as given, so a header marked as changing can be written too.
void encode_header(const IndexHeader& header, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  std::memcpy(page, kIndexSignature, sizeof kIndexSignature);
  put16(page + 8, kIndexFormatVersion);
  put16(page + 10, kPageSize);
  page[12] = static_cast<uint8_t>(header.key_length);
  page[13] = header.state;
  put32(page + 16, header.page_count);
  put32(page + 20, header.root);
  put32(page + 24, header.height);
  put32(page + 28, header.entry_count);
  put32(page + 32, header.free_head);
  put32(page + 36, header.planned_blocks);
  put32(page + kHeaderChecksumOffset, page_checksum(page, kHeaderChecksumOffset));
}

// Identity is tested before the checksum, so a foreign file is reported as not an index file
// rather than as damaged.
int16_t decode_header(const uint8_t* page, IndexHeader* header) {
  if (std::memcmp(page, kIndexSignature, sizeof kIndexSignature) != 0 ||
      get16(page + 8) != kIndexFormatVersion || get16(page + 10) != kPageSize || page[12] < 1 ||
      page[12] > kMaxIndexKeyLength) {
    return keyed_status::kNotAnIndexFile;
  }
  if (get32(page + kHeaderChecksumOffset) != page_checksum(page, kHeaderChecksumOffset)) {
    return keyed_status::kDamagedPage;
  }
  IndexHeader h;
  h.key_length = page[12];
  h.state = page[13];
  h.page_count = get32(page + 16);
  h.root = get32(page + 20);
  h.height = get32(page + 24);
  h.entry_count = get32(page + 28);
  h.free_head = get32(page + 32);
  h.planned_blocks = get32(page + 36);
  // A tree of height h needs h pages at least; the entries must fit the leaves there could be.
  const uint64_t max_entries = static_cast<uint64_t>(h.page_count) * leaf_capacity(h.key_length);
  // State 1 ends here as damage even when the checksum matches. The product above is taken in 64
  // bits because a page count near 2^32 times the leaf capacity would overflow 32; it counts the
  // header page too, so it is a loose bound: 3 pages of 23-byte keys allow 120 entries.
  if (h.state != kStateConsistent || h.page_count < 2 || h.root < 1 || h.root >= h.page_count ||
      h.height < 1 || h.height >= h.page_count || h.free_head >= h.page_count ||
      h.entry_count > max_entries) {
    return keyed_status::kDamagedPage;
  }
  *header = h;
  return keyed_status::kOk;
}

void encode_page(const IndexPage& page, int key_length, uint8_t* out) {
  std::memset(out, 0, kPageSize);
  out[0] = page.type;
  switch (page.type) {
    case kLeafPage: {
      assert(static_cast<int>(page.entries.size()) <= leaf_capacity(key_length));
      put16(out + 2, static_cast<uint16_t>(page.entries.size()));
      put32(out + 8, page.prev);
      put32(out + 12, page.next);
      uint8_t* cell = out + kPageHeaderSize;
      for (const IndexEntry& e : page.entries) {
        put_entry(cell, e, key_length);
        // With 23-byte keys a cell is 25 bytes, and a full leaf of 40 uses 1000 of the 1008 bytes
        // after the page header.
        cell += key_length + 2;
      }
      break;
    }
    case kInteriorPage: {
      assert(static_cast<int>(page.entries.size()) <= interior_capacity(key_length));
      assert(page.children.size() == page.entries.size() + 1);
      put16(out + 2, static_cast<uint16_t>(page.entries.size()));
      // There is one child more than there are separators, so child 0 goes in the page header and
      // cell i carries child i + 1.
      put32(out + 8, page.children[0]);
      uint8_t* cell = out + kPageHeaderSize;
      for (size_t i = 0; i < page.entries.size(); ++i) {
        put_entry(cell, page.entries[i], key_length);
        put32(cell + key_length + 2, page.children[i + 1]);
        cell += key_length + 6;
      }
      break;
    }
    case kFreePage:
      put32(out + 8, page.prev);
      break;
    default:
      assert(false && "unknown page type");
  }
  // This must stay the last write, since the checksum covers every other byte of the page.
  put32(out + kPageChecksumOffset, page_checksum(out, kPageChecksumOffset));
}

bool decode_page(const uint8_t* bytes, int key_length, uint32_t page_count, IndexPage* page) {
  if (get32(bytes + kPageChecksumOffset) != page_checksum(bytes, kPageChecksumOffset)) return false;
  if (bytes[1] != 0) return false;
  const int count = get16(bytes + 2);
  const uint32_t link0 = get32(bytes + 8);
  const uint32_t link1 = get32(bytes + 12);
  // Page 0 is the header, so no link may lead to it. Leaf and free links use 0 for "none" and are
  // let through separately; a child has no such exception.
  auto page_number_ok = [page_count](uint32_t n) { return n >= 1 && n < page_count; };
  IndexPage p;
  p.type = bytes[0];
  switch (p.type) {
    case kLeafPage: {
      // The count can be anything up to 65535, so it is bounded before the loop, which would
      // otherwise read past the page.
      if (count > leaf_capacity(key_length)) return false;
      if ((link0 != 0 && !page_number_ok(link0)) || (link1 != 0 && !page_number_ok(link1))) return false;
      p.prev = link0;
      p.next = link1;
      const uint8_t* cell = bytes + kPageHeaderSize;
      for (int i = 0; i < count; ++i, cell += key_length + 2) {
        p.entries.push_back(get_entry(cell, key_length));
        // Strict order also refuses an entry stored twice; equal keys pass as long as their record
        // numbers rise.
        if (i > 0 && !(p.entries[i - 1] < p.entries[i])) return false;
      }
      break;
    }
    case kInteriorPage: {
      // A count of 0 is accepted: such a page has child 0 and no separators.
      if (count > interior_capacity(key_length) || link1 != 0 || !page_number_ok(link0)) return false;
      p.children.push_back(link0);
      const uint8_t* cell = bytes + kPageHeaderSize;
      for (int i = 0; i < count; ++i, cell += key_length + 6) {
        p.entries.push_back(get_entry(cell, key_length));
        if (i > 0 && !(p.entries[i - 1] < p.entries[i])) return false;
        const uint32_t child = get32(cell + key_length + 2);
        if (!page_number_ok(child)) return false;
        p.children.push_back(child);
      }
      break;
    }
    case kFreePage:
      if (count != 0 || link1 != 0 || (link0 != 0 && !page_number_ok(link0))) return false;
      p.prev = link0;
      break;
    default:
      return false;
  }
  *page = std::move(p);
  return true;
}

}  // namespace rd
