#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk_services.h"
#include "host/file_system.h"
#include "index/keyed_access.h"
#include "repair/list_check.h"
#include "storage/file_definition.h"

namespace rd {

/// A new length for one item of a list.
struct ItemLength {
  int item = 0;    // 1 to the list's item count
  int length = 0;  // 1 to item_length_limit
};

/// A value longer than its item's new length, trailing blanks aside: in a record in use or in the
/// assumed values record.
struct CutValue {
  int record = 0;
  int item = 0;
  std::string value;  // the whole value, trailing blanks removed (code page 437)
  int length = 0;     // the item's new length, which it is cut to
};

/// A placed item of a print format that the new lengths take past its label's width or into the next
/// item on its line. The format is kept as it is, every place kept.
struct FormatMisfit {
  std::string format;   // the format's name, trailing blanks removed
  int item = 0;         // the placed item
  int line = 0;         // its label line
  int column = 0;       // its label column
  int ends_at = 0;      // the label column of its last character with the new length
  int label_width = 0;  // the format's label width
  int runs_into = 0;    // the item placed next on the line that it now reaches; 0 = none
};

/// What a resize comes to; the values are rdtool's exit statuses.
enum class ResizeOutcome {
  kResized = 0,  // the list has the new lengths (or had them already), and checks clean
  kRefused = 1,  // nothing was written: `refusal` says why (values to cut without truncate, the lengths
                 // the list cannot take, a list that does not check clean, too little room)
  kFailed = 2,   // the list could not be read, or a write failed: the list is as it was
};

struct ListResize {
  ResizeOutcome outcome = ResizeOutcome::kResized;
  FileDefinition before;       // the definition as it was
  FileDefinition after;        // the definition with the new lengths
  std::string refusal;         // kRefused: why, in words
  std::string failure;         // kFailed: what could not be read or written, and why
  ListCheck check;             // the check after the resize when it was written, else the one before
  std::vector<CutValue> cuts;  // values cut (truncate) or that would be (without), by record and item
  std::vector<FormatMisfit> misfits;
  std::vector<int> indexes_rebuilt;  // index numbers whose file was written anew
  uint64_t room_needed = 0;          // bytes the drive had to have free, the journal's included
  uint64_t room_free = 0;            // bytes the drive had free
  bool changed = false;              // something was written
};

/// The bytes the disk must have free to resize a list: the journal (storage/journal_room.h) keeps the
/// old bytes of the whole data file and of every index file written anew, and of library record 1,
/// and the files may grow: the data file to `capacity` records of the new record length, each index
/// written anew to at most `index_bound` bytes.
struct ResizedFile {
  std::string name;
  uint64_t old_size = 0;
  uint64_t new_size = 0;        // at most
  uint64_t overwritten_to = 0;  // the bytes from 0 up to here are rewritten (at most the old size counts)
};
uint64_t resize_room(std::span<const ResizedFile> files);

/// The most bytes an index file of key length `key_length` holding `entries` entries, added in key
/// order, takes: its header page, every leaf at least half full and as many interior pages as leaves,
/// the pages it takes ahead when it grows, and at least its planned size of `planned_blocks`.
uint64_t index_bound(int entries, int key_length, int planned_blocks);

/// Changes the lengths of items of list `base` ("NAME" or "D:NAME") in place, as one change under its
/// journal: library record 1 takes the new lengths; the data file is written anew with the new record
/// length, every record (header, assumed values record, records in use, released and never used) at
/// its own number, its link and copies kept, each value cut or blank-padded to its item's new length,
/// the capacity kept; each index on an item whose length changed is written anew with keys of its new
/// key length (write_index_anew). Print formats and reports are not written: an item placed where it
/// no longer fits is told in `misfits`, its place kept.
///
/// Refused, nothing written, when: an item is not one of the list's or is named twice; a length is
/// outside 1 to item_length_limit; the record length would pass kMaxRecordLength; the list does not
/// check clean; a value of a record in use or of the assumed values record would be cut and `truncate`
/// is false (every such value is in `cuts`); `disks` tells less room on the list's drive than
/// resize_room. A change cut short by a failure is rolled back before this returns, or by the next
/// open. The caller makes sure that no other process has the list in use.
ListResize resize_list(FileSystem& fs, KeyedAccess& keyed_access, DiskServices& disks, std::string_view base,
                       std::span<const ItemLength> lengths, bool truncate);

}  // namespace rd
