// Fuzz target: the pages of an index file (index/index_file_format.h) and the tree over them
// (index/index_tree.h), as OpenIndex and the keyed-access calls read them from a file that may be damaged.
//
// Input: byte 0 chooses the mode.
//   bit 0 clear: one page. Byte 1 gives the key length (1 + byte modulo 23), bytes 2-3 the page count
//     (1 + the value); the rest is the page, zero bytes after the input's end. Bit 1: the checksums are
//     made right (at offset 4 for decode_page, 40 for decode_header), so the fuzzer gets past them.
//   bit 0 set: a whole file, built from chunks: a chunk is a length (2 bytes, at most 1024) and that many
//     bytes, zero-padded to a page. Bit 1 as above, for every page. Bit 2: page 0 is not a chunk but made
//     by the header encoder from fields (key length, root, height, entry count, free list head) with the
//     page count of the chunks, so that most inputs reach the tree. Bits 3-7 and the bytes after the
//     chunk count are changes (insert or delete of a key and record number) made once the file is open.
//
// Checks: a page that decodes keeps its capacity, its page numbers and its order, and encodes back to its
// own bytes; a header that decodes encodes back to the same fields. A file opens with 0, 105 or 106; a
// walk in either direction never gives an entry out of order and stops within the tree's size; when the
// structure check passes, the walks give exactly the entry count, every change keeps the check passing
// and the entries those of a plain set with the same changes, and the file opens again as left.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "index/index_file_format.h"
#include "index/index_tree.h"
#include "index/keyed_access.h"

namespace rd::fuzz {
namespace {

using namespace keyed_status;

constexpr char kFileName[] = "FUZZ.KY1";

void seal(uint8_t* page, int checksum_offset) {
  std::fill_n(page + checksum_offset, 4, 0);
  const uint32_t crc = crc32(page, kPageSize);
  for (int i = 0; i < 4; ++i) page[checksum_offset + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool pages_match(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  return std::equal(a + from, a + to, b + from);
}

void check_page(std::vector<uint8_t> bytes, int key_length, uint32_t page_count, bool sealed) {
  if (sealed) seal(bytes.data(), 4);
  IndexPage page;
  if (decode_page(bytes.data(), key_length, page_count, &page)) {
    const bool leaf = page.type == kLeafPage;
    require(leaf || page.type == kInteriorPage || page.type == kFreePage, "a known page type");
    const size_t cell = key_length + (leaf ? 2 : 6);
    if (page.type != kFreePage) {
      const int capacity = leaf ? leaf_capacity(key_length) : interior_capacity(key_length);
      require(static_cast<int>(page.entries.size()) <= capacity, "within the page's capacity");
      for (size_t i = 0; i < page.entries.size(); ++i) {
        require(static_cast<int>(page.entries[i].key.size()) == key_length, "keys of the key length");
        require(i == 0 || page.entries[i - 1] < page.entries[i], "entries strictly increase");
      }
    } else {
      require(page.entries.empty(), "a free page holds nothing");
    }
    if (page.type == kInteriorPage) {
      require(page.children.size() == page.entries.size() + 1, "one child more than separators");
      for (uint32_t child : page.children) require(child >= 1 && child < page_count, "children in the file");
    }
    for (uint32_t link : {page.prev, page.next}) require(link < page_count, "links in the file");

    uint8_t encoded[kPageSize];
    encode_page(page, key_length, encoded);
    const size_t used = kPageHeaderSize + page.entries.size() * cell;
    require(pages_match(encoded, bytes.data(), 0, 4) && pages_match(encoded, bytes.data(), 8, used),
            "a decoded page encodes back to its bytes");
    IndexPage again;
    require(decode_page(encoded, key_length, page_count, &again), "an encoded page decodes");
    require(again.type == page.type && again.entries == page.entries && again.children == page.children &&
                again.prev == page.prev && again.next == page.next,
            "decode(encode(page)) is the page");
  }

  if (sealed) seal(bytes.data(), 40);
  IndexHeader header;
  const int16_t status = decode_header(bytes.data(), &header);
  require(status == kOk || status == kNotAnIndexFile || status == kDamagedPage, "header status 0, 105, 106");
  if (status != kOk) return;
  require(header.key_length >= 1 && header.key_length <= kMaxIndexKeyLength, "header key length");
  require(header.root >= 1 && header.root < header.page_count && header.height >= 1 &&
              header.height < header.page_count && header.free_head < header.page_count,
          "header page numbers in the file");
  uint8_t encoded[kPageSize];
  encode_header(header, encoded);
  require(pages_match(encoded, bytes.data(), 0, 14) && pages_match(encoded, bytes.data(), 16, 44),
          "a decoded header encodes back to its bytes");
  IndexHeader again;
  require(decode_header(encoded, &again) == kOk && again.page_count == header.page_count &&
              again.root == header.root && again.height == header.height &&
              again.entry_count == header.entry_count && again.free_head == header.free_head &&
              again.planned_blocks == header.planned_blocks && again.key_length == header.key_length,
          "decode(encode(header)) is the header");
}

// Every entry from the first on (or from the last back), as far as the tree lets the walk go. Gives the
// status that ended it.
int16_t walk(IndexTree& tree, bool forward, size_t most, std::vector<IndexEntry>* met) {
  IndexEntry found;
  int16_t status =
      forward ? tree.successor(nullptr, false, &found) : tree.predecessor(nullptr, false, &found);
  while (status == kOk) {
    require(static_cast<int>(found.key.size()) == tree.key_length(), "walked keys have the key length");
    if (!met->empty()) {
      require(forward ? met->back() < found : found < met->back(), "a walk never goes back");
    }
    met->push_back(found);
    require(met->size() <= most, "a walk stops within the tree's size");
    const IndexEntry bound = found;
    status = forward ? tree.successor(&bound, false, &found) : tree.predecessor(&bound, false, &found);
  }
  require(status == kNoMoreEntries || status == kDamagedPage, "a walk ends at the end or at damage");
  return status;
}

struct Change {
  bool insert;
  IndexEntry entry;
};

void check_file(MemoryFileSystem& files, const std::vector<Change>& changes) {
  std::unique_ptr<IndexTree> tree;
  const int16_t opened = IndexTree::open(files, kFileName, &tree);
  require(opened == kOk || opened == kNotAnIndexFile || opened == kDamagedPage, "open gives 0, 105 or 106");
  if (opened != kOk) return;

  const IndexHeader header = tree->header();
  const size_t most = static_cast<size_t>(header.page_count) * leaf_capacity(header.key_length);
  std::string problem;
  const int16_t checked = tree->check(&problem);
  require(checked == kOk || checked == kDamagedPage, "check gives 0 or 106");
  std::vector<IndexEntry> forward, backward;
  const int16_t forward_end = walk(*tree, true, most, &forward);
  const int16_t backward_end = walk(*tree, false, most, &backward);
  const bool sound = checked == kOk;
  if (sound) {
    require(forward_end == kNoMoreEntries && backward_end == kNoMoreEntries,
            "a sound tree walks to its ends");
    require(forward.size() == header.entry_count, "a sound tree walks its entry count");
    require(std::equal(forward.begin(), forward.end(), backward.rbegin(), backward.rend()),
            "both walks meet the same entries");
  }

  std::set<IndexEntry> model(forward.begin(), forward.end());
  for (const Change& change : changes) {
    IndexEntry entry = change.entry;
    entry.key.resize(tree->key_length(), ' ');
    const int16_t status = change.insert ? tree->insert(entry) : tree->erase(entry);
    if (!sound) {
      require(
          status == kOk || status == kNoMoreEntries || status == kGreaterKeyFound || status == kDamagedPage,
          "a change of a damaged tree gives a status");
      continue;
    }
    if (change.insert) {
      require(status == (model.count(entry) ? kGreaterKeyFound : kOk), "insert answers as a set does");
      model.insert(entry);
    } else {
      require(status == (model.count(entry) ? kOk : kNoMoreEntries), "erase answers as a set does");
      model.erase(entry);
    }
    require(tree->check(&problem) == kOk, "a change keeps a sound tree sound: " + problem);
    require(tree->header().entry_count == model.size(), "the entry count follows the changes");
  }
  if (!sound) return;
  tree.reset();
  require(IndexTree::open(files, kFileName, &tree) == kOk, "the file opens again after the changes");
  require(tree->check(&problem) == kOk, "the file checks clean after the changes: " + problem);
  std::vector<IndexEntry> after;
  walk(*tree, true, model.size() + 1, &after);
  require(std::equal(after.begin(), after.end(), model.begin(), model.end()), "the file holds the changes");
}

void run_file(ByteReader& input, uint8_t mode) {
  const bool sealed = mode & 2;
  const bool header_from_fields = mode & 4;
  IndexHeader fields;
  if (header_from_fields) {
    fields.key_length = 1 + input.byte() % kMaxIndexKeyLength;
    fields.root = input.byte();
    fields.height = 1 + input.byte() % 4;
    fields.entry_count = input.u16();
    fields.free_head = input.byte();
  }
  const int chunks = input.byte() % 12;
  std::vector<uint8_t> file;
  for (int c = 0; c < chunks; ++c) {
    std::vector<uint8_t> page = input.padded(std::min<size_t>(input.u16(), kPageSize));
    page.resize(kPageSize, 0);
    file.insert(file.end(), page.begin(), page.end());
  }
  if (header_from_fields) {
    fields.page_count = 1 + chunks;
    std::vector<uint8_t> header(kPageSize);
    encode_header(fields, header.data());
    file.insert(file.begin(), header.begin(), header.end());
  }
  if (sealed) {
    for (size_t page = 0; page * kPageSize < file.size(); ++page) {
      if (page == 0 && header_from_fields) continue;
      seal(file.data() + page * kPageSize, page == 0 ? 40 : 4);
    }
  }
  // The changes: what is left, a flag byte, a key byte (the key is that byte repeated, so that keys
  // meet) and a record number each.
  std::vector<Change> changes;
  while (input.left() >= 3 && changes.size() < 512) {
    const uint8_t what = input.byte();
    const uint8_t key = input.byte();
    const int16_t record = static_cast<int16_t>(input.byte() % 8 + 1);
    changes.push_back(
        {(what & 1) == 0, IndexEntry{std::string(kMaxIndexKeyLength, static_cast<char>(key)), record}});
  }
  MemoryFileSystem files;
  files.put(kFileName, file);
  check_file(files, changes);
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rd::fuzz;
  ByteReader input(std::span(data, size));
  const uint8_t mode = input.byte();
  if ((mode & 1) == 0) {
    const int key_length = 1 + input.byte() % rd::kMaxIndexKeyLength;
    const uint32_t page_count = 1 + input.u16();
    check_page(input.padded(rd::kPageSize), key_length, page_count, mode & 2);
  } else {
    run_file(input, mode);
  }
  return 0;
}
