#pragma once

// Index file format (NAME.KY1 to NAME.KY3)
// ========================================
//
// An index file is a B+tree of entries (key, record number), in pages of kPageSize (1024) bytes; page n
// starts at byte n * 1024. Page 0 is the header page, every other page in use is a leaf page, an interior
// page or a free page. All integers are little-endian and unsigned unless said otherwise.
//
// Entries order by the key bytes (unsigned, left to right; all keys of a file have the same length), then
// by the record number (signed). Equal keys are all kept; an entry (key, record) is stored at most once.
//
// Header page (page 0):
//
//   OFFSET  SIZE  DESCRIPTION
//      0      8   Signature "RDINDEX" followed by byte 0x1A
//      8      2   Format version, 1
//     10      2   Page size, 1024
//     12      1   Key length k, 1 to 23
//     13      1   State: 0 = consistent; 1 = a change is being written (see "Order of writes")
//     14      2   Zero
//     16      4   Page count: pages in use, the header included (the highest page number + 1), at least 2
//     20      4   Root page number, 1 to page count - 1
//     24      4   Height: 1 when the root is a leaf; every leaf is at this depth
//     28      4   Entry count: number of entries in the tree
//     32      4   First free page, 0 = none
//     36      4   Planned size in 128-byte index blocks, as asked for at creation (informational)
//     40      4   CRC-32 of the whole page, computed with these four bytes as zero
//     44    980   Zero
//
// Leaf and interior pages share a 16-byte page header:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      1   Page type: 0x4C ('L') leaf, 0x49 ('I') interior, 0x46 ('F') free
//      1      1   Zero
//      2      2   Count n: entries (leaf) or separators (interior); 0 for a free page
//      4      4   CRC-32 of the whole page, computed with these four bytes as zero
//      8      4   Leaf: previous leaf page, 0 = first leaf. Interior: child 0. Free: next free page, 0 = last
//     12      4   Leaf: next leaf page, 0 = last leaf. Interior and free: zero
//     16     ...  Cells, packed from offset 16; the rest of the page is zero
//
//   Leaf cell (k + 2 bytes):      key (k bytes), record number (2 bytes, signed)
//   Interior cell (k + 6 bytes):  separator key (k bytes), separator record number (2 bytes, signed),
//                                 child page (4 bytes)
//
// A leaf holds at most (1024 - 16) / (k + 2) entries (40 for k = 23), an interior page at most
// (1024 - 16) / (k + 6) separators (34 for k = 23). Interior cell i holds separator s(i) and child i + 1:
// child 0 holds the entries below s(0), child i + 1 the entries from s(i) up to (not including) s(i + 1).
// The leaves are chained both ways in entry order, which is how stepping crosses from leaf to leaf.
//
// A tree of one level (height 1) is its root leaf and up to kMostChainedLeaves - 1 (3) leaves chained
// after it by their next links, with no interior page: a look-up walks the chain. Only with more leaves
// than that do they go under an interior root. So an index just past one leaf takes the header and its
// leaves, and no root page besides, which its planned size would not have room for (below).
//
// Invariants (IndexTree::check tests them one by one):
//   1. The header is valid as above and the file holds at least page count pages.
//   2. Every page reached from the root has the type of its depth: interior above the height, leaf at it
//      (the leaves chained in a tree of one level are at depth 1).
//   3. Every page's CRC-32 matches, its count is within the page's capacity and its page numbers lie in
//      1 to page count - 1.
//   4. Entries of a leaf and separators of an interior page strictly increase; every entry and separator
//      of a subtree lies in the range its parent's separators give it; along the chain of a tree of one
//      level, every leaf's entries lie above those of the leaf before it.
//   5. Only the root may be an empty leaf, and only when it is the only leaf; an interior page has at
//      least one child.
//   6. The leaf chain visits the leaves left to right, each leaf's previous link naming the leaf before.
//   7. The entry count equals the number of entries in the leaves.
//   8. Every page below page count is reached exactly once: from the root (in a tree of one level, from
//      the root along the chain) or from the free list.
//   9. A tree of one level chains at most kMostChainedLeaves (4) leaves, its root included.
//
// Deleting the last entry of a leaf frees the leaf (and any interior page left without children); an
// interior root with a single child gives way to that child; in a tree of one level the next leaf takes
// the place of a root left empty. Freed pages are reused before the file grows. Pages beyond page count
// are unused.
//
// Room: the file is created at exactly its planned size, planned blocks * 128 bytes but at least two
// pages; a part page at its end is never used. The tree keeps within the pages the file holds as long
// as the smallest tree of its entries fits there (full leaves, under full interior pages when there are
// more than four), and the file grows (in steps of kGrowthPages) only when even that tree would not fit:
//   - A leaf that overflows first passes about half the difference to a neighbour with room (a sibling
//     under the same parent, or the leaf before or after it in a tree of one level), moving the separator
//     between them; only when neither has room does it split (in the middle, or the new entry alone when
//     it came last, so that entries added in ascending order fill their pages).
//   - A change that would take a page beyond those the file holds is not written as it was built: the
//     tree is written anew with the new entry, in page order (leaves from page 1 in key order, chained;
//     each interior level after the one below it; the root last), the entries spread evenly over a
//     number of leaves half way between the fewest that hold them and the most that fit, the children
//     evenly over the fewest interior pages, every page left over on the free list. That is one change
//     like any other (the order of writes below), only with every page in it.
// A batch of entries in order (IndexTree::insert_sorted, the keyed-access call InsertSortedKeys) is
// one change under the same rules, each page it touches written once. Into an empty tree, into one the
// batch outnumbers, and whenever the file must grow to take it, the tree is written anew with the batch
// as above (the leaves filled as any tree written anew fills them, so that later additions find room in
// the leaves and free pages for their splits); into the pages the file holds when even the smallest
// tree would not fit there, the fewest full leaves, the file then growing. Into a filled tree a smaller
// batch goes in leaf by leaf, each leaf taking its entries (shifting or splitting as above) in memory
// before the change is written; when that needs a page beyond those the file holds, the tree is
// written anew instead. A batch with an entry that is there already, or twice, changes nothing.
// Define File plans each index at (n + 1) / (95.875 / (k + 2) - 0.233) + 13 blocks for n records,
// rounded up to whole allocation units; for every n up to 32,765, every key length and units of 512
// bytes or more, the smallest tree of n entries fits in that many bytes, so an index planned for n
// records takes n entries in any order of additions and deletions without its file growing.
//
// Files written before the rules above (reserved in whole pages rounded up, never chaining leaves at one
// level, splitting full leaves at once) hold trees that meet every invariant; they open as before and
// are changed under these rules from then on.
//
// Order of writes: a change is written as (1) the header with state 1, (2) every changed page, (3) the
// header with state 0 and the new counts, each written before the call returns. New pages are
// allocated in the file (space reserved) before step 1, so a full disk is found while the file is still
// unchanged. A process killed between (1) and (3) leaves state 1 behind, so the file is then taken as
// damaged, never read as a silently wrong tree.
//
// A long change (IndexTree::begin_long_change, the keyed-access call begin_long_change) holds state 1
// across many changes: the header is written with state 1 once at its start, each change inside writes
// only its pages, and the end writes the header with state 0 and the counts. Combine Files holds one
// over the whole copy into a list, so a copy cut short leaves indexes that say so.
//
// How a damaged or foreign file is recognised: a file whose signature, version, page size or key length
// differ, or that is shorter than a page and does not begin with the signature, is not an index file
// (status 105). A header page cut short after the signature, a header with a bad checksum, state 1, or
// counts out of bounds, a file shorter than its page count, and any page that breaks invariants 2 to 6
// when it is read are damage (status 106). Every walk is bounded by the page count.

#include <cstdint>
#include <string>
#include <vector>

namespace rd {

constexpr int kPageSize = 1024;
constexpr int kIndexBlockSize = 128;  // the unit in which an index file's planned size is given
constexpr uint8_t kIndexSignature[8] = {'R', 'D', 'I', 'N', 'D', 'E', 'X', 0x1A};
constexpr uint16_t kIndexFormatVersion = 1;
constexpr int kMaxIndexKeyLength = 23;
constexpr int kPageHeaderSize = 16;
constexpr int kGrowthPages = 16;
constexpr int kMostChainedLeaves = 4;  // the leaves a tree of one level may chain from its root

constexpr uint8_t kLeafPage = 0x4C;
constexpr uint8_t kInteriorPage = 0x49;
constexpr uint8_t kFreePage = 0x46;

constexpr uint8_t kStateConsistent = 0;
constexpr uint8_t kStateChanging = 1;

/// The bytes an index file planned at `planned_blocks` index blocks is created with: the planned blocks,
/// but at least two pages.
constexpr uint64_t created_index_bytes(uint64_t planned_blocks) {
  return planned_blocks * kIndexBlockSize > 2 * kPageSize ? planned_blocks * kIndexBlockSize : 2 * kPageSize;
}

constexpr int leaf_capacity(int key_length) { return (kPageSize - kPageHeaderSize) / (key_length + 2); }
constexpr int interior_capacity(int key_length) { return (kPageSize - kPageHeaderSize) / (key_length + 6); }

/// One entry of an index: a key of the index's key length and a record number.
struct IndexEntry {
  std::string key;
  int16_t record = 0;
};

/// Entry order: key bytes as unsigned values, then record number.
int compare_entries(const IndexEntry& a, const IndexEntry& b);
inline bool operator<(const IndexEntry& a, const IndexEntry& b) { return compare_entries(a, b) < 0; }
inline bool operator==(const IndexEntry& a, const IndexEntry& b) { return compare_entries(a, b) == 0; }

/// The header page's fields.
struct IndexHeader {
  int key_length = 0;
  uint8_t state = kStateConsistent;
  uint32_t page_count = 0;
  uint32_t root = 0;
  uint32_t height = 0;
  uint32_t entry_count = 0;
  uint32_t free_head = 0;
  uint32_t planned_blocks = 0;
};

/// A leaf, interior or free page, decoded.
struct IndexPage {
  uint8_t type = kLeafPage;
  uint32_t prev = 0;                // leaf: previous leaf; free: next free page
  uint32_t next = 0;                // leaf: next leaf
  std::vector<IndexEntry> entries;  // leaf: entries; interior: separators
  std::vector<uint32_t> children;   // interior: entries.size() + 1 child pages
};

uint32_t crc32(const uint8_t* bytes, size_t size);

/// Writes the header page into `page` (kPageSize bytes), checksum included.
void encode_header(const IndexHeader& header, uint8_t* page);
/// Reads a header page: 0, 105 (not an index file) or 106 (damaged). Checks the fields against each other
/// but not against the file's size.
int16_t decode_header(const uint8_t* page, IndexHeader* header);

/// Writes a page (kPageSize bytes), checksum included. The page must fit its capacity.
void encode_page(const IndexPage& page, int key_length, uint8_t* out);
/// Reads a page and checks it on its own (invariant 3, and the order of invariant 4 within the page):
/// false when it is damaged. Page numbers in it must be below `page_count`.
bool decode_page(const uint8_t* bytes, int key_length, uint32_t page_count, IndexPage* page);

}  // namespace rd
