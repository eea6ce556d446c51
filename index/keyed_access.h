#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/index_file_format.h"

namespace rd {

/// Statuses of the keyed-access module. 0 is success.
namespace keyed_status {
constexpr int16_t kOk = 0;
constexpr int16_t kNoMoreEntries = 101;    // NextKey/PreviousKey ran off the end; FindKey: no key >= it
constexpr int16_t kGreaterKeyFound = 102;  // FindKey: no exact match, the next greater entry returned
// Failures, above 103, which callers raise through the error trap:
constexpr int16_t kFileMissing = 104;     // the index file does not exist
constexpr int16_t kNotAnIndexFile = 105;  // foreign file: wrong signature, version or header
constexpr int16_t kDamagedPage = 106;     // a page that contradicts the format
constexpr int16_t kIoError = 107;         // the host refused a read or write
constexpr int16_t kDiskFull = 108;        // no room for a new page
constexpr int16_t kBadArgument = 109;     // index number not open or out of range, key of wrong length
constexpr int16_t kBadFileName = 110;     // the name cannot be a file of its drive
constexpr int16_t kNotInitialized = 111;  // InitKeyedAccess was not called, or failed
}  // namespace keyed_status

/// The resident keyed-access module: index files of (key, record number) entries in key order, opened
/// under index numbers 1 to 3. Every argument is passed by reference, as the programs call it. Keys are
/// fixed-length texts compared by byte value; equal keys are all kept. The position of an open index lies
/// between entries. Abstract so that tests can make it fail; the real implementation is BTreeKeyedAccess.
class KeyedAccess {
 public:
  virtual ~KeyedAccess() = default;

  virtual void InitKeyedAccess(int16_t& status, const int16_t& count) = 0;
  /// Creates an empty index file planned for `last_block` + 1 blocks of 128 bytes.
  virtual void CreateIndex(int16_t& status, const std::string& file_name, const int16_t& key_length,
                           const int16_t& last_block) = 0;
  /// Opens an index file under `index_number`, positioned before its first entry.
  virtual void OpenIndex(int16_t& status, const std::string& file_name, const int16_t& index_number) = 0;
  virtual void CloseIndex(int16_t& status, const int16_t& index_number) = 0;
  /// Adds the entry; 102 when exactly this entry (key and record number) is already there.
  virtual void InsertKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                         const std::string& key) = 0;
  /// Adds a batch of entries in ascending order (by key, then record number), none of them in the index
  /// yet, as one change: what a run of InsertKey calls in that order would add, each page written once.
  /// 0; 102 when one of them is already there or comes twice (nothing is added then); 109 when a key is
  /// not of the index's length or the batch is out of order; a failure 104 to 108.
  virtual void InsertSortedKeys(int16_t& status, const int16_t& index_number,
                                const std::vector<IndexEntry>& batch) = 0;
  /// Removes exactly the entry with this key and record number; 101 when there is no such entry.
  virtual void DeleteKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                         const std::string& key) = 0;
  virtual void RewindIndex(int16_t& status, const int16_t& index_number) = 0;
  virtual void SeekIndexEnd(int16_t& status, const int16_t& index_number) = 0;
  /// The entry after the position, moving past it; 101 and the arguments unchanged at the end.
  virtual void NextKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                       std::string& key) = 0;
  /// The entry before the position, moving before it; 101 and the arguments unchanged at the start.
  virtual void PreviousKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                           std::string& key) = 0;
  /// 0: an entry with exactly this key (the first of equal ones) is returned; 102: none, the entry with
  /// the next greater key is returned; 101: no entry has an equal or greater key. The position is left
  /// after the entry returned.
  virtual void FindKey(int16_t& status, const int16_t& index_number, int16_t& record_number,
                       std::string& key) = 0;

  /// Marks the open index as in the middle of a change until end_long_change, while many keys go in (or
  /// out): a run cut short anywhere inside leaves an index that its next OpenIndex reports as damaged
  /// (106) rather than one that silently lacks keys. 0, 109 when the index is not open, or a failure
  /// writing the mark (107, 108).
  virtual void begin_long_change(int16_t& status, const int16_t& index_number) = 0;
  /// Ends the long change begun on the open index: the index is consistent again. 0 (also when none was
  /// begun), 109 when the index is not open, or a failure writing it (107, 108), the mark then staying.
  /// CloseIndex does not end one.
  virtual void end_long_change(int16_t& status, const int16_t& index_number) = 0;

  /// The key length and the entry count of the open index as its header holds them, no page read: what
  /// the opening of a list checks each index against. 0, or 109 (111) when the index is not open.
  virtual void index_header(int16_t& status, const int16_t& index_number, int16_t& key_length,
                            int32_t& entry_count) = 0;
};

}  // namespace rd
