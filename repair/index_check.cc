/*
 * Turns an index file into a list of keys and record numbers, then holds that list against the
 * records of the data file. read_index works from raw bytes towards structure: header, file size,
 * single pages, the linked tree and at last a walk through its entries. A stage that fails ends
 * the reading, because the later ones rely on what it established; only a wrong key length lets
 * the checks go on. compare_index_with_records takes the finished list and looks both ways, from
 * entries to records and back. Findings go to the caller's FaultReport, while the return value
 * only says whether there are entries to use.
 */
#include "repair/index_check.h"

#include <cstring>
#include <memory>
#include <string>

#include "host/code_page_437.h"
#include "index/index_file_format.h"
#include "index/index_tree.h"
#include "index/keyed_access.h"

namespace rd {
namespace {

using namespace keyed_status;

// Offsets within the pages, from the tables of index/index_file_format.h.
constexpr int kVersionOffset = 8;
constexpr int kPageSizeOffset = 10;
constexpr int kKeyLengthOffset = 12;
constexpr int kStateOffset = 13;
constexpr int kHeaderChecksumOffset = 40;
constexpr int kPageChecksumOffset = 4;

// Puts the value together from its lowest byte up, whatever the byte order of the machine: 01 02
// 00 00 gives 513. The casts come before the shifts so that a high top byte does not land in the
// sign bit of an int.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string number(uint64_t value) { return std::to_string(value); }

// Whether the CRC-32 stored at `offset` is the page's, computed with those four bytes as zero.
bool checksum_matches(const uint8_t* page, int offset) {
  // The field is zeroed in a copy because check_pages goes on to decode the caller's page.
  uint8_t copy[kPageSize];
  std::memcpy(copy, page, kPageSize);
  std::memset(copy + offset, 0, 4);
  return crc32(copy, kPageSize) == get32(page + offset);
}

// Why a header page that decode_header gave 105 for is not one of our index files.
std::string why_not_an_index_file(const uint8_t* page) {
  // Each test presumes that those before it passed. The key length is blamed by elimination,
  // without a test of its own, so a further reason for decode_header to give 105 would need its
  // own branch above the last return.
  if (std::memcmp(page, kIndexSignature, sizeof kIndexSignature) != 0)
    return "is not an index file: it does not begin with the index signature";
  if (const uint16_t version = get16(page + kVersionOffset); version != kIndexFormatVersion)
    return "is an index file of format version " + number(version) + ", not " + number(kIndexFormatVersion);
  if (const uint16_t size = get16(page + kPageSizeOffset); size != kPageSize)
    return "is not an index file: its header gives pages of " + number(size) + " bytes, not " +
           number(kPageSize);
  return "its header's key length " + number(page[kKeyLengthOffset]) + " is impossible (1 to 23)";
}

// Why a header page that decode_header gave 106 for is damaged.
std::string why_header_damaged(const uint8_t* page) {
  // The checksum comes first: when it fails, the state and count bytes are themselves in doubt and
  // would make a misleading message. The counts are again what remains when nothing else explains
  // the status.
  if (!checksum_matches(page, kHeaderChecksumOffset))
    return "its header page's checksum does not match its bytes";
  if (const uint8_t state = page[kStateOffset]; state != kStateConsistent) {
    return "its header is marked as being changed (state " + number(state) +
           "): a change was cut off before it was finished";
  }
  return "its header's counts are impossible (page count " + number(get32(page + 16)) + ", root " +
         number(get32(page + 20)) + ", height " + number(get32(page + 24)) + ", entries " +
         number(get32(page + 28)) + ", first free page " + number(get32(page + 32)) + ")";
}

// Faults of the pages one by one: false when any page is damaged.
bool check_pages(ByteFile& file, const ListIndex& index, const IndexHeader& header, FaultReport& report) {
  bool sound = true;
  uint8_t page[kPageSize];
  // Page 0 is the header, judged before this call. The loop goes on past a damaged page so that
  // all are counted; of 25 damaged pages the report shows 10 and tells the other 15 in one line.
  for (uint32_t n = 1; n < header.page_count; ++n) {
    const size_t got = file.read_at(static_cast<uint64_t>(n) * kPageSize, std::span(page, kPageSize));
    IndexPage decoded;
    if (got == kPageSize && checksum_matches(page, kPageChecksumOffset) &&
        decode_page(page, header.key_length, header.page_count, &decoded)) {
      continue;
    }
    sound = false;
    // A short read is put down to the checksum without computing it, since the end of `page` would
    // still hold bytes from an earlier read. A full page whose checksum matches can only have
    // failed in decode_page.
    const bool checksum_wrong = got < kPageSize || !checksum_matches(page, kPageChecksumOffset);
    report.add_of_kind(index.label, "damaged pages",
                       "page " + number(n) +
                           (checksum_wrong ? ": its checksum does not match its bytes"
                                           : ": its type, count, key order or page numbers are impossible"),
                       Mend::kRebuild);
  }
  return sound;
}

// The entries of a tree that passed its check, in key order; none when they cannot be stepped through.
std::optional<std::vector<IndexEntry>> entries_of(IndexTree& tree, const ListIndex& index,
                                                  FaultReport& report) {
  std::vector<IndexEntry> entries;
  entries.reserve(tree.header().entry_count);
  // Null starts the walk at the first entry; after that the last entry found is the bound for the
  // next. It is set again after each push_back, so it does not go on pointing into storage the
  // vector has given up. The loop allows one round more than entry_count: with 3 entries, the
  // fourth call is the one that meets kNoMoreEntries.
  const IndexEntry* bound = nullptr;
  // A tree that passed its check holds entry_count entries; the bound only guards the walk.
  for (uint64_t steps = 0; steps <= tree.header().entry_count; ++steps) {
    IndexEntry entry;
    const int16_t status = tree.successor(bound, false, &entry);
    if (status == kNoMoreEntries) break;
    if (status != kOk) {
      report.add(index.label, "its entries cannot be stepped through (status " + number(status) + ")",
                 Mend::kRebuild);
      // The entries gathered so far are dropped, because a partial list would make
      // compare_index_with_records report the rest of the records as having no entry.
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
    bound = &entries.back();
  }
  return entries;
}

}  // namespace

void compare_index_with_records(const IndexRead& read, const DataImage& data, FaultReport& report) {
  const ListIndex& index = read.index;
  const std::string& label = index.label;
  // One slot more than the capacity lets record numbers serve directly as subscripts. Only an
  // entry that passes every test below sets its slot, so a record named solely under a wrong key
  // is reported twice: for that key and for having no entry.
  std::vector<bool> named(data.capacity() + 1, false);
  for (const IndexEntry& entry : read.entries) {
    const int record = entry.record;
    const std::string key = shown_key(entry.key);
    // The order of this chain matters: the range tests keep in_use, key and the `named` slot to
    // record numbers within the capacity.
    if (record == kAssumedValuesRecord) {
      report.add_of_kind(label, "entries naming no data record",
                         "the entry " + key + " names the assumed values record, which is never in an index",
                         Mend::kRebuild);
    } else if (record < kFirstDataRecord || record > data.capacity()) {
      report.add_of_kind(label, "entries naming no data record",
                         "the entry " + key + " names record " + std::to_string(record) +
                             ", which is no data record (3 to " + number(data.capacity()) + ")",
                         Mend::kRebuild);
    } else if (!data.in_use(record)) {
      report.add_of_kind(
          label, "entries naming a record not in use",
          "the entry " + key + " names record " + std::to_string(record) + ", which is not in use",
          Mend::kRebuild);
    } else if (const std::string own = data.key(record, index.item, index.key_length); own != entry.key) {
      report.add_of_kind(
          label, "entries with another key than their record's",
          "the entry " + key + " names record " + std::to_string(record) + ", whose key is " + shown_key(own),
          Mend::kRebuild);
    } else {
      named[record] = true;
    }
  }
  for (int record : data.records_in_use()) {
    if (named[record]) continue;
    report.add_of_kind(label, "records in use without an entry",
                       "record " + std::to_string(record) + " (key " +
                           shown_key(data.key(record, index.item, index.key_length)) +
                           ") is in use but has no entry: it cannot be found by this index",
                       Mend::kRebuild);
  }
}

std::string shown_key(const std::string& key) {
  // Only trailing blanks go; leading and inner ones stay visible. A key of nothing but blanks is
  // shown as an empty pair of quotes.
  const size_t end = key.find_last_not_of(' ');
  return "\"" + cp437_to_utf8(key.substr(0, end == std::string::npos ? 0 : end + 1)) + "\"";
}

std::optional<IndexRead> read_index(FileSystem& fs, const ListIndex& index, FaultReport& report) {
  const std::string& label = index.label;
  if (!fs.exists(index.file)) {
    report.add(label, "not found", Mend::kRebuild);
    return std::nullopt;
  }
  const std::unique_ptr<ByteFile> file = fs.open_bytes(index.file, OpenMode::kRead);
  const uint64_t size = file->size();
  uint8_t page[kPageSize] = {};
  const size_t got = file->read_at(0, std::span(page, kPageSize));
  if (got < kPageSize) {
    // The length is tested before the signature, so that only bytes really read are compared. This
    // tells an index file that lost its end from a file of another sort.
    const bool signed_like_index =
        got >= sizeof kIndexSignature && std::memcmp(page, kIndexSignature, sizeof kIndexSignature) == 0;
    report.add(
        label,
        signed_like_index
            ? "holds " + number(got) + " bytes, less than its header page: the file was cut short"
            : "is not an index file: it holds " + number(got) + " bytes, less than an index's header page",
        Mend::kRebuild);
    return std::nullopt;
  }
  IndexHeader header;
  // Any status besides these two counts as a damaged header, so `header` is used further down only
  // after kOk.
  switch (decode_header(page, &header)) {
    case kOk:
      break;
    case kNotAnIndexFile:
      report.add(label, why_not_an_index_file(page), Mend::kRebuild);
      return std::nullopt;
    default:
      report.add(label, why_header_damaged(page), Mend::kRebuild);
      return std::nullopt;
  }
  // A wrong key length does not stop the checks: the pages are decoded with the header's own
  // length, so other damage is still found. The entries are withheld near the end, as their keys
  // could not be matched with keys cut to the item's length.
  const bool keys_fit = header.key_length == index.key_length;
  if (!keys_fit) {
    report.add(label,
               "holds keys of " + number(header.key_length) + " characters, but its item gives keys of " +
                   number(index.key_length),
               Mend::kRebuild);
  }
  // Testing the size first gives one fault for a cut file instead of one for each page lost. The
  // division drops a partial page, so four and a half pages are told as 4. A file longer than its
  // header counts passes here.
  if (size < static_cast<uint64_t>(header.page_count) * kPageSize) {
    report.add(label,
               "holds " + number(size / kPageSize) +
                   (size / kPageSize == 1 ? " whole page" : " whole pages") + ", fewer than the " +
                   number(header.page_count) + " its header counts: the file was cut short",
               Mend::kRebuild);
    return std::nullopt;
  }
  if (!check_pages(*file, index, header, report)) return std::nullopt;

  std::unique_ptr<IndexTree> tree;
  if (const int16_t status = IndexTree::open(fs, index.file, &tree); status != kOk) {
    report.add(label, "cannot be opened (status " + number(status) + ")", Mend::kRebuild);
    return std::nullopt;
  }
  std::string problem;
  // check_pages saw each page alone; this tests how the pages fit together, which the walk in
  // entries_of depends on.
  if (tree->check(&problem) != kOk) {
    report.add(label, "its tree does not hold together: " + problem, Mend::kRebuild);
    return std::nullopt;
  }
  if (!keys_fit) return std::nullopt;
  std::optional<std::vector<IndexEntry>> entries = entries_of(*tree, index, report);
  if (!entries) return std::nullopt;
  // An index without entries still gives an IndexRead, with an empty list. None is kept for a file
  // whose entries cannot be used.
  return IndexRead{index, std::move(*entries)};
}

}  // namespace rd
