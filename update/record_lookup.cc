/*
 * Takes the user from index choice to key to record through nested loops: run calls key_prompt,
 * which calls find or show_records, and each passes back a Next value saying how far to retreat.
 * The levels share the index in use, the current key and record and the direction of the last
 * step, and they rely on the position kept by the keyed-access module. use_index has to run before
 * key_prompt, since it sets the blank and star keys and rewinds the index.
 */
#include "update/record_lookup.h"

#include "index/keyed_access.h"
#include "update/update_program.h"

namespace rd {

namespace {

// Location numbers of the look-up steps.
constexpr int32_t kIndexChoice = 2100;
constexpr int32_t kRewindIndex = 2110;
constexpr int32_t kKeyPrompt = 2200;
constexpr int32_t kNextAfterBlankKey = 2210;
constexpr int32_t kFindKey = 2300;
constexpr int32_t kNotFoundPrompt = 2310;
constexpr int32_t kStepForward = 2400;
constexpr int32_t kStepBackward = 2410;
constexpr int32_t kReturnToEntry = 2420;

const std::string kNotFoundText = "[M0040KL]Not found! Add (Y/N)?[H]<Y006301>";

}  // namespace

void RecordLookup::run(DataFile& data) {
  const HandoverBlock& b = program_.block();
  int16_t index_in_use = 1;
  while (true) {
    program_.at(kIndexChoice);
    if (b.index_count > 1) {
      // The prompt works on a copy, so a refused answer leaves index_in_use alone: 4 typed with
      // three indexes beeps, and the former index is offered again.
      int16_t answer = index_in_use;
      if (program_.show(TextRun(std::span<const std::string>(screens_.texts), RecordScreens::kLookUp),
                        {answer}) > 1)
        return;
      if (answer < 1 || answer > b.index_count) {
        program_.beep();
        continue;
      }
      index_in_use = answer;
    }
    use_index(index_in_use);
    if (key_prompt(data) == Next::kLeave || b.index_count == 1) return;
  }
}

void RecordLookup::use_index(int16_t n) {
  const HandoverBlock& b = program_.block();
  index_ = key_index(b, n);
  screens_.build_key_texts(b, index_.item);
  blank_key_.assign(index_.key_length, ' ');
  // Answers are compared whole, hence the padding to the key length: length 5 gives an asterisk
  // and 4 blanks. The test for zero keeps the count from going negative.
  star_key_ = "*" + std::string(index_.key_length > 0 ? index_.key_length - 1 : 0, ' ');

  program_.at(kRewindIndex);
  int16_t status = 0;
  program_.resident().keyed_access.RewindIndex(status, index_.number);
  if (status != 0) raise_keyed_status(status);
}

RecordLookup::Next RecordLookup::key_prompt(DataFile& data) {
  while (true) {
    program_.at(kKeyPrompt);
    std::string answer = blank_key_;
    // FindKey and NextKey leave the position after the entry they return, so a first step back
    // from the record must count as a reversal.
    forward_ = true;
    if (program_.show(screens_.texts[RecordScreens::kKeyPrompt], {answer}) > 1) return Next::kIndexChoice;

    Next next;
    if (answer == star_key_) {
      next = entry_.edit_assumed_values(data) == RecordEntry::Next::kLeave ? Next::kLeave : Next::kKeyPrompt;
    } else if (answer == blank_key_) {
      // A blank key takes the entry after the position: the first one after a rewind, or Smith
      // once Brown has been accepted. With no entry left the prompt comes back.
      program_.at(kNextAfterBlankKey);
      current_key_ = answer;
      int16_t status = 0;
      program_.resident().keyed_access.NextKey(status, index_.number, current_record_, current_key_);
      if (status == keyed_status::kNoMoreEntries) continue;
      if (status != 0) raise_keyed_status(status);
      next = show_records(data, RecordEntry::Reached::kByKey);
    } else {
      current_key_ = answer;
      next = find(data);
    }
    if (next == Next::kLeave) return next;
  }
}

RecordLookup::Next RecordLookup::find(DataFile& data) {
  // FindKey overwrites current_key_, but a record to be added needs the key as typed.
  const std::string typed = current_key_;
  while (true) {
    program_.at(kFindKey);
    int16_t status = 0;
    program_.resident().keyed_access.FindKey(status, index_.number, current_record_, current_key_);
    if (status <= 0) return show_records(data, RecordEntry::Reached::kByKey);

    program_.at(kNotFoundPrompt);
    int16_t add_it = 1;
    if (program_.show(kNotFoundText, {add_it}) > 1) return Next::kKeyPrompt;
    if (add_it == -1) {
      return entry_.add_record(data, index_, typed) == RecordEntry::Next::kLeave ? Next::kLeave
                                                                                 : Next::kKeyPrompt;
    }
    // With Adams, Brown, Smith and Young, Bz answered N finds Smith on the second pass, while Zz
    // has no greater key and ends here.
    if (status == keyed_status::kNoMoreEntries) return Next::kKeyPrompt;
    // FindKey handed back the next greater key: looking that up shows the record after the place where
    // the typed key would stand.
  }
}

RecordLookup::Next RecordLookup::show_records(DataFile& data, RecordEntry::Reached reached) {
  while (true) {
    const RecordEntry::Next next = entry_.show_record(data, index_, current_record_, current_key_, reached);
    // A saved change of the key left the position at the record's old entry: F, B and a blank key go on
    // from where the record stands now.
    if (entry_.moved_key()) return_to_entry(*entry_.moved_key());
    switch (next) {
      case RecordEntry::Next::kKeyPrompt:
        return Next::kKeyPrompt;
      case RecordEntry::Next::kLeave:
        return Next::kLeave;
      case RecordEntry::Next::kForward:
        step(true);
        reached = RecordEntry::Reached::kForward;
        break;
      case RecordEntry::Next::kBackward:
        step(false);
        reached = RecordEntry::Reached::kBackward;
        break;
    }
  }
}

void RecordLookup::step(bool forward) {
  KeyedAccess& keys = program_.resident().keyed_access;
  int16_t status = 0;  // not looked at: at either end the same record comes back
  if (forward) {
    program_.at(kStepForward);
    keys.NextKey(status, index_.number, current_record_, current_key_);
    if (!forward_) {
      forward_ = true;
      keys.NextKey(status, index_.number, current_record_, current_key_);
    }
  } else {
    program_.at(kStepBackward);
    keys.PreviousKey(status, index_.number, current_record_, current_key_);
    // After a forward step to Smith the first PreviousKey gives Smith again, and the second gives
    // Brown. Another step back then needs one call.
    if (forward_) {
      forward_ = false;
      keys.PreviousKey(status, index_.number, current_record_, current_key_);
    }
  }
}

void RecordLookup::return_to_entry(const std::string& key) {
  KeyedAccess& keys = program_.resident().keyed_access;
  program_.at(kReturnToEntry);
  int16_t status = 0;
  // The search has its own record variable because current_record_ is the target: if record 6 is
  // renamed ZANE and record 5 has that key already, FindKey gives 5 and one NextKey reaches 6.
  int16_t record = 0;
  current_key_ = key;
  keys.FindKey(status, index_.number, record, current_key_);
  // FindKey gives the first of the entries with this key: step on through them to the record's own.
  while (status == keyed_status::kOk && record != current_record_ && current_key_ == key)
    keys.NextKey(status, index_.number, record, current_key_);
  if (status > keyed_status::kGreaterKeyFound) raise_keyed_status(status);
  current_key_ = key;
  forward_ = true;
}

}  // namespace rd
