#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/menu_program.h"
#include "storage/data_file.h"
#include "update/record_screens.h"

namespace rd {

/// RDUF: the program RDSTART starts. It owns Select File and Update File and asks for a list before it
/// passes Produce Report or Define Print Formats on.
///
/// Select File (update_program.cc) makes a list current on the menu screen. Update File finds records
/// by the key of an index and steps through them (update_file.cc), and shows, changes, adds, deletes and
/// prints them (record_entry.cc). Every accepted change is in the data file and in every index before the
/// next prompt: the storage layer and the keyed-access module write through.
class UpdateProgram : public MenuProgram {
 public:
  explicit UpdateProgram(ProgramContext& context) : MenuProgram(context, program_name::kUpdate) {}

 private:
  Outcome carry_out(int16_t choice) override;
  Outcome list_needed(int16_t choice) override;

  // --- Select File ---
  /// Asks for a list and makes it current; gives the status (above 1: left with ESC, row 22 erased).
  /// The data file stays open for Update File (`pending_choice` 2) and is closed otherwise.
  int16_t select_file();

  // --- Update File: the run, looking up and stepping ---
  /// Where a dialogue goes next.
  enum class Next { kKeyPrompt, kIndexChoice, kLeave };
  void update_file();
  /// The index choice and everything under it, until the user leaves Update File.
  void choose_index();
  /// Sets the key item, key length, key texts and stored keys for the index in use, and rewinds it.
  void use_index();
  /// The key prompt and what follows it, until the user leaves it.
  Next key_prompt();
  /// Looks up the current key; offers to add a record when it is not there.
  Next find();
  /// Steps to the next record (forward) or the one before (backward), calling twice when the direction
  /// reverses because the position lies between entries.
  void step(bool forward);

  // --- Update File: records ---
  /// Shows the current record (labels when reached by a lookup) and runs the command prompt after it,
  /// following F and B from record to record.
  Next show_records(bool with_labels);
  /// Shows the key display and the record screen with the 15 values; sets the changed flag on status 1.
  int16_t record_screen_step(bool with_labels);
  /// Writes a changed record back and moves its entries in the indexes whose key changed.
  void save_changes();
  enum class AddKind { kNewRecord, kAssumedValues };
  /// Adds a record starting from the assumed values with `key` as its key-item value, or edits the
  /// assumed values record itself.
  Next add(AddKind kind, std::string key);  // a copy: the key may be one of the values
  /// Asks whether to delete the current record; gives true when it was deleted.
  bool delete_record();
  /// Prints the record on the printer as 22 lines, in one print job.
  void print_record();

  /// Copies the 15 screen values into the data file's record buffer.
  void fill_record_buffer();
  /// The value of item `item` cut to index `n`'s key length.
  std::string key_of(int n);
  int key_item_of(int n);
  int key_length_of(int n);
  /// Raises a keyed-access status as an error.
  static void raise_status(int16_t status);

  RecordScreens screens_;
  std::optional<DataFile> data_file_;

  int16_t index_in_use_ = 1;
  int key_item_ = 1;
  int key_length_ = 1;
  std::string blank_key_;
  std::string star_key_;
  std::string current_key_;
  int16_t current_record_ = 0;
  std::array<std::string, 4> stored_keys_;  // 1 to 3
  bool forward_ = true;
  bool adding_ = false;
  bool changed_ = false;
  int last_command_ = 1;  // 1 to 7: the position in "NDPYAFB" of the last command given

  std::array<std::string, 15> values_;  // 1 to 14
  int16_t copies_ = 0;
  std::string assumed_values_title_ = "** ASSUMED VALUES **";
};

}  // namespace rd
