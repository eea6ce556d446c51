#pragma once

#include <cstdint>
#include <vector>

#include "combine/combine_list.h"
#include "combine/item_correspondence.h"
#include "combine/key_sort.h"
#include "storage/data_file.h"

namespace rd {

class CombineProgram;

/// The copy of Combine Files once the correspondence is accepted: every record in use of the Add File
/// becomes a new record of the To File, and the To File's indexes take its keys.
///
/// Copied records first take the place of the To File's freed records (head of the chain first), each
/// keyed into every index at once. The rest are appended above the To File's highest record in batches
/// of Add File records, the data header written once per batch; then each index in turn takes the keys
/// of the appended records in sorted batches. An Add File record that cannot be read (error 57) is lost
/// and counted; any other error goes to the error trap.
///
/// The whole copy, every record, header and key, is one change of the To File under its journal: a copy
/// cut short by an error (a full disk, a device error) is rolled back on its way to the error trap, and
/// one cut short by a killed process or the power is rolled back at the next open of a file of the To
/// File, so the To File is as before the copy or holds all of it. From the first record written until an
/// index has its last key, that index is marked as in the middle of a change as well (the keyed-access
/// module's long change), as the import marks it, for the writes that no journal undoes.
class RecordCopy {
 public:
  /// `working_memory`: the free memory the batches are sized from (kCombineWorkingMemory).
  RecordCopy(CombineProgram& program, int working_memory)
      : program_(program), working_memory_(working_memory) {}

  /// Copies `add` into `to` through `item_map`, showing "Copying ..." and "Indexing by ..." with the
  /// current item. The Add File's data file is closed at the end of copying; the To File's stays open,
  /// its header as written. Gives the count of records lost to read errors.
  int run(CombineList& add, CombineList& to, const ItemMap& item_map);
  /// The values the last run cut short: Add File values, trailing blanks aside, longer than the To File
  /// item they went to (an item marked "*"), counted once for each record written; a value that a
  /// higher-numbered Add File item on the same To File item replaced does not count.
  int values_cut() const { return values_cut_; }

 private:
  /// Reads the next record in use of the Add File into its record buffer, passing over freed records and
  /// counting unreadable ones; false when its highest record has been passed.
  bool next_source_record(DataFile& add);
  /// Builds the To File record from `source` and writes it; gives its number.
  int write_record(const DataRecord& source, HeaderWrite header);
  /// Marks every index as being changed, once, before the first record is written.
  void mark_indexes();
  /// Appends the records left in batches above the To File's highest record, then keys them into every
  /// index, each index closed once it has its keys.
  void append_and_index(CombineList& add, CombineList& to);
  /// Ends the mark of index `index` (when it was set) and closes it.
  void close_index(int16_t index);
  /// Keys the appended records into index `index`, batch by batch.
  void index_appended(int16_t index, int first_new);

  CombineProgram& program_;
  int working_memory_;

  // State of one copy.
  CombineList* add_ = nullptr;
  CombineList* to_ = nullptr;
  ItemMap item_map_{};
  DataRecord assumed_;
  int source_ = 0;  // the Add File record last examined
  int records_lost_ = 0;
  int values_cut_ = 0;
  int index_count_ = 0;
  bool marked_ = false;
  std::vector<int16_t> open_indexes_;  // open and not yet closed
};

}  // namespace rd
