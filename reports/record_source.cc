/*
 * Turns a report's selection profile and sort items into a stream of record numbers, each with its
 * record already read into the data file's buffer. The caller prepares once, asks for the next
 * record until none comes, then finishes. With work files, selection happens before the sort and
 * each result line is checked against its record on delivery; with an index, selection happens as
 * the entries are read. Both ways share the profile, the data file and the flag that ends the
 * records.
 */
#include "reports/record_source.h"

#include <algorithm>
#include <utility>

#include "handover/list_limits.h"
#include "host/raised_error.h"
#include "index/keyed_access.h"
#include "storage/list_index_check.h"
#include "storage/list_names.h"

namespace rd {

namespace {

// Bytes of the sorted result read at once.
constexpr size_t kResultReadBlock = 65536;

const std::string kSortingText = "[M2001KL]Sorting ...<>";
const std::string kSortDiskFullText = "[M2001KHB]** Insufficient disk space to complete sort<>";

// The sort items that count: items of the list, in the order of the sort items.
template <typename Visit>
void for_each_sort_item(const HandoverBlock& block, Visit visit) {
  for (int s = 0; s < 3; ++s) {
    // An unusable sort item is skipped, not a stop: entries 2, 0, 1 still visit items 2 and 1 in
    // that order.
    const int item = block.profile[s];
    if (item < 1 || item > block.item_count || item > kMaxItems) continue;
    visit(item, std::min<int>(block.item_lengths[item], kMaxKeyLength));
  }
}

[[noreturn]] void raise_keyed_status(int16_t status, const std::string& operation) {
  throw RaisedError(status, "keyed access: " + operation + " status " + std::to_string(status));
}

}  // namespace

// Uses the same visitor as sort_key_text, so the length given to the sort and the reader agrees
// with the texts. Items of lengths 30 and 5 give 23 + 5 = 28.
int sort_key_text_length(const HandoverBlock& block) {
  int length = 0;
  for_each_sort_item(block, [&](int, int key_length) { length += std::max(key_length, 0); });
  return length;
}

std::string sort_key_text(const HandoverBlock& block, const DataRecord& record) {
  std::string text;
  for_each_sort_item(block, [&](int item, int key_length) {
    // The value is as wide as its item; a shorter one (never read so) is blank-padded.
    std::string part = record.values[item].substr(0, static_cast<size_t>(std::max(key_length, 0)));
    // The clamp to 0 matters because a negative length cast to size_t would become a huge one.
    part.resize(static_cast<size_t>(std::max(key_length, 0)), ' ');
    text += part;
  });
  return text;
}

// The block, resident and data file are held by reference and must outlive the source. The profile
// copies its criteria here, while the sort items are read from the block at each use. For both
// flags -1 means yes and any other value no.
RecordSource::RecordSource(const HandoverBlock& block, Resident& resident, DataFile& data,
                           InterruptCheck interrupt_check, int run_length)
    : block_(block),
      resident_(resident),
      data_(data),
      interrupt_check_(std::move(interrupt_check)),
      run_length_(run_length),
      profile_(block),
      by_work_files_(block.sort_by_work_files == -1),
      ascending_(block.ascending == -1) {}

RecordSource::~RecordSource() {
  // Reached without FinishRecordSource only when an error ends the run: nothing more may fail here.
  try {
    // The reader was built on the open result file, so it is released first.
    result_.reset();
    result_file_.reset();
    if (index_open_) {
      int16_t status = 0;
      resident_.keyed_access.CloseIndex(status, index_);
    }
  } catch (...) {
  }
}

void RecordSource::show(const std::string& text) {
  int16_t status = 0;
  const int16_t count = 0;
  resident_.screen.show_screen(TextRun(text), status, {}, count);
}

RecordSource::Preparation RecordSource::PrepareRecordSource() {
  if (by_work_files_) return prepare_work_files();
  prepare_index();
  return Preparation::kReady;
}

RecordSource::Preparation RecordSource::prepare_work_files() {
  show(kSortingText);
  text_length_ = sort_key_text_length(block_);
  // Declared outside the try so that the handler can release the sort before the work files are
  // deleted.
  std::unique_ptr<WorkFileSort> sort;
  try {
    sort = std::make_unique<WorkFileSort>(resident_.files, text_length_, ascending_, run_length_);
    data_.ScanRecords(kFirstDataRecord, data_.header().high_record, [&](int r, const DataRecord& record) {
      if (record.in_use() && profile_.MatchRecord(record)) sort->add(sort_key_text(block_, record), r);
    });
    result_name_ = sort->finish();
    result_file_ = resident_.files.open_bytes(result_name_, OpenMode::kRead);
  } catch (const RaisedError& error) {
    if (error.number() != error_number::kDiskFull) throw;
    show(kSortDiskFullText);
    sort.reset();
    std::string answer = block_.blank_answer;
    int16_t status = 0;
    const int16_t count = 1;
    resident_.screen.show_screen(TextRun(block_.continue_prompt), status, {answer}, count);
    delete_work_files(resident_.files);
    // A later request for a record then gives none, even though no reader was made.
    ended_ = true;
    return Preparation::kSortAbandoned;
  }
  result_ = std::make_unique<WorkFileReader>(*result_file_, result_name_, text_length_, 0,
                                             result_file_->size(), kResultReadBlock);
  return Preparation::kReady;
}

void RecordSource::prepare_index() {
  index_ = block_.report_index;
  if (index_ < 1 || index_ > kMaxIndexes) {
    raise_keyed_status(keyed_status::kBadArgument, "report index " + std::to_string(index_));
  }
  key_ = block_.report_key;
  const std::string name = list_file_name(block_.current_file, index_file_kind(index_));
  int16_t status = 0;
  resident_.keyed_access.OpenIndex(status, name, index_);
  if (status > 103) raise_keyed_status(status, "OpenIndex " + name);
  // Set only once the open has succeeded, and before the check below: if that check raises, the
  // destructor still closes the index.
  index_open_ = true;
  // An index of another key length, or holding other than the records in use, would give a wrong run.
  check_list_index(resident_.keyed_access, index_, block_.index_key_length(index_), block_.used_count, name);
  if (!ascending_) {
    resident_.keyed_access.SeekIndexEnd(status, index_);
  }
}

std::optional<int> RecordSource::NextReportRecord() {
  if (ended_) return std::nullopt;
  return by_work_files_ ? next_from_work_files() : next_from_index();
}

std::optional<int> RecordSource::next_from_work_files() {
  // Without a reader, as before preparation or after finishing, the records simply end.
  if (!result_ || !result_->next()) {
    ended_ = true;
    return std::nullopt;
  }
  const int record = result_->record();
  if (!interrupt_check_()) {
    ended_ = true;
    return std::nullopt;
  }
  auto damaged = [&](const std::string& why) {
    throw RaisedError(error_number::kWorkFileDamaged,
                      result_name_ + ": the line of record " + std::to_string(record) + " " + why);
  };
  // The range is tested before the read, so a damaged number never reaches the data file.
  if (record < kFirstDataRecord || record > data_.header().high_record)
    damaged("names no record of the list");
  const DataRecord& read = data_.ReadRecord(record);
  if (!read.in_use()) damaged("names a record not in use");
  std::string text = sort_key_text(block_, read);
  std::replace(text.begin(), text.end(), '"', kQuoteStandIn);
  if (text != result_->text()) damaged("holds a key text that is not the record's");
  return record;
}

std::optional<int> RecordSource::next_from_index() {
  KeyedAccess& keyed = resident_.keyed_access;
  while (true) {
    int16_t status = 0;
    int16_t record = 0;
    if (ascending_) {
      keyed.NextKey(status, index_, record, key_);
    } else {
      keyed.PreviousKey(status, index_, record, key_);
    }
    // Statuses above the end-of-entries code are errors, that code itself ends the records, and
    // lower ones go on with the entry.
    if (status > keyed_status::kNoMoreEntries)
      raise_keyed_status(status, ascending_ ? "NextKey" : "PreviousKey");
    if (status == keyed_status::kNoMoreEntries) {
      ended_ = true;
      return std::nullopt;
    }
    // Asked for entries that the profile then rejects too, so the user can cancel during a long
    // stretch without a match.
    if (!interrupt_check_()) {
      ended_ = true;
      return std::nullopt;
    }
    if (profile_.MatchRecord(data_.ReadRecord(record))) return record;
  }
}

void RecordSource::FinishRecordSource() {
  if (by_work_files_) {
    result_.reset();
    // After an abandoned sort no result file is open and the work files are already deleted, so
    // nothing is left to do.
    if (result_file_) {
      result_file_.reset();
      remove_work_file(resident_.files, result_name_);
    }
    return;
  }
  if (!index_open_) return;
  int16_t status = 0;
  // Cleared before the close, so that if a bad status raises, the destructor does not close the
  // index a second time.
  index_open_ = false;
  resident_.keyed_access.CloseIndex(status, index_);
  if (status != 0) raise_keyed_status(status, "CloseIndex");
}

}  // namespace rd
