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

int16_t reserve_file(ByteFile& file, uint64_t size) {
  try {
    file.reserve(size);
  } catch (const RaisedError& error) {
    return status_of(error);
  }
  return kOk;
}

int16_t write_bytes(ByteFile& file, uint64_t offset, const uint8_t* bytes, size_t size) {
  try {
    file.write_at(offset, std::span(bytes, size));
  } catch (const RaisedError& error) {
    return status_of(error);
  }
  return kOk;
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

}  // namespace

int16_t IndexTree::create(FileSystem& files, std::string_view name, int key_length, uint32_t planned_blocks) {
  std::unique_ptr<ByteFile> file;
  try {
    file = files.open_bytes(name, OpenMode::kReplace);
  } catch (const RaisedError& error) {
    return status_of(error);
  }
  const uint64_t planned_pages =
      (static_cast<uint64_t>(planned_blocks) * kIndexBlockSize + kPageSize - 1) / kPageSize;
  const uint64_t pages = std::max<uint64_t>(2, planned_pages);

  IndexHeader header;
  header.key_length = key_length;
  header.page_count = 2;
  header.root = 1;
  header.height = 1;
  header.planned_blocks = planned_blocks;
  uint8_t bytes[kPageSize];
  int16_t status = reserve_file(*file, pages * kPageSize);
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

int16_t IndexTree::open(FileSystem& files, std::string_view name, std::unique_ptr<IndexTree>* tree) {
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
  std::unique_ptr<IndexTree> opened(new IndexTree(std::move(file), header, size));
  const IndexPage* root;
  status = opened->load_of_type(header.root, header.height == 1 ? kLeafPage : kInteriorPage, &root);
  if (status != kOk) return status;
  *tree = std::move(opened);
  return kOk;
}

IndexTree::IndexTree(std::unique_ptr<ByteFile> file, const IndexHeader& header, uint64_t file_size)
    : file_(std::move(file)), header_(header), pending_header_(header), file_size_(file_size) {}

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
  IndexHeader changing = header_;
  changing.state = kStateChanging;
  encode_header(changing, bytes);
  int16_t status = write_page(0, bytes);
  for (auto it = pending_.begin(); status == kOk && it != pending_.end(); ++it) {
    encode_page(it->second, header_.key_length, bytes);
    status = write_page(it->first, bytes);
  }
  if (status == kOk) {
    encode_header(pending_header_, bytes);
    status = write_page(0, bytes);
  }
  if (status != kOk) {
    // The file may now hold part of the change; its state byte marks it damaged for the next open.
    failure_ = status;
    abandon();
    cache_.clear();
    return status;
  }
  header_ = pending_header_;
  for (auto& [number, page] : pending_) cache_.insert_or_assign(number, std::move(page));
  pending_.clear();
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

int16_t IndexTree::insert(const IndexEntry& entry) {
  if (failure_) return failure_;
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
      uint32_t root_number;
      if (int16_t status = new_page(kInteriorPage, &root_number); status != kOk) {
        abandon();
        return status;
      }
      IndexPage& root = pending_.at(root_number);
      root.entries = {separator};
      root.children = {left_number, right_number};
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
  return commit();
}

int16_t IndexTree::erase(const IndexEntry& entry) {
  if (failure_) return failure_;
  std::vector<Step> path;
  uint32_t number;
  size_t position;
  bool exact;
  if (int16_t status = locate_in_leaf(entry, &path, &number, &position, &exact); status != kOk) return status;
  if (!exact) return kNoMoreEntries;
  IndexPage* leaf = edit(number);
  leaf->entries.erase(leaf->entries.begin() + static_cast<ptrdiff_t>(position));
  --pending_header_.entry_count;
  if (!leaf->entries.empty() || path.empty()) return commit();

  // The leaf is empty: take it out of the chain and out of its parents. Parents left without a child go
  // too; when no ancestor has another child, this was the last leaf and it becomes the (empty) root.
  int keep = static_cast<int>(path.size()) - 1;
  while (keep >= 0 && cache_.at(path[keep].page).children.size() == 1) --keep;
  if (keep < 0) {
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
  uint32_t number;
  const IndexPage* leaf;
  if (int16_t status =
          descend(bound, bound ? Descent::kUpperBound : Descent::kLeftmost, nullptr, &number, &leaf);
      status != kOk) {
    return status;
  }
  size_t index = 0;
  if (bound) {
    const auto& e = leaf->entries;
    index = static_cast<size_t>((inclusive ? std::lower_bound(e.begin(), e.end(), *bound)
                                           : std::upper_bound(e.begin(), e.end(), *bound)) -
                                e.begin());
  }
  for (uint32_t hops = 0; index == leaf->entries.size(); ++hops) {
    if (leaf->next == 0) return kNoMoreEntries;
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
  // from it would give it again.
  const IndexEntry& next = leaf->entries[index];
  if (bound && (inclusive ? next < *bound : !(*bound < next))) return kDamagedPage;
  *found = next;
  return kOk;
}

int16_t IndexTree::predecessor(const IndexEntry* bound, bool inclusive, IndexEntry* found) {
  if (failure_) return failure_;
  const Descent how = !bound ? Descent::kRightmost : inclusive ? Descent::kUpperBound : Descent::kLowerBound;
  uint32_t number;
  const IndexPage* leaf;
  if (int16_t status = descend(bound, how, nullptr, &number, &leaf); status != kOk) return status;
  size_t index = leaf->entries.size();  // the entry wanted is the one before this index
  if (bound) {
    const auto& e = leaf->entries;
    index = static_cast<size_t>((inclusive ? std::upper_bound(e.begin(), e.end(), *bound)
                                           : std::lower_bound(e.begin(), e.end(), *bound)) -
                                e.begin());
  }
  for (uint32_t hops = 0; index == 0; ++hops) {
    if (leaf->prev == 0) return kNoMoreEntries;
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
  if (bound && (inclusive ? *bound < before : !(before < *bound))) return kDamagedPage;
  *found = before;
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
