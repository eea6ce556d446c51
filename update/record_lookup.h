#pragma once

#include <cstdint>
#include <string>

#include "storage/data_file.h"
#include "update/index_keys.h"
#include "update/record_entry.h"
#include "update/record_screens.h"

namespace rd {

class UpdateProgram;

/// Update File's way to the records: the index choice, the key prompt, finding a key (with the offer
/// to add a record that is not found) and stepping forward and backward in key order. Owns the index
/// in use and the position reached in it: the current key and record. Each record found is shown
/// through RecordEntry.
class RecordLookup {
 public:
  RecordLookup(UpdateProgram& program, RecordScreens& screens, RecordEntry& entry)
      : program_(program), screens_(screens), entry_(entry) {}

  /// Runs the index choice (from index 1) and everything under it over the open data file and index
  /// files of the current list, until the user leaves Update File.
  void run(DataFile& data);

 private:
  enum class Next { kKeyPrompt, kIndexChoice, kLeave };

  /// Makes index `n` the index in use: its key item, key length and key texts; rewinds it.
  void use_index(int16_t n);
  /// The key prompt and what follows it, until the user leaves it.
  Next key_prompt(DataFile& data);
  /// Looks up the current key; offers to add a record when it is not there.
  Next find(DataFile& data);
  /// Shows the current record and those the user steps to from it.
  Next show_records(DataFile& data, RecordEntry::Reached reached);
  /// Steps to the next entry (forward) or the one before (backward), calling twice when the direction
  /// reverses, because the position lies between entries.
  void step(bool forward);
  /// Puts the position just after the current record's entry under `key`, its new place after a saved
  /// change of its key, as if NextKey had returned it; the key display shows `key`.
  void return_to_entry(const std::string& key);

  UpdateProgram& program_;
  RecordScreens& screens_;
  RecordEntry& entry_;

  KeyIndex index_;
  std::string blank_key_;    // key-length blanks: nothing typed
  std::string star_key_;     // "*" and blanks: the assumed values
  std::string current_key_;  // the key variable of the keyed-access calls, shown above the record
  int16_t current_record_ = 0;
  // The direction of the last step; forward after every key prompt and after a return to a moved entry.
  bool forward_ = true;
};

}  // namespace rd
