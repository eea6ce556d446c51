#include "update/record_entry.h"

#include <algorithm>

#include "host/printer.h"
#include "index/keyed_access.h"
#include "screen/terminal_configuration.h"
#include "storage/list_change.h"
#include "storage/list_names.h"
#include "storage/record_deletion.h"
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
constexpr int32_t kSaveDiskFullTold = 3240;
constexpr int32_t kAddRoomCheck = 3300;
constexpr int32_t kAddReadAssumedValues = 3310;
constexpr int32_t kAddEdit = 3320;
constexpr int32_t kAddAccept = 3330;
constexpr int32_t kAddAllocate = 3340;
constexpr int32_t kAddWriteRecord = 3350;
constexpr int32_t kAddInsertKey = 3360;
constexpr int32_t kAddDiskFullTold = 3370;
constexpr int32_t kDeletePrompt = 3400;
constexpr int32_t kDeleteKeys = 3410;
constexpr int32_t kDeleteRelease = 3420;
constexpr int32_t kPrint = 3500;
constexpr int32_t kPrintNotReady = 3510;
constexpr int32_t kRecordDamaged = 3600;

constexpr int16_t kHighestAcceptedInsert = 102;
// The values of the record screen: the items and the copies count.
constexpr int16_t kRecordScreenValues = kMaxItems + 1;
// A new record needs one free record beside the header and the assumed values record.
constexpr int kFewestRecordsLeftForAdding = 3;
// Every printed record takes 22 lines: 7 before the items, then one per item slot.
constexpr int kPrintedLines = 22;
constexpr int kLinesBeforeItems = 7;

// The commands of the command prompt, and the answer it offers after each (by the last command).
constexpr std::string_view kCommands = "NDPYAFB";
constexpr std::string_view kDefaultAnswers = "YYYYYFB";
enum Command { kInvalid = 0, kEdit, kDelete, kPrintCommand, kAccept, kAdd, kForward, kBackward };

const std::string kAssumedValuesTitle = "** ASSUMED VALUES **";
const std::string kCommandPromptText =
    "[M2301KL]Accept (Y/N)?[M2416](D=Delete, A=Add, F=Forward, B=Backward, P=Print)[H]<C231501>";
const std::string kAcceptPromptText = "[M2301KL]Accept (Y/N)?[H]<y001501>";
const std::string kDeletePromptText = "[M2301KL]Delete (Y/N)?[H]<Y001501>";
const std::string kPrintingText = "[M2301KM2401L]Printing - press ESC to stop<>";
const std::string kPrinterNotReadyText = "[M2301KLB]Printer not ready - press RETURN<i000001>";
// Messages stand on the prompt row.
const std::string kMessageRow = "[M2301KLB]";
const std::string kRecordDamagedText =
    "[M2301KLB]Record damaged - run rdtool rebuild - press RETURN<i000001>";
const std::string kFileFullText =
    "[M0701KRLB]** [H]File is full [L]- To continue addition you can:[RRS09]- Delete unused records"
    "[RS09]- Create a larger file and copy this data into it<>";

std::string default_answer(int command) { return std::string(1, kDefaultAnswers[command - 1]); }

// The command counted as the last one given when a record is shown: after a step the prompt offers the
// same step again, otherwise Y.
int command_before(RecordEntry::Reached reached) {
  switch (reached) {
    case RecordEntry::Reached::kForward:
      return kForward;
    case RecordEntry::Reached::kBackward:
      return kBackward;
    case RecordEntry::Reached::kByKey:
      break;
  }
  return kAccept;
}

}  // namespace

void RecordEntry::prepare(const HandoverBlock& block) {
  for (int i = 1; i <= kMaxItems; ++i)
    values_[i].assign(i <= block.item_count ? block.item_lengths[i] : 0, ' ');
}

std::string RecordEntry::key_of(int n) const {
  const HandoverBlock& b = program_.block();
  const int item = b.index_item(n);
  if (item < 1 || item > kMaxItems) return std::string();
  return key_from(values_[item], key_length_of(b, n));
}

int16_t RecordEntry::record_screen_step(const std::string& key_shown, bool with_labels) {
  std::string key = key_shown;
  program_.show(screens_.key_display(), {key});
  std::vector<ScreenValue> values{values_[1], copies_};
  for (int i = 2; i <= kMaxItems; ++i) values.emplace_back(values_[i]);
  int16_t status = 0;
  const int16_t count = kRecordScreenValues;
  ScreenDriver& screen = program_.resident().screen;
  if (with_labels) {
    screen.show_screen(TextRun(std::span<const std::string>(screens_.texts), RecordScreens::kLabel0), status,
                       values, count);
  } else {
    screen.show_screen(TextRun(screens_.texts[RecordScreens::kFieldList]), status, values, count);
  }
  return status;
}

void RecordEntry::fill_record_buffer(DataFile& data) {
  DataRecord& record = data.record();
  record.copies = copies_;
  for (int i = 1; i <= program_.block().item_count; ++i) record.values[i] = values_[i];
}

RecordEntry::Next RecordEntry::show_record(DataFile& data, const KeyIndex& index, int16_t record,
                                           const std::string& key, Reached reached) {
  const HandoverBlock& b = program_.block();
  program_.at(kReadShownRecord);
  const DataRecord& read = data.ReadRecord(record);
  copies_ = read.copies;
  for (int i = 1; i <= b.item_count; ++i) values_[i] = read.values[i];
  screens_.set_closing_mark('!');
  for (int n = 1; n <= b.index_count; ++n) stored_keys_[n] = key_of(n);
  moved_key_.reset();
  // An index names the record, but its link says it is not in use: the indexes and the data file
  // disagree, and a change written now could be lost to the next rebuild. It is shown, never changed.
  const bool damaged = !read.in_use();

  // Every edit since the record was read, until it is saved.
  bool changed = false;
  program_.at(kShowRecord);
  int16_t status = record_screen_step(key, reached == Reached::kByKey);
  if (status > 1) return Next::kKeyPrompt;
  if (status == 1) changed = true;

  // Gives true when the record is damaged: the change is refused, told, and not written.
  auto refused = [&] {
    if (!damaged) return false;
    program_.at(kRecordDamaged);
    std::string answer = b.blank_answer;
    program_.show(kRecordDamagedText, {answer});
    return true;
  };
  // A change of a damaged record is refused: the key prompt follows.
  auto change_refused = [&] { return changed && refused(); };
  // False when the disk was full: the command prompt again, the record as edited and not saved.
  auto save_changes_if_any = [&] {
    if (!changed) return true;
    const std::string filed_under = stored_keys_[index.number];
    if (!save_changes(data, record)) {
      // The index was opened anew: F, B and a blank key find the record's entry again.
      moved_key_ = filed_under;
      return false;
    }
    if (stored_keys_[index.number] != filed_under) moved_key_ = stored_keys_[index.number];
    changed = false;
    return true;
  };
  std::string answer = default_answer(command_before(reached));
  while (true) {
    program_.at(kCommandPrompt);
    if (program_.show(kCommandPromptText, {answer}) > 1) return Next::kKeyPrompt;
    screens_.set_closing_mark('>');
    const size_t found = kCommands.find(answer);
    const int command = found == std::string_view::npos ? kInvalid : static_cast<int>(found) + 1;
    switch (command) {
      case kInvalid:
        program_.beep();
        answer = " ";
        break;
      case kEdit:
        program_.at(kEditRecord);
        status = record_screen_step(key, false);
        if (status > 1) return Next::kKeyPrompt;  // the edits are lost
        if (status == 1) changed = true;
        answer = default_answer(kEdit);
        break;
      case kDelete:
        if (refused() || delete_record(data, record)) return Next::kKeyPrompt;
        break;  // the answer stays "D"
      case kPrintCommand:
        // Not printed: the answer stays "P", so that RETURN prints again once the printer is mended.
        if (print_record(index, key)) answer = "Y";
        break;
      case kAccept:
        if (change_refused()) return Next::kKeyPrompt;
        if (!save_changes_if_any()) break;
        return Next::kKeyPrompt;
      case kAdd:
        if (change_refused()) return Next::kKeyPrompt;
        if (!save_changes_if_any()) break;
        // The new record repeats the key-item value in full, not cut to the key length.
        return add_record(data, index, values_[index.item]);
      case kForward:
        if (change_refused()) return Next::kKeyPrompt;
        if (!save_changes_if_any()) break;
        return Next::kForward;
      case kBackward:
        if (change_refused()) return Next::kKeyPrompt;
        if (!save_changes_if_any()) break;
        return Next::kBackward;
    }
  }
}

bool RecordEntry::save_changes(DataFile& data, int16_t record) {
  const HandoverBlock& b = program_.block();
  KeyedAccess& keys = program_.resident().keyed_access;
  const auto filed_keys = stored_keys_;
  const bool saved = change_unless_disk_full(program_.resident().files, b.current_file, [&] {
    for (int16_t n = 1; n <= b.index_count; ++n) {
      const std::string key = key_of(n);
      if (key == stored_keys_[n]) continue;
      program_.at(kSaveDeleteKey);
      int16_t status = 0;
      int16_t filed_record = record;
      keys.DeleteKey(status, n, filed_record, stored_keys_[n]);
      if (status != 0) raise_keyed_status(status);
      stored_keys_[n] = key;
      program_.at(kSaveInsertKey);
      keys.InsertKey(status, n, record, stored_keys_[n]);
      if (status > kHighestAcceptedInsert) raise_keyed_status(status);
    }
    program_.at(kSaveWriteRecord);
    fill_record_buffer(data);
    data.WriteRecord(record);
  });
  if (saved) return true;
  stored_keys_ = filed_keys;
  after_disk_full(data, record, kSaveDiskFullTold);
  return false;
}

void RecordEntry::after_disk_full(DataFile& data, int16_t record, int32_t location) {
  program_.reopen_files(data);
  // The record buffer's link as the disk has it, for the next try to write back.
  if (record != 0) data.ReadRecord(record);
  program_.at(location);
  program_.tell_disk_full(kMessageRow);
}

RecordEntry::Next RecordEntry::add_record(DataFile& data, const KeyIndex& index, std::string key) {
  return add(data, &index, key);
}

RecordEntry::Next RecordEntry::edit_assumed_values(DataFile& data) {
  return add(data, nullptr, kAssumedValuesTitle);
}

RecordEntry::Next RecordEntry::add(DataFile& data, const KeyIndex* index, const std::string& key) {
  HandoverBlock& b = program_.block();
  const bool adding = index != nullptr;
  if (adding) {
    program_.at(kAddRoomCheck);
    if (b.capacity - b.used_count < kFewestRecordsLeftForAdding) {
      program_.show(kFileFullText);
      return program_.pause() > 1 ? Next::kLeave : Next::kKeyPrompt;
    }
  }

  program_.at(kAddReadAssumedValues);
  const DataRecord& assumed = data.ReadRecord(kAssumedValuesRecord);
  copies_ = assumed.copies;
  for (int i = 1; i <= b.item_count; ++i) values_[i] = assumed.values[i];
  screens_.set_closing_mark('>');
  // The key displayed above the record: the typed key cut to the key length, or the assumed-values title.
  std::string key_shown = key;
  if (adding) {
    values_[index->item] = key_from(key, b.item_lengths[index->item]);
    key_shown = key_from(key, index->key_length);
  }

  bool with_labels = true;
  bool edit = true;  // false after a full disk: the acceptance is asked again at once
  while (true) {
    if (edit) {
      program_.at(kAddEdit);
      if (record_screen_step(key_shown, with_labels) > 1) break;  // nothing is written, nothing allocated
      with_labels = false;
    }
    edit = true;
    program_.at(kAddAccept);
    int16_t accepted = 1;
    if (program_.show(kAcceptPromptText, {accepted}) > 1) break;
    if (accepted != -1) continue;

    fill_record_buffer(data);
    const auto filed_keys = stored_keys_;
    const bool saved = change_unless_disk_full(program_.resident().files, b.current_file, [&] {
      if (!adding) {
        program_.at(kAddWriteRecord);
        data.WriteRecord(kAssumedValuesRecord);
        return;
      }
      program_.at(kAddAllocate);
      const int16_t record = static_cast<int16_t>(data.AllocateRecord());
      put_data_header(data.header(), b);
      // The record is on disk before any index points at it, so that an interrupted addition never
      // leaves an index entry to a record that is not in use.
      program_.at(kAddWriteRecord);
      data.WriteRecord(record);
      for (int16_t n = 1; n <= b.index_count; ++n) {
        stored_keys_[n] = key_of(n);
        program_.at(kAddInsertKey);
        int16_t status = 0;
        program_.resident().keyed_access.InsertKey(status, n, record, stored_keys_[n]);
        if (status > kHighestAcceptedInsert) raise_keyed_status(status);
      }
    });
    if (saved) break;
    // Nothing was allocated after all: the header and the indexes as they were, the new record on the
    // screen as typed.
    stored_keys_ = filed_keys;
    after_disk_full(data, adding ? 0 : kAssumedValuesRecord, kAddDiskFullTold);
    edit = false;
  }
  return Next::kKeyPrompt;
}

bool RecordEntry::delete_record(DataFile& data, int16_t record) {
  HandoverBlock& b = program_.block();
  program_.at(kDeletePrompt);
  int16_t confirmed = 0;
  if (program_.show(kDeletePromptText, {confirmed}) > 1 || confirmed != -1) return false;
  ListChange change(program_.resident().files, b.current_file);
  // The record leaves the indexes under the keys it was filed with, whatever the screen shows now.
  delete_data_record(program_.resident().keyed_access, b.index_count, stored_keys_, data, record,
                     [this](DeletionStep step) {
                       program_.at(step == DeletionStep::kDeleteKey ? kDeleteKeys : kDeleteRelease);
                     });
  change.commit();
  put_data_header(data.header(), b);
  return true;
}

bool RecordEntry::print_record(const KeyIndex& index, const std::string& key) {
  const HandoverBlock& b = program_.block();
  program_.at(kPrint);
  Printer* printer = program_.resident().printer;
  PrintOutcome outcome = PrintOutcome::kNotReady;
  if (printer != nullptr) {
    program_.show(kPrintingText);
    ScreenDriver& screen = program_.resident().screen;
    // Keys other than ESC typed while the job is handed over are not kept.
    printer->begin([&screen] {
      int16_t key_number = 0;
      screen.poll_key(key_number);
      return key_number == TerminalConfiguration::kEscape;
    });
    printer->move_to_column(static_cast<int>(b.item_names[0].size()) / 2 + 4);
    printer->line("ROSTER DESK");
    printer->line(screens_.printed_heading());
    printer->empty_lines(2);
    printer->line(b.item_names[index.item] + ": " + key);
    printer->empty_lines(2);
    const int items = std::clamp<int>(b.item_count, 0, kMaxItems);
    for (int i = 1; i <= items; ++i) printer->line(screens_.printed_label(i) + " " + values_[i]);
    printer->empty_lines(kPrintedLines - kLinesBeforeItems - items);
    outcome = printer->end();
  }
  if (outcome == PrintOutcome::kPrinted) return true;
  // A stopped job is told like one the printer refused: either way nothing was printed.
  program_.at(kPrintNotReady);
  std::string answer = b.blank_answer;
  program_.show(kPrinterNotReadyText, {answer});
  return false;
}

}  // namespace rd
