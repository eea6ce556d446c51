#include "index/index_tree.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/raised_error.h"
#include "index/keyed_access.h"

namespace rd {
namespace {

using namespace keyed_status;

// The keyed-access status of a failure of the file system: 108 when the disk is full, else 107.
int16_t status_of(const RaisedError& error) {
  return error.number() == error_number::kDiskFull ? kDiskFull : kIoError;
}

// Carries out a call of the file system: 0, or the keyed-access status of its failure.
template <typename Call>
int16_t status_of_call(const Call& call) {
  try {
    call();
  } catch (const RaisedError& error) {
    return status_of(error);
  }
  return kOk;
}

int16_t reserve_file(ByteFile& file, uint64_t size) {
  return status_of_call([&] { file.reserve(size); });
}

int16_t flush_file(ByteFile& file) {
  return status_of_call([&] { file.flush(); });
}

int16_t write_bytes(ByteFile& file, uint64_t offset, const uint8_t* bytes, size_t size) {
  return status_of_call([&] { file.write_at(offset, std::span(bytes, size)); });
}

// Reads up to `size` bytes into `bytes`, `*got` telling how many there were.
int16_t read_bytes(ByteFile& file, uint64_t offset, uint8_t* bytes, size_t size, size_t* got) {
  try {
    *got = file.read_at(offset, std::span(bytes, size));
  } catch (const RaisedError&) {
    return kIoError;
  }
  return kOk;
}

int capacity_of(const IndexPage& page, int key_length) {
  return page.type == kLeafPage ? leaf_capacity(key_length) : interior_capacity(key_length);
}

// The pages, the header included, of a tree of `leaves` leaves: chained in one level when there are few
// enough, else under interior pages that are as full as they can be.
uint64_t tree_pages(uint64_t leaves, int key_length) {
  uint64_t pages = 1 + leaves;
  if (leaves <= static_cast<uint64_t>(kMostChainedLeaves)) return pages;
  const uint64_t fanout = static_cast<uint64_t>(interior_capacity(key_length)) + 1;
  for (uint64_t level = leaves; level > 1; pages += level) level = (level + fanout - 1) / fanout;
  return pages;
}

uint64_t fewest_leaves(uint64_t entries, int key_length) {
  const uint64_t capacity = static_cast<uint64_t>(leaf_capacity(key_length));
  return std::max<uint64_t>(1, (entries + capacity - 1) / capacity);
}

// The leaves a tree of `entries` entries is written anew with in `pages` pages (header included), which
// the fewest leaves must fit: half way between the fewest and the most that fit, so that the room left
// over is shared between the leaves (for entries added among theirs) and free pages (for splits).
uint64_t repacked_leaves(uint64_t entries, int key_length, uint64_t pages) {
  const uint64_t fewest = fewest_leaves(entries, key_length);
  uint64_t low = fewest;  // the most leaves known to fit
  uint64_t high = std::max(fewest, entries);
  while (low < high) {
    const uint64_t middle = low + (high - low + 1) / 2;
    if (tree_pages(middle, key_length) <= pages) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return fewest + (low - fewest) / 2;
}

}  // namespace

uint64_t smallest_tree_pages(uint64_t entries, int key_length) {
  return tree_pages(fewest_leaves(entries, key_length), key_length);
}

int16_t IndexTree::create(FileSystem& files, std::string_view name, int key_length, uint32_t planned_blocks) {
  std::unique_ptr<ByteFile> file;
  try {
    file = files.open_bytes(name, OpenMode::kReplace);
  } catch (const RaisedError& error) {
    return status_of(error);
  }
  // Exactly the room the list's plan counted on the disk, so that the file never takes a unit more; a
  // part page at its end is never used.
  const uint64_t size = created_index_bytes(planned_blocks);

  IndexHeader header;
  header.key_length = key_length;
  header.page_count = 2;
  header.root = 1;
  header.height = 1;
  header.planned_blocks = planned_blocks;
  uint8_t bytes[kPageSize];
  int16_t status = reserve_file(*file, size);
  if (status == kOk) {
    encode_page(IndexPage{}, key_length, bytes);
    status = write_bytes(*file, kPageSize, bytes, kPageSize);
  }
  if (status == kOk) {
    encode_header(header, bytes);
    status = write_bytes(*file, 0, bytes, kPageSize);
  }
  file.reset();
  if (status != kOk) {
    try {
      files.remove(name);
    } catch (const RaisedError&) {
      // What is left is a file that does not open as an index: the next CreateIndex empties it.
    }
  }
  return status;
}

int16_t IndexTree::open(FileSystem& files, std::string_view name, std::unique_ptr<IndexTree>* tree,
                        size_t cache_bytes) {
  std::unique_ptr<ByteFile> file;
  try {
    file = files.open_bytes(name, OpenMode::kUpdate);
  } catch (const RaisedError& error) {
    const bool missing =
        error.number() == error_number::kFileNotFound || error.number() == error_number::kPathNotFound;
    return missing ? kFileMissing : kIoError;
  }
  uint64_t size;
  try {
    size = file->size();
  } catch (const RaisedError&) {
    return kIoError;
  }
  uint8_t bytes[kPageSize] = {};
  size_t got;
  if (read_bytes(*file, 0, bytes, kPageSize, &got) != kOk) return kIoError;
  IndexHeader header;
  int16_t status;
  if (got < kPageSize) {
    // Too short for a header page: a cut-off index file if it starts like one, else a foreign file.
    const bool signed_like_index =
        got >= sizeof kIndexSignature && std::memcmp(bytes, kIndexSignature, sizeof kIndexSignature) == 0;
    status = signed_like_index ? kDamagedPage : kNotAnIndexFile;
  } else {
    status = decode_header(bytes, &header);
    if (status == kOk && size < static_cast<uint64_t>(header.page_count) * kPageSize) status = kDamagedPage;
  }
  if (status != kOk) return status;
  std::unique_ptr<IndexTree> opened(new IndexTree(std::move(file), header, size, cache_bytes));
  const IndexPage* root;
  status = opened->load_of_type(header.root, header.height == 1 ? kLeafPage : kInteriorPage, &root);
  if (status != kOk) return status;
  *tree = std::move(opened);
  return kOk;
}

IndexTree::IndexTree(std::unique_ptr<ByteFile> file, const IndexHeader& header, uint64_t file_size,
                     size_t cache_bytes)
    : file_(std::move(file)),
      header_(header),
      pending_header_(header),
      pages_kept_(pages_kept(header.key_length, cache_bytes)),
      file_size_(file_size) {}

size_t IndexTree::pages_kept(int key_length, size_t cache_bytes) {
  // A key longer than the string's own room takes a block of the heap besides.
  const size_t key_heap = static_cast<size_t>(key_length) >= sizeof(std::string) / 2
                              ? (static_cast<size_t>(key_length) + 1 + 15) / 16 * 16
                              : 0;
  const size_t full_page = sizeof(std::pair<const uint32_t, IndexPage>) + 2 * sizeof(void*) +
                           static_cast<size_t>(leaf_capacity(key_length)) * (sizeof(IndexEntry) + key_heap);
  // A change's path and the leaves beside it are always kept while it is built, whatever the bound.
  return std::max<size_t>(16, cache_bytes / full_page);
}

IndexTree::~IndexTree() = default;

int16_t IndexTree::load(uint32_t page_number, const IndexPage** page) {
  if (page_number < 1 || page_number >= pending_header_.page_count) return kDamagedPage;
  if (auto it = pending_.find(page_number); it != pending_.end()) {
    *page = &it->second;
    return kOk;
  }
  if (auto it = cache_.find(page_number); it != cache_.end()) {
    *page = &it->second;
    return kOk;
  }
  if (page_number >= header_.page_count) return kDamagedPage;  // allocated in this change: pending
  uint8_t bytes[kPageSize];
  size_t got;
  if (read_bytes(*file_, static_cast<uint64_t>(page_number) * kPageSize, bytes, kPageSize, &got) != kOk) {
    return kIoError;
  }
  IndexPage decoded;
  if (got < kPageSize || !decode_page(bytes, header_.key_length, header_.page_count, &decoded)) {
    return kDamagedPage;
  }
  *page = &cache_.emplace(page_number, std::move(decoded)).first->second;
  return kOk;
}

int16_t IndexTree::load_of_type(uint32_t page_number, uint8_t type, const IndexPage** page) {
  if (int16_t status = load(page_number, page); status != kOk) return status;
  return (*page)->type == type ? kOk : kDamagedPage;
}

int16_t IndexTree::descend(const IndexEntry* bound, Descent how, std::vector<Step>* path,
                           uint32_t* leaf_number, const IndexPage** leaf) {
  const IndexEntry* low = nullptr;  // the range the current page's entries must lie in: [low, high)
  const IndexEntry* high = nullptr;
  uint32_t number = pending_header_.root;
  for (uint32_t depth = 1;; ++depth) {
    const bool at_leaf = depth == pending_header_.height;
    const IndexPage* page;
    if (int16_t status = load_of_type(number, at_leaf ? kLeafPage : kInteriorPage, &page); status != kOk) {
      return status;
    }
    if (!page->entries.empty() &&
        ((low && page->entries.front() < *low) || (high && !(page->entries.back() < *high)))) {
      return kDamagedPage;
    }
    if (at_leaf) {
      // In a tree of one level the leaf wanted may lie further along the chain from the root.
      for (int hops = 1; depth == 1 && how != Descent::kLeftmost && page->next != 0; ++hops) {
        const IndexPage* next;
        if (hops >= kMostChainedLeaves || page->entries.empty()) return kDamagedPage;
        if (int16_t status = load_of_type(page->next, kLeafPage, &next); status != kOk) return status;
        if (next->prev != number || next->entries.empty() ||
            !(page->entries.back() < next->entries.front())) {
          return kDamagedPage;
        }
        const IndexEntry& first = next->entries.front();
        const bool onwards =
            how == Descent::kRightmost || (how == Descent::kUpperBound ? !(*bound < first) : first < *bound);
        if (!onwards) break;
        number = page->next;
        page = next;
      }
      *leaf_number = number;
      *leaf = page;
      return kOk;
    }
    const auto& seps = page->entries;
    int child = 0;
    switch (how) {
      case Descent::kUpperBound:
        child = static_cast<int>(std::upper_bound(seps.begin(), seps.end(), *bound) - seps.begin());
        break;
      case Descent::kLowerBound:
        child = static_cast<int>(std::lower_bound(seps.begin(), seps.end(), *bound) - seps.begin());
        break;
      case Descent::kLeftmost:
        child = 0;
        break;
      case Descent::kRightmost:
        child = static_cast<int>(seps.size());
        break;
    }
    if (child > 0) low = &seps[child - 1];
    if (child < static_cast<int>(seps.size())) high = &seps[child];
    if (path) path->push_back(Step{number, child});
    number = page->children[child];
  }
}

IndexPage* IndexTree::edit(uint32_t page_number) {
  if (auto it = pending_.find(page_number); it != pending_.end()) return &it->second;
  return &pending_.emplace(page_number, cache_.at(page_number)).first->second;
}

int16_t IndexTree::new_page(uint8_t type, uint32_t* page_number) {
  if (pending_header_.free_head != 0) {
    const IndexPage* free_page;
    const uint32_t number = pending_header_.free_head;
    if (int16_t status = load_of_type(number, kFreePage, &free_page); status != kOk) return status;
    pending_header_.free_head = free_page->prev;
    *page_number = number;
  } else {
    if (pending_header_.page_count == UINT32_MAX) return kDiskFull;
    *page_number = pending_header_.page_count++;
  }
  IndexPage& page = pending_[*page_number];
  page = IndexPage{};
  page.type = type;
  return kOk;
}

void IndexTree::free_page(uint32_t page_number) {
  IndexPage& page = pending_[page_number];
  page = IndexPage{};
  page.type = kFreePage;
  page.prev = pending_header_.free_head;
  pending_header_.free_head = page_number;
}

void IndexTree::abandon() {
  pending_.clear();
  pending_header_ = header_;
  cursor_.valid = false;
}

int16_t IndexTree::reserve(uint64_t size) {
  if (int16_t status = reserve_file(*file_, size); status != kOk) return status;
  file_size_ = size;
  return kOk;
}

int16_t IndexTree::write_page(uint32_t page_number, const uint8_t* bytes) {
  return write_bytes(*file_, static_cast<uint64_t>(page_number) * kPageSize, bytes, kPageSize);
}

int16_t IndexTree::commit() {
  const uint64_t needed = static_cast<uint64_t>(pending_header_.page_count) * kPageSize;
  if (needed > file_size_) {
    const uint64_t pages =
        (static_cast<uint64_t>(pending_header_.page_count) + kGrowthPages - 1) / kGrowthPages * kGrowthPages;
    if (int16_t status = reserve(pages * kPageSize); status != kOk) {
      abandon();
      return status;
    }
  }
  uint8_t bytes[kPageSize];
  int16_t status = kOk;
  // Inside a long change the header on disk already says state 1; it is written once more at the end.
  if (!long_change_) {
    IndexHeader changing = header_;
    changing.state = kStateChanging;
    encode_header(changing, bytes);
    status = write_page(0, bytes);
  }
  for (auto it = pending_.begin(); status == kOk && it != pending_.end(); ++it) {
    encode_page(it->second, header_.key_length, bytes);
    status = write_page(it->first, bytes);
  }
  if (status == kOk && !long_change_) {
    encode_header(pending_header_, bytes);
    status = write_page(0, bytes);
  }
  if (status != kOk) {
    // The file may now hold part of the change; its state byte marks it damaged for the next open.
    abandon();
    return distrust(status);
  }
  header_ = pending_header_;
  for (auto& [number, page] : pending_) cache_.insert_or_assign(number, std::move(page));
  pending_.clear();
  cursor_.valid = false;
  return kOk;
}

int16_t IndexTree::distrust(int16_t status) {
  failure_ = status;
  cache_.clear();
  cursor_.valid = false;
  return status;
}

bool IndexTree::cursor_at(const IndexEntry& bound, uint32_t* leaf_number, const IndexPage** leaf,
                          size_t* index) {
  // Every change and every forgetting of kept pages clears the cursor, so its page is still kept as it
  // was; the entry it stands on must be the bound itself.
  if (!cursor_.valid || !pending_.empty() || cursor_.index >= cursor_.page->entries.size() ||
      !(cursor_.page->entries[cursor_.index] == bound)) {
    return false;
  }
  *leaf_number = cursor_.leaf;
  *leaf = cursor_.page;
  *index = cursor_.index;
  return true;
}

void IndexTree::set_cursor(uint32_t leaf_number, const IndexPage* leaf, size_t index) {
  // A page of pending_ is no kept page: only one read from cache_ can be stood on.
  const auto kept = cache_.find(leaf_number);
  cursor_.valid = kept != cache_.end() && &kept->second == leaf;
  cursor_.leaf = leaf_number;
  cursor_.page = leaf;
  cursor_.index = index;
}

int16_t IndexTree::begin_long_change() {
  if (failure_) return failure_;
  if (long_change_) return kOk;
  uint8_t bytes[kPageSize];
  IndexHeader changing = header_;
  changing.state = kStateChanging;
  encode_header(changing, bytes);
  // The mark is on the disk itself before any key of the change: a power cut part way then leaves a
  // file that says so, never an old tree that looks whole beside records it does not name.
  int16_t status = write_page(0, bytes);
  if (status == kOk) status = flush_file(*file_);
  // Part of the header may have landed: the file can no longer be trusted.
  if (status != kOk) return distrust(status);
  long_change_ = true;
  return kOk;
}

int16_t IndexTree::end_long_change() {
  if (!long_change_) return failure_;
  if (failure_) return failure_;
  uint8_t bytes[kPageSize];
  encode_header(header_, bytes);
  // Every page of the change is on the disk before the header clears the mark, and the header after:
  // once this returns a power cut loses nothing of the change, and before it the mark stays.
  int16_t status = flush_file(*file_);
  if (status == kOk) status = write_page(0, bytes);
  if (status == kOk) status = flush_file(*file_);
  if (status != kOk) return distrust(status);
  long_change_ = false;
  return kOk;
}

int16_t IndexTree::locate_in_leaf(const IndexEntry& entry, std::vector<Step>* path, uint32_t* leaf_number,
                                  size_t* position, bool* exact) {
  const IndexPage* found;
  if (int16_t status = descend(&entry, Descent::kUpperBound, path, leaf_number, &found); status != kOk) {
    return status;
  }
  const auto at = std::lower_bound(found->entries.begin(), found->entries.end(), entry);
  *position = static_cast<size_t>(at - found->entries.begin());
  *exact = at != found->entries.end() && *at == entry;
  return kOk;
}

void IndexTree::forget_pages_past_limit() {
  if (!pending_.empty() || cache_.size() <= pages_kept_) return;
  // Interior pages are few and on every path: they stay. Leaves are forgotten.
  std::erase_if(cache_, [](const auto& kept) { return kept.second.type != kInteriorPage; });
  cursor_.valid = false;
}

int16_t IndexTree::insert(const IndexEntry& entry) {
  if (failure_) return failure_;
  forget_pages_past_limit();
  if (int16_t status = add_pending(entry); status != kOk) return status;
  if (static_cast<uint64_t>(pending_header_.page_count) * kPageSize > file_size_ &&
      smallest_tree_pages(pending_header_.entry_count, header_.key_length) <= pages_held()) {
    return repack_with(entry);
  }
  return commit();
}

int16_t IndexTree::insert_sorted(std::span<const IndexEntry> batch) {
  if (failure_) return failure_;
  if (batch.empty()) return kOk;
  // Out of order the batch is no batch of this call: it would be written as a tree out of order.
  bool twice = false;
  for (size_t i = 1; i < batch.size(); ++i) {
    const int order = compare_entries(batch[i - 1], batch[i]);
    if (order > 0) return kBadArgument;
    twice = twice || order == 0;
  }
  if (twice) return kGreaterKeyFound;
  forget_pages_past_limit();
  // An empty tree is built from its leaves up, page after page, as a tree written anew is; so is a tree
  // that the batch outnumbers, or that must grow to take it, since most of its pages change anyway.
  if (header_.entry_count == 0 || batch.size() >= header_.entry_count ||
      smallest_tree_pages(header_.entry_count + batch.size(), header_.key_length) > pages_held()) {
    return repack_with_all(batch);
  }
  // Into a filled tree the entries go one after another into the change being built, so that each page
  // they touch is changed in memory as often as it takes and written once.
  for (const IndexEntry& entry : batch) {
    if (int16_t status = add_pending(entry); status != kOk) {
      abandon();
      return status;
    }
  }
  // A batch that needs pages beyond those the file holds writes the tree anew instead: packed into
  // them, or into the fewest pages when even the smallest tree would not fit, the file growing.
  if (static_cast<uint64_t>(pending_header_.page_count) * kPageSize > file_size_) {
    return repack_with_all(batch);
  }
  return commit();
}

int16_t IndexTree::add_pending(const IndexEntry& entry) {
  std::vector<Step> path;
  uint32_t number;
  size_t position;
  bool exact;
  if (int16_t status = locate_in_leaf(entry, &path, &number, &position, &exact); status != kOk) return status;
  if (exact) return kGreaterKeyFound;
  IndexPage* leaf = edit(number);
  leaf->entries.insert(leaf->entries.begin() + static_cast<ptrdiff_t>(position), entry);
  bool appended = position + 1 == leaf->entries.size();
  ++pending_header_.entry_count;

  // Split full pages upwards. An entry added at the end of its page splits off alone, so that entries
  // added in ascending order (as Combine Files adds them) fill their pages instead of leaving them half
  // empty.
  uint32_t left_number = number;
  const int key_length = header_.key_length;
  while (true) {
    IndexPage* left = &pending_.at(left_number);
    const int capacity = capacity_of(*left, key_length);
    if (static_cast<int>(left->entries.size()) <= capacity) break;
    if (left->type == kLeafPage && !appended) {
      bool shifted = false;
      if (int16_t status = shift_to_sibling(path.empty() ? nullptr : &path.back(), left_number, &shifted);
          status != kOk) {
        abandon();
        return status;
      }
      if (shifted) break;
    }
    uint32_t right_number;
    if (int16_t status = new_page(left->type, &right_number); status != kOk) {
      abandon();
      return status;
    }
    left = &pending_.at(left_number);
    IndexPage& right = pending_.at(right_number);
    IndexEntry separator;
    if (left->type == kLeafPage) {
      const size_t middle = appended ? left->entries.size() - 1 : left->entries.size() / 2;
      right.entries.assign(left->entries.begin() + static_cast<ptrdiff_t>(middle), left->entries.end());
      left->entries.resize(middle);
      separator = right.entries.front();
      right.prev = left_number;
      right.next = left->next;
      if (left->next != 0) {
        const IndexPage* after;
        if (int16_t status = load_of_type(left->next, kLeafPage, &after); status != kOk) {
          abandon();
          return status;
        }
        edit(left->next)->prev = right_number;
      }
      left->next = right_number;
    } else {
      const size_t middle = appended ? left->entries.size() - 2 : left->entries.size() / 2;
      separator = left->entries[middle];
      right.entries.assign(left->entries.begin() + static_cast<ptrdiff_t>(middle) + 1, left->entries.end());
      right.children.assign(left->children.begin() + static_cast<ptrdiff_t>(middle) + 1,
                            left->children.end());
      left->entries.resize(middle);
      left->children.resize(middle + 1);
    }
    if (path.empty()) {
      // A tree of one level chains leaves until it has too many; then they all go under a new root.
      std::vector<uint32_t> children = {left_number, right_number};
      std::vector<IndexEntry> separators = {separator};
      if (pending_header_.height == 1) {
        children.clear();
        if (int16_t status = chained_leaves(&children); status != kOk) {
          abandon();
          return status;
        }
        if (children.size() <= static_cast<size_t>(kMostChainedLeaves)) break;
        separators.clear();
        for (size_t i = 1; i < children.size(); ++i) {
          const IndexPage* child;
          if (int16_t status = load(children[i], &child); status != kOk) {
            abandon();
            return status;
          }
          separators.push_back(child->entries.front());
        }
      }
      uint32_t root_number;
      if (int16_t status = new_page(kInteriorPage, &root_number); status != kOk) {
        abandon();
        return status;
      }
      IndexPage& root = pending_.at(root_number);
      root.entries = std::move(separators);
      root.children = std::move(children);
      pending_header_.root = root_number;
      ++pending_header_.height;
      break;
    }
    const Step step = path.back();
    path.pop_back();
    IndexPage* parent = edit(step.page);
    parent->entries.insert(parent->entries.begin() + step.child, separator);
    parent->children.insert(parent->children.begin() + step.child + 1, right_number);
    appended = appended && step.child + 1 == static_cast<int>(parent->children.size()) - 1;
    left_number = step.page;
  }
  return kOk;
}

int16_t IndexTree::shift_to_sibling(const Step* parent_step, uint32_t leaf_number, bool* shifted) {
  *shifted = false;
  // The leaves beside it: under the same parent, or along the chain of a tree of one level.
  uint32_t beside[2] = {0, 0};
  const IndexPage* parent = nullptr;
  if (parent_step) {
    if (int16_t status = load_of_type(parent_step->page, kInteriorPage, &parent); status != kOk)
      return status;
    const size_t child = static_cast<size_t>(parent_step->child);
    if (child > 0) beside[0] = parent->children[child - 1];
    if (child + 1 < parent->children.size()) beside[1] = parent->children[child + 1];
  } else {
    beside[0] = pending_.at(leaf_number).prev;
    beside[1] = pending_.at(leaf_number).next;
  }
  const int capacity = leaf_capacity(header_.key_length);
  int side = -1;  // 0 before the leaf, 1 after it
  size_t sibling_count = 0;
  for (int candidate : {0, 1}) {
    if (beside[candidate] == 0) continue;
    const IndexPage* page;
    if (int16_t status = load_of_type(beside[candidate], kLeafPage, &page); status != kOk) return status;
    if (static_cast<int>(page->entries.size()) < capacity &&
        (side < 0 || page->entries.size() < sibling_count)) {
      side = candidate;
      sibling_count = page->entries.size();
    }
  }
  if (side < 0) return kOk;
  IndexPage* leaf = &pending_.at(leaf_number);
  IndexPage* other = edit(beside[side]);
  IndexPage* changed_parent = parent_step ? edit(parent_step->page) : nullptr;
  // Half the difference moves, so that the two leaves end up holding about as many entries each.
  const auto moved = static_cast<ptrdiff_t>((leaf->entries.size() - other->entries.size() + 1) / 2);
  if (side == 0) {
    if (!other->entries.empty() && !(other->entries.back() < leaf->entries.front())) return kDamagedPage;
    other->entries.insert(other->entries.end(), leaf->entries.begin(), leaf->entries.begin() + moved);
    leaf->entries.erase(leaf->entries.begin(), leaf->entries.begin() + moved);
    if (changed_parent) changed_parent->entries[parent_step->child - 1] = leaf->entries.front();
  } else {
    if (!other->entries.empty() && !(leaf->entries.back() < other->entries.front())) return kDamagedPage;
    other->entries.insert(other->entries.begin(), leaf->entries.end() - moved, leaf->entries.end());
    leaf->entries.resize(leaf->entries.size() - static_cast<size_t>(moved));
    if (changed_parent) changed_parent->entries[parent_step->child] = other->entries.front();
  }
  *shifted = true;
  return kOk;
}

int16_t IndexTree::chained_leaves(std::vector<uint32_t>* leaves) {
  for (uint32_t number = pending_header_.root; number != 0;) {
    if (leaves->size() > static_cast<size_t>(kMostChainedLeaves)) return kDamagedPage;
    const IndexPage* leaf;
    if (int16_t status = load_of_type(number, kLeafPage, &leaf); status != kOk) return status;
    leaves->push_back(number);
    number = leaf->next;
  }
  return kOk;
}

int16_t IndexTree::collect_entries(std::vector<IndexEntry>* entries) {
  uint32_t number;
  const IndexPage* leaf;
  if (int16_t status = descend(nullptr, Descent::kLeftmost, nullptr, &number, &leaf); status != kOk) {
    return status;
  }
  for (uint32_t from = 0, hops = 0;; ++hops) {
    if (hops >= header_.page_count || leaf->prev != from) return kDamagedPage;
    for (const IndexEntry& e : leaf->entries) {
      if (!entries->empty() && !(entries->back() < e)) return kDamagedPage;
      entries->push_back(e);
    }
    if (leaf->next == 0) break;
    from = number;
    number = leaf->next;
    if (int16_t status = load_of_type(number, kLeafPage, &leaf); status != kOk) return status;
  }
  return entries->size() == header_.entry_count ? kOk : kDamagedPage;
}

int16_t IndexTree::repack_with(const IndexEntry& added) {
  abandon();
  std::vector<IndexEntry> entries;
  if (int16_t status = collect_entries(&entries); status != kOk) return status;
  entries.insert(std::lower_bound(entries.begin(), entries.end(), added), added);
  return write_anew(entries);
}

int16_t IndexTree::repack_with_all(std::span<const IndexEntry> added) {
  abandon();
  if (header_.entry_count == 0) return write_anew(added);  // the batch is in order, each entry once
  std::vector<IndexEntry> held;
  if (int16_t status = collect_entries(&held); status != kOk) return status;
  std::vector<IndexEntry> entries;
  entries.reserve(held.size() + added.size());
  std::merge(std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()), added.begin(),
             added.end(), std::back_inserter(entries));
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i] == entries[i - 1]) return kGreaterKeyFound;
  }
  return write_anew(entries);
}

int16_t IndexTree::write_anew(std::span<const IndexEntry> entries) {
  const int key_length = header_.key_length;
  const uint64_t leaves = repacked_leaves(entries.size(), key_length, pages_held());

  // The leaves take pages 1 onwards in key order, each level of interior pages the pages after the
  // level below, the root last (a chain of few leaves has none); the entries and children are spread
  // evenly over each level's pages.
  struct Child {
    uint32_t page;
    size_t first;  // its lowest entry, as a place in `entries`
  };
  std::vector<Child> level;
  uint32_t next_page = 1;
  for (uint64_t i = 0; i < leaves; ++i, ++next_page) {
    const size_t from = static_cast<size_t>(entries.size() * i / leaves);
    const size_t to = static_cast<size_t>(entries.size() * (i + 1) / leaves);
    IndexPage& leaf = pending_[next_page];
    leaf = IndexPage{};
    leaf.entries.assign(entries.begin() + static_cast<ptrdiff_t>(from),
                        entries.begin() + static_cast<ptrdiff_t>(to));
    leaf.prev = i == 0 ? 0 : next_page - 1;
    leaf.next = i + 1 == leaves ? 0 : next_page + 1;
    level.push_back(Child{next_page, from});
  }
  uint32_t height = 1;
  const size_t fanout = static_cast<size_t>(interior_capacity(key_length)) + 1;
  if (leaves <= static_cast<uint64_t>(kMostChainedLeaves)) level.resize(1);  // a chain from the first
  for (; level.size() > 1; ++height) {
    const size_t pages = (level.size() + fanout - 1) / fanout;
    std::vector<Child> above;
    for (size_t i = 0; i < pages; ++i, ++next_page) {
      const size_t from = level.size() * i / pages;
      const size_t to = level.size() * (i + 1) / pages;
      IndexPage& page = pending_[next_page];
      page = IndexPage{};
      page.type = kInteriorPage;
      for (size_t c = from; c < to; ++c) {
        if (c > from) page.entries.push_back(entries[level[c].first]);
        page.children.push_back(level[c].page);
      }
      above.push_back(Child{next_page, level[from].first});
    }
    level = std::move(above);
  }
  pending_header_.root = level.front().page;
  pending_header_.height = height;
  pending_header_.entry_count = static_cast<uint32_t>(entries.size());
  pending_header_.page_count = std::max(header_.page_count, next_page);
  pending_header_.free_head = 0;
  for (uint32_t n = pending_header_.page_count; n-- > next_page;) free_page(n);
  return commit();
}

int16_t IndexTree::erase(const IndexEntry& entry) {
  if (failure_) return failure_;
  forget_pages_past_limit();
  std::vector<Step> path;
  uint32_t number;
  size_t position;
  bool exact;
  if (int16_t status = locate_in_leaf(entry, &path, &number, &position, &exact); status != kOk) return status;
  if (!exact) return kNoMoreEntries;
  IndexPage* leaf = edit(number);
  leaf->entries.erase(leaf->entries.begin() + static_cast<ptrdiff_t>(position));
  --pending_header_.entry_count;
  if (!leaf->entries.empty() || (path.empty() && leaf->prev == 0 && leaf->next == 0)) return commit();

  // The leaf is empty: take it out of the chain and out of its parents. Parents left without a child go
  // too; when no ancestor has another child, this was the last leaf and it becomes the (empty) root. In
  // a tree of one level the leaf after it takes its place as the root.
  int keep = static_cast<int>(path.size()) - 1;
  while (keep >= 0 && cache_.at(path[keep].page).children.size() == 1) --keep;
  if (keep < 0 && !path.empty()) {
    for (const Step& step : path) free_page(step.page);
    leaf = edit(number);
    leaf->prev = leaf->next = 0;
    pending_header_.root = number;
    pending_header_.height = 1;
    return commit();
  }
  const uint32_t prev = leaf->prev;
  const uint32_t next = leaf->next;
  for (uint32_t neighbour : {prev, next}) {
    const IndexPage* page;
    if (neighbour == 0) continue;
    if (int16_t status = load_of_type(neighbour, kLeafPage, &page); status != kOk) {
      abandon();
      return status;
    }
  }
  if (prev != 0) edit(prev)->next = next;
  if (next != 0) edit(next)->prev = prev;
  free_page(number);
  for (size_t i = static_cast<size_t>(keep) + 1; i < path.size(); ++i) free_page(path[i].page);
  if (path.empty()) {
    if (pending_header_.root == number) pending_header_.root = next;
    return commit();
  }
  IndexPage* parent = edit(path[keep].page);
  const int child = path[keep].child;
  parent->children.erase(parent->children.begin() + child);
  parent->entries.erase(parent->entries.begin() + (child == 0 ? 0 : child - 1));

  // A root with a single child gives way to it.
  while (pending_header_.height > 1) {
    const IndexPage* root;
    if (int16_t status = load_of_type(pending_header_.root, kInteriorPage, &root); status != kOk) {
      abandon();
      return status;
    }
    if (root->children.size() != 1) break;
    const uint32_t only_child = root->children[0];
    free_page(pending_header_.root);
    pending_header_.root = only_child;
    --pending_header_.height;
  }
  return commit();
}

int16_t IndexTree::successor(const IndexEntry* bound, bool inclusive, IndexEntry* found) {
  if (failure_) return failure_;
  forget_pages_past_limit();
  uint32_t number;
  const IndexPage* leaf;
  size_t index = 0;
  if (bound && cursor_at(*bound, &number, &leaf, &index)) {
    // A step on from the entry the last step gave: within its leaf, or along the chain.
    if (!inclusive) ++index;
  } else {
    if (int16_t status =
            descend(bound, bound ? Descent::kUpperBound : Descent::kLeftmost, nullptr, &number, &leaf);
        status != kOk) {
      return status;
    }
    if (bound) {
      const auto& e = leaf->entries;
      index = static_cast<size_t>((inclusive ? std::lower_bound(e.begin(), e.end(), *bound)
                                             : std::upper_bound(e.begin(), e.end(), *bound)) -
                                  e.begin());
    }
  }
  bool hopped = false;
  for (uint32_t hops = 0; index == leaf->entries.size(); ++hops) {
    if (leaf->next == 0) return kNoMoreEntries;
    hopped = true;
    if (hops >= header_.page_count) return kDamagedPage;
    const uint32_t from = number;
    const IndexPage* last = leaf;
    number = leaf->next;
    if (int16_t status = load_of_type(number, kLeafPage, &leaf); status != kOk) return status;
    if (leaf->prev != from || (!leaf->entries.empty() && !last->entries.empty() &&
                               !(last->entries.back() < leaf->entries.front()))) {
      return kDamagedPage;
    }
    index = 0;
  }
  // Only a leaf chain that runs on past the tree gives an entry that is not past the bound: every step
  // from it would give it again. Within one leaf its order, checked as it was read, says so already.
  const IndexEntry& next = leaf->entries[index];
  if (hopped && bound && (inclusive ? next < *bound : !(*bound < next))) return kDamagedPage;
  *found = next;
  if (hopped) {
    cursor_.valid = false;
  } else {
    set_cursor(number, leaf, index);
  }
  return kOk;
}

int16_t IndexTree::predecessor(const IndexEntry* bound, bool inclusive, IndexEntry* found) {
  if (failure_) return failure_;
  forget_pages_past_limit();
  const Descent how = !bound ? Descent::kRightmost : inclusive ? Descent::kUpperBound : Descent::kLowerBound;
  uint32_t number;
  const IndexPage* leaf;
  size_t index;  // the entry wanted is the one before this index
  if (bound && cursor_at(*bound, &number, &leaf, &index)) {
    // A step back from the entry the last step gave: within its leaf, or along the chain.
    if (inclusive) ++index;
  } else {
    if (int16_t status = descend(bound, how, nullptr, &number, &leaf); status != kOk) return status;
    index = leaf->entries.size();
    if (bound) {
      const auto& e = leaf->entries;
      index = static_cast<size_t>((inclusive ? std::upper_bound(e.begin(), e.end(), *bound)
                                             : std::lower_bound(e.begin(), e.end(), *bound)) -
                                  e.begin());
    }
  }
  bool hopped = false;
  for (uint32_t hops = 0; index == 0; ++hops) {
    if (leaf->prev == 0) return kNoMoreEntries;
    hopped = true;
    if (hops >= header_.page_count) return kDamagedPage;
    const uint32_t from = number;
    const IndexPage* last = leaf;
    number = leaf->prev;
    if (int16_t status = load_of_type(number, kLeafPage, &leaf); status != kOk) return status;
    if (leaf->next != from || (!leaf->entries.empty() && !last->entries.empty() &&
                               !(leaf->entries.back() < last->entries.front()))) {
      return kDamagedPage;
    }
    index = leaf->entries.size();
  }
  const IndexEntry& before = leaf->entries[index - 1];
  if (hopped && bound && (inclusive ? *bound < before : !(before < *bound))) return kDamagedPage;
  *found = before;
  if (hopped) {
    cursor_.valid = false;
  } else {
    set_cursor(number, leaf, index - 1);
  }
  return kOk;
}

int16_t IndexTree::check_subtree(uint32_t page_number, uint32_t depth, const IndexEntry* low,
                                 const IndexEntry* high, std::vector<bool>* seen,
                                 std::vector<uint32_t>* leaves, uint64_t* entries, std::string* problem) {
  const std::string where = "page " + std::to_string(page_number) + ": ";
  const bool at_leaf = depth == header_.height;
  const IndexPage* page;
  if (int16_t status = load(page_number, &page); status != kOk) {
    *problem = where + "invariant 3: unreadable or inconsistent";
    return status;
  }
  if (page->type != (at_leaf ? kLeafPage : kInteriorPage)) {
    *problem = where + "invariant 2: wrong page type for its depth";
    return kDamagedPage;
  }
  if ((*seen)[page_number]) {
    *problem = where + "invariant 8: reached twice";
    return kDamagedPage;
  }
  (*seen)[page_number] = true;
  for (const IndexEntry& e : page->entries) {
    if ((low && e < *low) || (high && !(e < *high))) {
      *problem = where + "invariant 4: entry outside the range of its parent";
      return kDamagedPage;
    }
  }
  if (at_leaf) {
    if (page->entries.empty() && depth != 1) {
      *problem = where + "invariant 5: empty leaf below the root";
      return kDamagedPage;
    }
    leaves->push_back(page_number);
    *entries += page->entries.size();
    return kOk;
  }
  const IndexPage copy = *page;  // the cache may grow while the children are read
  for (size_t i = 0; i < copy.children.size(); ++i) {
    const IndexEntry* child_low = i > 0 ? &copy.entries[i - 1] : low;
    const IndexEntry* child_high = i < copy.entries.size() ? &copy.entries[i] : high;
    if (int16_t status =
            check_subtree(copy.children[i], depth + 1, child_low, child_high, seen, leaves, entries, problem);
        status != kOk) {
      return status;
    }
  }
  return kOk;
}

int16_t IndexTree::check(std::string* problem) {
  if (failure_) {
    *problem = "a write failed";
    return failure_;
  }
  if (file_size_ < static_cast<uint64_t>(header_.page_count) * kPageSize) {
    *problem = "invariant 1: file shorter than its page count";
    return kDamagedPage;
  }
  std::vector<bool> seen(header_.page_count, false);
  seen[0] = true;
  std::vector<uint32_t> leaves;
  uint64_t entries = 0;
  if (int16_t status = check_subtree(header_.root, 1, nullptr, nullptr, &seen, &leaves, &entries, problem);
      status != kOk) {
    return status;
  }
  // A tree of one level: the leaves chained from its root.
  for (uint32_t number = header_.height == 1 ? cache_.at(header_.root).next : 0; number != 0;) {
    const std::string where = "page " + std::to_string(number) + ": ";
    const IndexPage* page;
    if (load(number, &page) != kOk) {
      *problem = where + "invariant 3: unreadable or inconsistent";
      return kDamagedPage;
    }
    if (page->type != kLeafPage) {
      *problem = where + "invariant 2: wrong page type for its depth";
      return kDamagedPage;
    }
    if (seen[number]) {
      *problem = where + "invariant 8: reached twice";
      return kDamagedPage;
    }
    seen[number] = true;
    if (leaves.size() >= static_cast<size_t>(kMostChainedLeaves)) {
      *problem = where + "invariant 9: more leaves chained than a tree of one level holds";
      return kDamagedPage;
    }
    const IndexPage& before = cache_.at(leaves.back());
    if (page->entries.empty() || before.entries.empty()) {
      *problem = where + "invariant 5: an empty leaf beside another";
      return kDamagedPage;
    }
    if (!(before.entries.back() < page->entries.front())) {
      *problem = where + "invariant 4: entries out of order along the chain";
      return kDamagedPage;
    }
    leaves.push_back(number);
    entries += page->entries.size();
    number = page->next;
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    const IndexPage& leaf = cache_.at(leaves[i]);
    const uint32_t prev = i > 0 ? leaves[i - 1] : 0;
    const uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
    if (leaf.prev != prev || leaf.next != next) {
      *problem = "page " + std::to_string(leaves[i]) + ": invariant 6: leaf chain out of order";
      return kDamagedPage;
    }
  }
  if (entries != header_.entry_count) {
    *problem = "invariant 7: entry count " + std::to_string(header_.entry_count) + ", leaves hold " +
               std::to_string(entries);
    return kDamagedPage;
  }
  uint32_t free_page = header_.free_head;
  for (uint32_t steps = 0; free_page != 0; ++steps) {
    const IndexPage* page;
    if (steps >= header_.page_count || free_page >= header_.page_count || seen[free_page] ||
        load(free_page, &page) != kOk || page->type != kFreePage) {
      *problem = "page " + std::to_string(free_page) + ": invariant 8: bad free list";
      return kDamagedPage;
    }
    seen[free_page] = true;
    free_page = page->prev;
  }
  for (uint32_t n = 1; n < header_.page_count; ++n) {
    if (!seen[n]) {
      *problem = "page " + std::to_string(n) + ": invariant 8: not reached";
      return kDamagedPage;
    }
  }
  return kOk;
}

}  // namespace rd
