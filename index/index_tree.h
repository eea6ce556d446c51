#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"
#include "index/index_file_format.h"

namespace rd {

/// The pages, the header included, of the smallest tree that holds `entries` entries of `key_length`:
/// full leaves under full interior pages. An index file grows only when its entries would not fit in
/// the pages it holds even so.
uint64_t smallest_tree_pages(uint64_t entries, int key_length);

/// One open index file: the B+tree of index/index_file_format.h over a file of the file system. Every
/// change is written to the file (in the order the format describes) before the call returns; pages are
/// kept in memory only as they are on disk. Results are keyed-access statuses: 0, 101, 102, or a failure
/// 104 to 108. After a write failed halfway through a change the tree answers every call with that
/// failure, since its file is then marked damaged.
class IndexTree {
 public:
  /// Creates an empty index file `name` (emptying an existing one), space reserved for `planned_blocks`
  /// blocks of 128 bytes (at least two pages). 0, 107 or 108; a file that could not be set up is removed.
  static int16_t create(FileSystem& files, std::string_view name, int key_length, uint32_t planned_blocks);
  /// Opens an existing index file: 0, 104 (missing), 105 (not an index file), 106 (damaged) or 107.
  /// The pages read are kept decoded within about `cache_bytes` (kCacheBytes unless a test asks for less).
  static int16_t open(FileSystem& files, std::string_view name, std::unique_ptr<IndexTree>* tree,
                      size_t cache_bytes = kCacheBytes);

  // Pages read are kept decoded between calls, so that a walk in key order, a look-up or the next change
  // reads and checks each page of its path once. The pages kept take at most about kCacheBytes: enough
  // for every page of a full list's index (32,765 entries of 23 bytes in leaves two-thirds full take
  // about 3.5 MiB decoded). Past that the leaves are forgotten at the start of the next call (no page is
  // in use then); the interior pages, few and on every path, stay.
  static constexpr size_t kCacheBytes = size_t{6} << 20;

  ~IndexTree();
  IndexTree(const IndexTree&) = delete;
  IndexTree& operator=(const IndexTree&) = delete;

  int key_length() const { return header_.key_length; }
  const IndexHeader& header() const { return header_; }

  /// Adds an entry: 0, or 102 when exactly this entry is already there (nothing changes). The file grows
  /// only when even the smallest tree of all the entries would not fit in the pages it holds; short of
  /// that, a change that needs a page beyond them writes the tree anew, packed into them.
  int16_t insert(const IndexEntry& entry);
  /// Adds a batch of entries in ascending order (by key, then record number), none of them in the tree
  /// yet: 0, or 102 when one of them is already there or comes twice (nothing changes then). The batch
  /// goes in as one change, each page it touches written once: into an empty tree it is built from the
  /// leaves up, as a tree written anew is; into a filled one its entries go in leaf by leaf, and a batch
  /// that would take pages beyond those the file holds writes the tree anew with it. The room rules are
  /// those of insert. 109 when the batch is out of order (nothing changes).
  int16_t insert_sorted(std::span<const IndexEntry> batch);
  /// Removes exactly this entry: 0, or 101 when there is no such entry.
  int16_t erase(const IndexEntry& entry);
  /// The first entry above `bound` (at or above it when `inclusive`); without a bound the first entry of
  /// all. 0 with `found` set, or 101 when there is none.
  int16_t successor(const IndexEntry* bound, bool inclusive, IndexEntry* found);
  /// The last entry below `bound` (at or below it when `inclusive`); without a bound the last entry.
  int16_t predecessor(const IndexEntry* bound, bool inclusive, IndexEntry* found);

  /// Begins a long change: the header is written at once with state 1 ("a change is being written") and
  /// keeps it while inserts and erases follow, each writing only its pages; end_long_change writes the
  /// header with state 0 and the counts. A process killed, or a write failed, anywhere inside leaves
  /// state 1 behind, so the file is then taken as damaged instead of being read as a tree that silently
  /// lacks entries. 0, or the write's failure (107, 108); beginning again while one is held changes
  /// nothing. Destroying the tree while a long change is held leaves the mark. The mark is flushed to the
  /// disk before it returns, so a power cut inside the change leaves it too.
  int16_t begin_long_change();
  /// Ends a long change: flushes the pages written since it began, then writes the header with state 0
  /// and the counts and flushes it, so that nothing of the change can be lost once it returns. 0 (also
  /// when none is held), or the write's or flush's failure, after which the file stays marked.
  int16_t end_long_change();
  /// Whether a long change is held.
  bool in_long_change() const { return long_change_; }

  /// Walks the whole file and tests the format's invariants one by one: 0, or 106 with `problem` saying
  /// which one failed where.
  int16_t check(std::string* problem);

 private:
  struct Step {
    uint32_t page;
    int child;  // the child taken
  };
  enum class Descent { kUpperBound, kLowerBound, kLeftmost, kRightmost };

  IndexTree(std::unique_ptr<ByteFile> file, const IndexHeader& header, uint64_t file_size,
            size_t cache_bytes);

  int16_t load(uint32_t page_number, const IndexPage** page);
  int16_t load_of_type(uint32_t page_number, uint8_t type, const IndexPage** page);
  /// From the root down to a leaf, choosing children by `how` against `bound`, checking each page against
  /// the range its parent gives it.
  int16_t descend(const IndexEntry* bound, Descent how, std::vector<Step>* path, uint32_t* leaf_number,
                  const IndexPage** leaf);
  /// Descends to the leaf where `entry` belongs: its page number, and the place of the first entry not
  /// below it; `exact` tells whether that entry is `entry` itself.
  /// Keeps `status` as the failure every later call gives and forgets the pages held: after a write
  /// or flush of the header failed the file can no longer be trusted. Gives `status`.
  int16_t distrust(int16_t status);
  int16_t locate_in_leaf(const IndexEntry& entry, std::vector<Step>* path, uint32_t* leaf_number,
                         size_t* position, bool* exact);
  /// A pending copy of a loaded page, to be changed and written by commit.
  IndexPage* edit(uint32_t page_number);
  int16_t new_page(uint8_t type, uint32_t* page_number);
  void free_page(uint32_t page_number);
  /// Makes room in a full leaf (the child `parent_step` took; none in a tree of one level) by moving
  /// entries into a leaf beside it that has room, under the same parent or along the chain of a tree of
  /// one level: `shifted` tells whether one had.
  int16_t shift_to_sibling(const Step* parent_step, uint32_t leaf_number, bool* shifted);
  /// The leaves of a tree of one level, from its root along the chain, as the change being built has them.
  int16_t chained_leaves(std::vector<uint32_t>* leaves);
  /// Every entry of the tree as committed, in order, along the leaf chain.
  int16_t collect_entries(std::vector<IndexEntry>* entries);
  /// Writes the tree anew with `added` among its entries, packed into the pages the file holds.
  int16_t repack_with(const IndexEntry& added);
  /// Writes the tree anew with `added` (in order, none of them there yet) among its entries: 0, or 102
  /// when one of them is there already.
  int16_t repack_with_all(std::span<const IndexEntry> added);
  /// Writes a tree of exactly `entries` (in order) anew, in page order, into the pages the file holds
  /// (or the fewest leaves when even the smallest tree would not fit there, the file then growing).
  int16_t write_anew(std::span<const IndexEntry> entries);
  /// The entry added to the change being built, without committing it: 0 or 102 (nothing of it added),
  /// or a failure after which the change is abandoned.
  int16_t add_pending(const IndexEntry& entry);
  /// The pages the file holds, which the tree may use without the file growing.
  uint64_t pages_held() const { return file_size_ / kPageSize; }
  int16_t commit();
  void abandon();
  int16_t reserve(uint64_t size);
  int16_t write_page(uint32_t page_number, const uint8_t* bytes);
  int16_t check_subtree(uint32_t page_number, uint32_t depth, const IndexEntry* low, const IndexEntry* high,
                        std::vector<bool>* seen, std::vector<uint32_t>* leaves, uint64_t* entries,
                        std::string* problem);

  std::unique_ptr<ByteFile> file_;
  IndexHeader header_;          // as on disk
  IndexHeader pending_header_;  // as it will be when the change being built is committed
  std::map<uint32_t, IndexPage> pending_;
  /// The pages kept within `cache_bytes`, by what a full page of this key length takes decoded.
  static size_t pages_kept(int key_length, size_t cache_bytes);
  /// Forgets the leaves read when more than pages_kept_ pages are kept and no change is pending.
  void forget_pages_past_limit();
  std::unordered_map<uint32_t, IndexPage> cache_;
  size_t pages_kept_;
  // Where the last step of successor or predecessor stopped: its leaf and the place of the entry it
  // gave there, so that the next step from that entry moves within the leaf instead of descending from
  // the root. Only a leaf the descent itself reached is kept: a leaf reached along the chain is first
  // confirmed by a descent, since a damaged chain can lead out of the tree. Any change forgets it.
  struct Cursor {
    bool valid = false;
    uint32_t leaf = 0;
    const IndexPage* page = nullptr;  // the leaf as kept in cache_ (a kept page stays where it is)
    size_t index = 0;
  };
  /// The leaf of the cursor and the place in it of `bound`, when the cursor stands on `bound` and its leaf
  /// is still kept: `*index` is the entry's own place.
  bool cursor_at(const IndexEntry& bound, uint32_t* leaf_number, const IndexPage** leaf, size_t* index);
  void set_cursor(uint32_t leaf_number, const IndexPage* leaf, size_t index);
  Cursor cursor_;
  uint64_t file_size_;
  int16_t failure_ = 0;
  bool long_change_ = false;  // the header on disk says state 1 until end_long_change
};

}  // namespace rd
