// Update File: the record screen, the command prompt after every record shown, and the commands that
// change the list (accept with changes, edit, add, delete) or print a record.

#include <algorithm>
#include <utility>

#include "host/printer.h"
#include "host/raised_error.h"
#include "index/keyed_access.h"
#include "update/update_program.h"

namespace rd {

namespace {

// Location numbers of the record commands.
constexpr int32_t kReadShownRecord = 3000;
constexpr int32_t kShowRecord = 3010;
constexpr int32_t kCommandPrompt = 3100;
constexpr int32_t kEditRecord = 3110;
constexpr int32_t kSaveDeleteKey = 3210;
constexpr int32_t kSaveInsertKey = 3220;
constexpr int32_t kSaveWriteRecord = 3230;
constexpr int32_t kAddRoomCheck = 3300;
constexpr int32_t kAddReadAssumedValues = 3310;
constexpr int32_t kAddEdit = 3320;
constexpr int32_t kAddAccept = 3330;
constexpr int32_t kAddAllocate = 3340;
constexpr int32_t kAddWriteRecord = 3350;
constexpr int32_t kAddInsertKey = 3360;
constexpr int32_t kDeletePrompt = 3400;
constexpr int32_t kDeleteKeys = 3410;
constexpr int32_t kDeleteRelease = 3420;
constexpr int32_t kPrint = 3500;

constexpr int16_t kHighestAcceptedInsert = 102;
constexpr int16_t kRecordScreenValues = 15;

// The commands of the command prompt, and the answer it offers after each (by the last command).
constexpr std::string_view kCommands = "NDPYAFB";
constexpr std::string_view kDefaultAnswers = "YYYYYFB";
enum Command { kInvalid = 0, kEdit, kDelete, kPrintCommand, kAccept, kAdd, kForward, kBackward };

const std::string kCommandPromptText =
    "[M2301KL]Accept (Y/N)?[M2416](D=Delete, A=Add, F=Forward, B=Backward, P=Print)[H]<C231501>";
const std::string kAcceptPromptText = "[M2301KL]Accept (Y/N)?[H]<y001501>";
const std::string kDeletePromptText = "[M2301KL]Delete (Y/N)?[H]<Y001501>";
const std::string kFileFullText =
    "[M0701KRLB]** [H]File is full [L]- To continue addition you can:[RRS09]- Delete unused records[RS09]- "
    "Create a larger file and copy this data into it<>";

}  // namespace

int16_t UpdateProgram::record_screen_step(bool with_labels) {
  show(screens_.key_display(), {current_key_});
  std::vector<ScreenValue> values{values_[1], copies_};
  for (int i = 2; i <= 14; ++i) values.emplace_back(values_[i]);
  int16_t status = 0;
  const int16_t count = kRecordScreenValues;
  if (with_labels) {
    resident().screen.show_screen(
        TextRun(std::span<const std::string>(screens_.texts), RecordScreens::kLabel0), status, values, count);
  } else {
    resident().screen.show_screen(TextRun(screens_.texts[RecordScreens::kFieldList]), status, values, count);
  }
  if (status == 1) changed_ = true;
  return status;
}

void UpdateProgram::fill_record_buffer() {
  DataRecord& record = data_file_->record();
  record.copies = copies_;
  for (int i = 1; i <= block().item_count; ++i) record.values[i] = values_[i];
}

UpdateProgram::Next UpdateProgram::show_records(bool with_labels) {
  const HandoverBlock& b = block();
  while (true) {
    at(kReadShownRecord);
    const DataRecord& record = data_file_->ReadRecord(current_record_);
    copies_ = record.copies;
    for (int i = 1; i <= b.item_count; ++i) values_[i] = record.values[i];
    screens_.set_closing_mark('!');
    for (int n = 1; n <= b.index_count; ++n) stored_keys_[n] = key_of(n);

    at(kShowRecord);
    if (record_screen_step(with_labels) > 1) return Next::kKeyPrompt;
    with_labels = false;

    std::string answer(1, kDefaultAnswers[last_command_ - 1]);
    bool stepped = false;
    while (!stepped) {
      at(kCommandPrompt);
      if (show(kCommandPromptText, {answer}) > 1) return Next::kKeyPrompt;
      screens_.set_closing_mark('>');
      const size_t found = kCommands.find(answer);
      last_command_ = found == std::string_view::npos ? kInvalid : static_cast<int>(found) + 1;
      switch (last_command_) {
        case kInvalid:
          beep();
          answer = " ";
          break;
        case kEdit:
          at(kEditRecord);
          if (record_screen_step(false) > 1) return Next::kKeyPrompt;  // the edits are lost
          answer = std::string(1, kDefaultAnswers[kEdit - 1]);
          break;
        case kDelete:
          if (delete_record()) return Next::kKeyPrompt;
          break;  // the answer stays "D"
        case kPrintCommand:
          print_record();
          answer = "Y";
          break;
        case kAccept:
          save_changes();
          return Next::kKeyPrompt;
        case kAdd:
          save_changes();
          // The new record repeats the key-item value in full, not cut to the key length.
          return add(AddKind::kNewRecord, values_[key_item_]);
        case kForward:
        case kBackward:
          save_changes();
          step(last_command_ == kForward);
          stepped = true;
          break;
      }
    }
  }
}

void UpdateProgram::save_changes() {
  if (!changed_) return;
  const HandoverBlock& b = block();
  KeyedAccess& keys = resident().keyed_access;
  for (int16_t n = 1; n <= b.index_count; ++n) {
    const std::string key = key_of(n);
    if (key == stored_keys_[n]) continue;
    at(kSaveDeleteKey);
    int16_t status = 0;
    int16_t record = current_record_;
    keys.DeleteKey(status, n, record, stored_keys_[n]);
    if (status != 0) raise_status(status);
    stored_keys_[n] = key;
    at(kSaveInsertKey);
    keys.InsertKey(status, n, current_record_, stored_keys_[n]);
    if (status > kHighestAcceptedInsert) raise_status(status);
  }
  at(kSaveWriteRecord);
  fill_record_buffer();
  data_file_->WriteRecord(current_record_);
  changed_ = false;
}

UpdateProgram::Next UpdateProgram::add(AddKind kind, std::string key) {
  HandoverBlock& b = block();
  adding_ = kind == AddKind::kNewRecord;
  if (adding_) {
    at(kAddRoomCheck);
    if (b.capacity - b.used_count < 3) {
      show(kFileFullText);
      return pause() > 1 ? Next::kLeave : Next::kKeyPrompt;
    }
  }

  at(kAddReadAssumedValues);
  const DataRecord& assumed = data_file_->ReadRecord(kAssumedValuesRecord);
  copies_ = assumed.copies;
  for (int i = 1; i <= b.item_count; ++i) values_[i] = assumed.values[i];
  screens_.set_closing_mark('>');
  if (adding_) {
    std::string& value = values_[key_item_];
    value = key.substr(0, std::min(key.size(), value.size()));
    value.resize(b.item_lengths[key_item_], ' ');
    current_key_ = key.substr(0, std::min<size_t>(key.size(), key_length_));
    current_key_.resize(key_length_, ' ');
  } else {
    std::swap(current_key_, assumed_values_title_);
    current_record_ = kAssumedValuesRecord;
  }

  bool with_labels = true;
  while (true) {
    at(kAddEdit);
    if (record_screen_step(with_labels) > 1) break;  // nothing is written, nothing allocated
    with_labels = false;
    at(kAddAccept);
    int16_t accepted = 1;
    if (show(kAcceptPromptText, {accepted}) > 1) break;
    if (accepted != -1) continue;

    fill_record_buffer();
    if (!adding_) {
      at(kAddWriteRecord);
      data_file_->WriteRecord(kAssumedValuesRecord);
      break;
    }
    at(kAddAllocate);
    current_record_ = static_cast<int16_t>(data_file_->AllocateRecord());
    // The record is on disk before any index points at it, so that an interrupted addition never
    // leaves an index entry to a record that is not in use.
    at(kAddWriteRecord);
    data_file_->WriteRecord(current_record_);
    for (int16_t n = 1; n <= b.index_count; ++n) {
      stored_keys_[n] = key_of(n);
      at(kAddInsertKey);
      int16_t status = 0;
      resident().keyed_access.InsertKey(status, n, current_record_, stored_keys_[n]);
      if (status > kHighestAcceptedInsert) raise_status(status);
    }
    break;
  }
  if (!adding_) std::swap(current_key_, assumed_values_title_);
  return Next::kKeyPrompt;
}

bool UpdateProgram::delete_record() {
  const HandoverBlock& b = block();
  at(kDeletePrompt);
  int16_t confirmed = 0;
  if (show(kDeletePromptText, {confirmed}) > 1 || confirmed != -1) return false;
  // The record leaves the indexes under the keys it was filed with, whatever the screen shows now.
  for (int16_t n = 1; n <= b.index_count; ++n) {
    at(kDeleteKeys);
    int16_t status = 0;
    int16_t record = current_record_;
    resident().keyed_access.DeleteKey(status, n, record, stored_keys_[n]);
    if (status != 0) raise_status(status);
  }
  at(kDeleteRelease);
  data_file_->ReleaseRecord(current_record_);
  return true;
}

void UpdateProgram::print_record() {
  const HandoverBlock& b = block();
  at(kPrint);
  Printer* printer = resident().printer;
  if (printer == nullptr) throw RaisedError(error_number::kPrinterUnavailable, "no printer");
  printer->begin();
  printer->move_to_column(static_cast<int>(b.item_names[0].size()) / 2 + 4);
  printer->line("ROSTER DESK");
  printer->line(screens_.printed_heading());
  printer->empty_lines(2);
  printer->line(b.item_names[key_item_] + ": " + current_key_);
  printer->empty_lines(2);
  const int items = std::clamp<int>(b.item_count, 0, 14);
  for (int i = 1; i <= items; ++i) printer->line(screens_.printed_label(i) + " " + values_[i]);
  printer->empty_lines(15 - items);  // every printed record takes 22 lines
  printer->end();
}

}  // namespace rd
