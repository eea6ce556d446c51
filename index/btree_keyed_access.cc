/*
 * Serves keyed-access calls on numbered slots, each holding an open tree, its host path and a
 * walking position. Calls on an index need a successful InitKeyedAccess and OpenIndex first; a
 * shared lookup turns the number into its slot or sets the failure status, and the call then
 * returns with its outputs untouched. The work on pages is left to IndexTree, whose status is
 * handed back. Steps and finds keep the position as an entry and a side of it, and ask the tree
 * afresh for the neighbour.
 */
#include "index/btree_keyed_access.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "host/raised_error.h"

namespace rd {
namespace {

using namespace keyed_status;

constexpr int kMaxInitCount = 10;

// The host file a name stands for; none when the name cannot be a file of its drive.
std::optional<std::filesystem::path> host_path_of(const FileSystem& files, const std::string& file_name) {
  // A name that cannot be resolved arrives as a RaisedError and becomes nullopt, which callers
  // report as kBadFileName. Exceptions of other types pass through.
  try {
    return files.drives().resolve(file_name);
  } catch (const RaisedError&) {
    return std::nullopt;
  }
}

}  // namespace

BTreeKeyedAccess::BTreeKeyedAccess(FileSystem& files) : files_(files) {}

BTreeKeyedAccess::~BTreeKeyedAccess() = default;

IndexTree* BTreeKeyedAccess::tree(int index_number) {
  if (index_number < 1 || index_number > kIndexNumbers) return nullptr;
  return indexes_[index_number - 1].tree.get();
}

// Initialisation is tested before the number, so an uninitialised module answers kNotInitialized
// even for a bad number. On success `status` is left alone and the caller has to set it.
BTreeKeyedAccess::OpenIndexFile* BTreeKeyedAccess::open_index_of(int16_t& status, int16_t index_number) {
  if (!initialized_) {
    status = kNotInitialized;
    return nullptr;
  }
  if (index_number < 1 || index_number > kIndexNumbers || !indexes_[index_number - 1].tree) {
    status = kBadArgument;
    return nullptr;
  }
  return &indexes_[index_number - 1];
}

// Keys are neither padded nor cut: with a key length of 4, both "ABC" and "ABCDE" give
// kBadArgument.
BTreeKeyedAccess::OpenIndexFile* BTreeKeyedAccess::open_index_with_key(int16_t& status, int16_t index_number,
                                                                       const std::string& key) {
  OpenIndexFile* index = open_index_of(status, index_number);
  if (index && static_cast<int>(key.size()) != index->tree->key_length()) {
    status = kBadArgument;
    return nullptr;
  }
  return index;
}

// A count out of range leaves `initialized_` as it was, so it neither initialises the module nor
// undoes an earlier good call.
void BTreeKeyedAccess::InitKeyedAccess(int16_t& status, const int16_t& count) {
  if (count < 1 || count > kMaxInitCount) {
    status = kBadArgument;
    return;
  }
  initialized_ = true;
  status = kOk;
}

void BTreeKeyedAccess::CreateIndex(int16_t& status, const std::string& file_name, const int16_t& key_length,
                                   const int16_t& last_block) {
  if (!initialized_) {
    status = kNotInitialized;
    return;
  }
  if (key_length < 1 || key_length > kMaxIndexKeyLength || last_block < 0) {
    status = kBadArgument;
    return;
  }
  const auto path = host_path_of(files_, file_name);
  if (!path) {
    status = kBadFileName;
    return;
  }
  // Emptying a file that is open would leave its open index reading stale pages.
  for (OpenIndexFile& index : indexes_) {
    // Resolved paths are compared, so another spelling of the same name is caught too. The loop
    // goes on after a match because one file may be open under several numbers, and those stay
    // closed even if the creation below fails.
    if (index.tree && index.path == *path) index = OpenIndexFile{};
  }
  // `last_block` counts from 0, so 23 asks for 24 blocks.
  status = IndexTree::create(files_, file_name, key_length, static_cast<uint32_t>(last_block) + 1);
}

void BTreeKeyedAccess::OpenIndex(int16_t& status, const std::string& file_name, const int16_t& index_number) {
  if (!initialized_) {
    status = kNotInitialized;
    return;
  }
  if (index_number < 1 || index_number > kIndexNumbers) {
    status = kBadArgument;
    return;
  }
  const auto path = host_path_of(files_, file_name);
  if (!path) {
    status = kBadFileName;
    return;
  }
  OpenIndexFile& index = indexes_[index_number - 1];
  // Emptying the slot first means that a failed open leaves the number closed, and that a good one
  // starts before the first entry. The argument checks above return earlier and leave the old
  // index open.
  index = OpenIndexFile{};
  std::unique_ptr<IndexTree> tree;
  status = IndexTree::open(files_, file_name, &tree);
  if (status != kOk) return;
  index.tree = std::move(tree);
  index.path = *path;
}

void BTreeKeyedAccess::CloseIndex(int16_t& status, const int16_t& index_number) {
  // Closing only drops the slot. A long change still in progress is not ended, so its mark stays
  // in the file.
  OpenIndexFile* index = open_index_of(status, index_number);
  if (!index) return;
  *index = OpenIndexFile{};
  status = kOk;
}

void BTreeKeyedAccess::InsertKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                                 const std::string& key) {
  if (OpenIndexFile* index = open_index_with_key(status, index_number, key)) {
    status = index->tree->insert(IndexEntry{key, record_number});
  }
}

void BTreeKeyedAccess::InsertSortedKeys(int16_t& status, const int16_t& index_number,
                                        const std::vector<IndexEntry>& batch) {
  OpenIndexFile* index = open_index_of(status, index_number);
  if (!index) return;
  const size_t key_length = static_cast<size_t>(index->tree->key_length());
  // The whole batch is checked before the tree sees it, so one key of the wrong length means that
  // no entry is added.
  for (const IndexEntry& entry : batch) {
    if (entry.key.size() != key_length) {
      status = kBadArgument;
      return;
    }
  }
  status = index->tree->insert_sorted(batch);
}

void BTreeKeyedAccess::DeleteKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                                 const std::string& key) {
  if (OpenIndexFile* index = open_index_with_key(status, index_number, key)) {
    status = index->tree->erase(IndexEntry{key, record_number});
  }
}

void BTreeKeyedAccess::RewindIndex(int16_t& status, const int16_t& index_number) {
  if (OpenIndexFile* index = open_index_of(status, index_number)) {
    index->position = Position{};
    status = kOk;
  }
}

void BTreeKeyedAccess::SeekIndexEnd(int16_t& status, const int16_t& index_number) {
  if (OpenIndexFile* index = open_index_of(status, index_number)) {
    index->position = Position{Position::kEnd, {}};
    status = kOk;
  }
}

void BTreeKeyedAccess::NextKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                               std::string& key) {
  OpenIndexFile* index = open_index_of(status, index_number);
  if (!index) return;
  Position& at = index->position;
  IndexEntry& found = index->found;
  // The second argument of successor says whether the given entry itself may be returned. After BB
  // 7 it is passed over; before BB 7 it comes back, so a step that turns round repeats the entry
  // just returned.
  switch (at.kind) {
    case Position::kStart:
      status = index->tree->successor(nullptr, false, &found);
      break;
    case Position::kEnd:
      status = kNoMoreEntries;
      break;
    case Position::kAfter:
    case Position::kBefore:
      status = index->tree->successor(&at.entry, at.kind == Position::kBefore, &found);
      break;
  }
  // Any failure, the end of the index included, leaves the outputs and the position as they were.
  // The outputs are copied before the swap below, after which `found` holds the older entry.
  if (status != kOk) return;
  record_number = found.record;
  key = found.key;
  at.kind = Position::kAfter;
  std::swap(at.entry, found);  // no key is copied or allocated again in a walk
}

void BTreeKeyedAccess::PreviousKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                                   std::string& key) {
  OpenIndexFile* index = open_index_of(status, index_number);
  if (!index) return;
  Position& at = index->position;
  IndexEntry& found = index->found;
  // The mirror of NextKey: here it is the position after an entry that lets the entry itself be
  // returned.
  switch (at.kind) {
    case Position::kStart:
      status = kNoMoreEntries;
      break;
    case Position::kEnd:
      status = index->tree->predecessor(nullptr, false, &found);
      break;
    case Position::kAfter:
    case Position::kBefore:
      status = index->tree->predecessor(&at.entry, at.kind == Position::kAfter, &found);
      break;
  }
  if (status != kOk) return;
  record_number = found.record;
  key = found.key;
  at.kind = Position::kBefore;
  std::swap(at.entry, found);
}

void BTreeKeyedAccess::FindKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                               std::string& key) {
  OpenIndexFile* index = open_index_with_key(status, index_number, key);
  if (!index) return;
  // The lowest entry of this key sorts first of all its equal ones.
  const IndexEntry lowest{key, INT16_MIN};
  IndexEntry found;
  // The starting entry may itself be the result, so a record number of -32768 is not missed. With
  // AA 5, BB 3, BB 7 and DD 1 stored, BB finds BB 3 and CC finds DD 1.
  status = index->tree->successor(&lowest, true, &found);
  // Only this result moves the position on failure; after any other one it stays where it was.
  if (status == kNoMoreEntries) index->position = Position{Position::kEnd, {}};
  if (status != kOk) return;
  // The comparison has to come before `key` is overwritten with the key found.
  status = found.key == key ? kOk : kGreaterKeyFound;
  record_number = found.record;
  key = found.key;
  index->position = Position{Position::kAfter, std::move(found)};
}

void BTreeKeyedAccess::begin_long_change(int16_t& status, const int16_t& index_number) {
  if (OpenIndexFile* index = open_index_of(status, index_number)) status = index->tree->begin_long_change();
}

void BTreeKeyedAccess::end_long_change(int16_t& status, const int16_t& index_number) {
  if (OpenIndexFile* index = open_index_of(status, index_number)) status = index->tree->end_long_change();
}

void BTreeKeyedAccess::index_header(int16_t& status, const int16_t& index_number, int16_t& key_length,
                                    int32_t& entry_count) {
  OpenIndexFile* index = open_index_of(status, index_number);
  if (!index) return;
  const IndexHeader& header = index->tree->header();
  key_length = static_cast<int16_t>(header.key_length);
  // The stored count is unsigned and the result signed, so a count above INT32_MAX is reported as
  // INT32_MAX rather than as a negative number.
  entry_count = static_cast<int32_t>(std::min<uint32_t>(header.entry_count, INT32_MAX));
  status = kOk;
}

}  // namespace rd
