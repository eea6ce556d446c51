// Update File: opening the list, the index choice, the key prompt, Find and stepping through the records
// in key order. Showing and changing a record is in record_entry.cc.

#include <algorithm>

#include "host/raised_error.h"
#include "index/keyed_access.h"
#include "storage/list_names.h"
#include "update/update_program.h"

namespace rd {

namespace {

// Location numbers of the Update File run.
constexpr int32_t kOpenDataFile = 2000;
constexpr int32_t kBuildScreens = 2010;
constexpr int32_t kOpenIndex = 2020;  // + the index number
constexpr int32_t kHeading = 2030;
constexpr int32_t kIndexChoice = 2100;
constexpr int32_t kRewindIndex = 2110;
constexpr int32_t kKeyPrompt = 2200;
constexpr int32_t kNextAfterBlankKey = 2210;
constexpr int32_t kFindKey = 2300;
constexpr int32_t kNotFoundPrompt = 2310;
constexpr int32_t kStepForward = 2400;
constexpr int32_t kStepBackward = 2410;
constexpr int32_t kCloseFiles = 2500;

constexpr int16_t kHighestAcceptedOpen = 103;

}  // namespace

void UpdateProgram::raise_status(int16_t status) { throw RaisedError(status, "keyed access"); }

// The entries of item_lengths after the first max_items hold item numbers, not lengths: with
// max_items 14, the item of index 2 is in item_lengths[16].
int UpdateProgram::key_item_of(int n) { return block().item_lengths[block().max_items + n]; }

// An item outside 1 to 14 gives length 0, so the length table is not read with a bad item number.
// Otherwise the shorter limit wins: an item of 30 under a max_key_length of 20 gives keys of 20.
int UpdateProgram::key_length_of(int n) {
  const int item = key_item_of(n);
  if (item < 1 || item > 14) return 0;
  return std::min<int>(block().item_lengths[item], block().max_key_length);
}

std::string UpdateProgram::key_of(int n) {
  const int item = key_item_of(n);
  if (item < 1 || item > 14) return std::string();
  // The value is cut and then padded, so the key is exactly key_length_of(n) long: with length 5,
  // "Al" becomes "Al" and three spaces.
  std::string key = values_[item].substr(0, key_length_of(n));
  key.resize(key_length_of(n), ' ');
  return key;
}

void UpdateProgram::update_file() {
  HandoverBlock& b = block();
  at(kOpenDataFile);
  if (b.current_file.empty()) {
    if (select_file() > 1) return;  // the data file is left open for us
  } else {
    data_file_.emplace(OpenDataFile(resident().files, b));
  }

  index_in_use_ = 1;
  at(kBuildScreens);
  // Every index must name one of the list's items; a damaged definition is reported, not followed.
  for (int n = 1; n <= b.index_count; ++n) {
    const int item = key_item_of(n);
    if (item < 1 || item > b.item_count) {
      throw RaisedError(error_number::kDamagedFile,
                        "index " + std::to_string(n) + " names item " + std::to_string(item));
    }
  }
  if (screens_.need_rebuild()) {
    screens_.build(b);
    // Items in use start as blanks of their full width, and slots past item_count are emptied so
    // that nothing of the previous list stays in them.
    for (int i = 1; i <= 14; ++i) values_[i].assign(i <= b.item_count ? b.item_lengths[i] : 0, ' ');
  }

  KeyedAccess& keys = resident().keyed_access;
  for (int16_t j = 1; j <= b.index_count; ++j) {
    at(kOpenIndex + j);
    int16_t status = 0;
    keys.OpenIndex(status, list_file_name(b.current_file, index_file_kind(j)), j);
    if (status > kHighestAcceptedOpen) raise_status(status);
  }

  at(kHeading);
  show_title_screen();
  show(screens_.texts[RecordScreens::kHeading]);

  choose_index();

  at(kCloseFiles);
  data_file_.reset();
  for (int16_t j = 1; j <= b.index_count; ++j) {
    int16_t ignored = 0;
    keys.CloseIndex(ignored, j);
  }
}

// With several indexes, backing out of the key prompt returns to the index question, and a show()
// result above 1 there ends the run. With one index the question is skipped and any return from
// the key prompt ends it.
void UpdateProgram::choose_index() {
  const HandoverBlock& b = block();
  while (true) {
    at(kIndexChoice);
    if (b.index_count > 1) {
      int16_t answer = index_in_use_;
      if (show(TextRun(std::span<const std::string>(screens_.texts), RecordScreens::kLookUp), {answer}) > 1)
        return;
      if (answer < 1 || answer > b.index_count) {
        beep();
        continue;
      }
      index_in_use_ = answer;
    }
    use_index();
    if (key_prompt() == Next::kLeave || b.index_count == 1) return;
  }
}

// Must run before key_prompt(), which compares answers with the blank and star keys made here to
// the chosen index's key length.
void UpdateProgram::use_index() {
  const HandoverBlock& b = block();
  key_item_ = key_item_of(index_in_use_);
  key_length_ = key_length_of(index_in_use_);
  screens_.build_key_texts(b, key_item_);
  blank_key_.assign(key_length_, ' ');
  // A key length of 4 gives a star and three spaces. The guard keeps a length of 0 from becoming a
  // count of -1.
  star_key_ = "*" + std::string(key_length_ > 0 ? key_length_ - 1 : 0, ' ');
  for (int n = 1; n <= b.index_count; ++n) stored_keys_[n].assign(key_length_of(n), ' ');

  at(kRewindIndex);
  int16_t status = 0;
  resident().keyed_access.RewindIndex(status, index_in_use_);
  if (status != 0) raise_status(status);
}

UpdateProgram::Next UpdateProgram::key_prompt() {
  while (true) {
    at(kKeyPrompt);
    adding_ = false;
    changed_ = false;
    last_command_ = 1;  // the command prompt offers "Y" again
    std::string answer = blank_key_;
    // step() reads this: a first step back after a look-up counts as a turn and makes two moves.
    forward_ = true;
    if (show(screens_.texts[RecordScreens::kKeyPrompt], {answer}) > 1) return Next::kIndexChoice;

    Next next;
    // The whole width has to match, so a star followed by other characters is looked up as an
    // ordinary key.
    if (answer == star_key_) {
      next = add(AddKind::kAssumedValues, answer);
    } else if (answer == blank_key_) {
      at(kNextAfterBlankKey);
      current_key_ = answer;
      int16_t status = 0;
      resident().keyed_access.NextKey(status, index_in_use_, current_record_, current_key_);
      if (status == keyed_status::kNoMoreEntries) continue;
      if (status != 0) raise_status(status);
      next = show_records(true);
    } else {
      current_key_ = answer;
      next = find();
    }
    // Every result but kLeave brings the prompt back; only backing out of the prompt itself
    // returns kIndexChoice.
    if (next == Next::kLeave) return next;
  }
}

UpdateProgram::Next UpdateProgram::find() {
  // FindKey overwrites current_key_, so the typed key is kept here for a new record.
  const std::string typed = current_key_;
  while (true) {
    at(kFindKey);
    int16_t status = 0;
    resident().keyed_access.FindKey(status, index_in_use_, current_record_, current_key_);
    if (status <= 0) return show_records(true);

    at(kNotFoundPrompt);
    // -1 stands for yes. As this starts at 1, an answer left as it is adds nothing.
    int16_t add_it = 1;
    if (show(std::string("[M0040KL]Not found! Add (Y/N)?[H]<Y006301>"), {add_it}) > 1)
      return Next::kKeyPrompt;
    if (add_it == -1) return add(AddKind::kNewRecord, typed);
    if (status == keyed_status::kNoMoreEntries) return Next::kKeyPrompt;
    // FindKey handed back the next greater key: looking that up shows the record after the place where
    // the typed key would stand.
  }
}

// Going on in the same direction takes one move; turning round takes two, and the record and key
// of the second move are the ones kept.
void UpdateProgram::step(bool forward) {
  KeyedAccess& keys = resident().keyed_access;
  int16_t status = 0;  // not looked at: at either end the same record comes back
  if (forward) {
    at(kStepForward);
    keys.NextKey(status, index_in_use_, current_record_, current_key_);
    if (!forward_) {
      forward_ = true;
      keys.NextKey(status, index_in_use_, current_record_, current_key_);
    }
  } else {
    at(kStepBackward);
    keys.PreviousKey(status, index_in_use_, current_record_, current_key_);
    if (forward_) {
      forward_ = false;
      keys.PreviousKey(status, index_in_use_, current_record_, current_key_);
    }
  }
}

}  // namespace rd
