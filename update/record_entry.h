#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "handover/list_limits.h"
#include "storage/data_file.h"
#include "update/index_keys.h"
#include "update/record_screens.h"

namespace rd {

class UpdateProgram;

/// Update File's record screen and the command prompt that follows every record shown: accepting a
/// record with its changes (written, and its entries moved in the indexes whose key changed), editing,
/// adding, deleting and printing; also editing the assumed values record, which every new record starts
/// from. Owns the values on the record screen and the keys the shown record is filed under. Looking
/// records up and stepping from one to the next belong to RecordLookup.
class RecordEntry {
 public:
  /// How the record to show was reached: by its key (the screen is written with its labels, the command
  /// prompt offers Y) or by a step forward or backward (the values only, as the labels are still on the
  /// screen; the prompt offers the same step again).
  enum class Reached { kByKey, kForward, kBackward };
  /// What the user chose to do after a record screen.
  enum class Next { kKeyPrompt, kForward, kBackward, kLeave };

  RecordEntry(UpdateProgram& program, RecordScreens& screens) : program_(program), screens_(screens) {}

  /// Sets every value on the record screen to blanks of its item's length, for the list the block
  /// describes; done whenever the record screens are built.
  void prepare(const HandoverBlock& block);

  /// Shows record `record` of `data`, which `index` holds under `key` (the key displayed above it), and
  /// carries out the commands given at the command prompt until one leaves the record. F and B save the
  /// changes first and give the step to the caller, which shows the record it reaches.
  Next show_record(DataFile& data, const KeyIndex& index, int16_t record, const std::string& key,
                   Reached reached);
  /// Adds a record that starts from the assumed values, with `key` as its key-item value; when no record
  /// remains, says that the file is full instead (kLeave when that message is left with ESC). An
  /// addition left with ESC writes nothing and allocates nothing.
  Next add_record(DataFile& data, const KeyIndex& index, std::string key);  // a copy: it may be a value
  /// Edits the assumed values record, with "** ASSUMED VALUES **" displayed as its key.
  Next edit_assumed_values(DataFile& data);
  /// After show_record: the key the record is now filed under in the index it was shown from, when a
  /// save of its changes moved its entry there; none when its entry there stayed as it was.
  const std::optional<std::string>& moved_key() const { return moved_key_; }

 private:
  /// Shows the key display with `key_shown` and the record screen with the 15 values; gives the status
  /// (1: a value was changed).
  int16_t record_screen_step(const std::string& key_shown, bool with_labels);
  /// The editing and acceptance of a new record, or of the assumed values when `index` is null.
  Next add(DataFile& data, const KeyIndex* index, const std::string& key);
  /// Writes the shown record back and moves its entries in the indexes whose key changed. False when
  /// the disk was full: nothing changed, and the full disk has been told (after_disk_full).
  bool save_changes(DataFile& data, int16_t record);
  /// After a save that a full disk undid: the list's files opened anew (UpdateProgram::reopen_files),
  /// record `record` read back into the record buffer (none for 0), and the full disk told at step
  /// `location`.
  void after_disk_full(DataFile& data, int16_t record, int32_t location);
  /// Asks whether to delete `record`; gives true when it was deleted.
  bool delete_record(DataFile& data, int16_t record);
  /// Prints the shown record on the printer as 22 lines, in one print job; ESC stops the job while it is
  /// handed over. A job that did not print is told on the prompt row and acknowledged with RETURN;
  /// gives false then. The values on the screen are never touched.
  bool print_record(const KeyIndex& index, const std::string& key);
  /// Copies the screen values into the data file's record buffer.
  void fill_record_buffer(DataFile& data);
  /// The value of index `n`'s item cut to its key length.
  std::string key_of(int n) const;

  UpdateProgram& program_;
  RecordScreens& screens_;
  std::array<std::string, kMaxItems + 1> values_;  // 1 to 14, each as long as its item
  int16_t copies_ = 0;
  std::array<std::string, kMaxIndexes + 1> stored_keys_;  // 1 to 3: the keys the record is filed under
  std::optional<std::string> moved_key_;
};

}  // namespace rd
