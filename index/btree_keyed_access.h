#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/file_system.h"
#include "index/index_tree.h"
#include "index/keyed_access.h"

namespace rd {

/// The keyed-access module over our own B+tree index files (index/index_file_format.h), every page
/// read and written through the file system. File names are DOS names.
///
/// Statuses beyond the shared ones: InsertKey gives 102 when exactly that entry (key and record number)
/// is already there, and adds nothing; DeleteKey gives 101 when there is no such entry. FindKey with
/// result 101 leaves the position after the last entry. InsertKey and DeleteKey leave the position where
/// it was in key order: it is kept as the entry last returned (and on which side of it), not as a place
/// in a page, so it survives any change to the tree. OpenIndex under a number that is still open closes
/// the index open there first. The count of InitKeyedAccess (1 to 10) is accepted and otherwise unused.
class BTreeKeyedAccess : public KeyedAccess {
 public:
  explicit BTreeKeyedAccess(FileSystem& files);
  ~BTreeKeyedAccess() override;

  void InitKeyedAccess(int16_t& status, const int16_t& count) override;
  void CreateIndex(int16_t& status, const std::string& file_name, const int16_t& key_length,
                   const int16_t& last_block) override;
  void OpenIndex(int16_t& status, const std::string& file_name, const int16_t& index_number) override;
  void CloseIndex(int16_t& status, const int16_t& index_number) override;
  void InsertKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                 const std::string& key) override;
  void InsertSortedKeys(int16_t& status, const int16_t& index_number,
                        const std::vector<IndexEntry>& batch) override;
  void DeleteKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                 const std::string& key) override;
  void RewindIndex(int16_t& status, const int16_t& index_number) override;
  void SeekIndexEnd(int16_t& status, const int16_t& index_number) override;
  void NextKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
               std::string& key) override;
  void PreviousKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                   std::string& key) override;
  void FindKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
               std::string& key) override;
  void begin_long_change(int16_t& status, const int16_t& index_number) override;
  void end_long_change(int16_t& status, const int16_t& index_number) override;
  void index_header(int16_t& status, const int16_t& index_number, int16_t& key_length,
                    int32_t& entry_count) override;

  static constexpr int kIndexNumbers = 3;

  /// The open index under a number, for tests that check the file's structure; null when none.
  IndexTree* tree(int index_number);

 private:
  // Where the position lies: before the first entry, after the last, or just after or before `entry`.
  struct Position {
    enum Kind { kStart, kEnd, kAfter, kBefore } kind = kStart;
    IndexEntry entry;
  };
  struct OpenIndexFile {
    std::unique_ptr<IndexTree> tree;
    std::filesystem::path path;  // the host file, to tell which names are one file
    Position position;
    IndexEntry found;  // the entry a step is reading into, kept so that its key's room is reused
  };

  /// The open index of a number, or null with `status` set to 111 or 109.
  OpenIndexFile* open_index_of(int16_t& status, int16_t index_number);
  /// An open index and a key of its length, or null with `status` set.
  OpenIndexFile* open_index_with_key(int16_t& status, int16_t index_number, const std::string& key);

  FileSystem& files_;
  bool initialized_ = false;
  std::array<OpenIndexFile, kIndexNumbers> indexes_;
};

}  // namespace rd
