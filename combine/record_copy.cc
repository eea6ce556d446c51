#include "combine/record_copy.h"

#include <algorithm>
#include <array>
#include <string>

#include "combine/combine_program.h"
#include "combine/working_memory.h"
#include "host/raised_error.h"
#include "storage/list_change.h"
#include "storage/list_index_check.h"
#include "storage/list_names.h"

namespace rd {

namespace {

// Location numbers of the copy. An index's own step adds its number (1 to 3).
constexpr int32_t kIndexOpened = 7300;
constexpr int32_t kAssumedValuesRead = 7310;
constexpr int32_t kSourceRead = 7320;
constexpr int32_t kRecordAllocated = 7330;
constexpr int32_t kRecordWritten = 7340;
constexpr int32_t kReusedRecordKeyed = 7350;
constexpr int32_t kIndexMarked = 7400;
constexpr int32_t kBatchHeaderWritten = 7410;
constexpr int32_t kAddFileClosed = 7420;
constexpr int32_t kAppendedRecordRead = 7500;
constexpr int32_t kAppendedKeyInserted = 7510;
constexpr int32_t kIndexClosed = 7520;
constexpr int32_t kCopyCommitted = 7530;

constexpr int16_t kHighestAcceptedOpen = 103;
constexpr int16_t kHighestAcceptedInsert = 102;

const std::string kCopying = "[M0401KRL]    Copying ...<>";
const std::string kIndexingBy = "[M0501ZL]Indexing by ...<>";
// The item being copied, or the key item of the index being built, right after "Copying " or
// "Indexing by ".
const std::string kCurrentItem = "[M0512ZH]<a051300!";

[[noreturn]] void raise_status(int16_t status, const std::string& what) { throw RaisedError(status, what); }

// Cuts or blank-pads to exactly `length`: at 12, "York" gains eight blanks, while at 15 a surname
// of 30 characters loses its second half.
std::string fitted(const std::string& value, int length) {
  std::string out = value.substr(0, std::min<size_t>(value.size(), static_cast<size_t>(length)));
  out.resize(static_cast<size_t>(length), ' ');
  return out;
}

// Whether `value` loses characters other than trailing blanks when it is fitted to `length`.
bool cut_short(const std::string& value, int length) {
  const size_t end = value.find_last_not_of(' ');
  return end != std::string::npos && end >= static_cast<size_t>(length);
}

}  // namespace

int RecordCopy::run(CombineList& add, CombineList& to, const ItemMap& item_map) {
  add_ = &add;
  to_ = &to;
  item_map_ = item_map;
  source_ = kAssumedValuesRecord;
  records_lost_ = 0;
  values_cut_ = 0;
  marked_ = false;
  open_indexes_.clear();
  KeyedAccess& keys = program_.resident().keyed_access;
  const FileDefinition& definition = to.definition;
  index_count_ = definition.index_count();

  // The whole copy is one change of the To File under its journal, as an import is: a copy cut short
  // anywhere (an error, a full disk, a killed process, the power) leaves the To File as it was before it.
  ListChange change(program_.resident().files, to.name);
  // Destroyed first on the way out of a failure: the indexes still open are closed before the change is
  // rolled back, so that nothing the keyed-access module holds of them outlives the old bytes.
  struct CloseOnFailure {
    RecordCopy& copy;
    ~CloseOnFailure() {
      for (const int16_t j : copy.open_indexes_) {
        int16_t ignored = 0;
        copy.program_.resident().keyed_access.CloseIndex(ignored, j);
      }
      copy.open_indexes_.clear();
    }
  } close_on_failure{*this};

  for (int16_t j = 1; j <= index_count_; ++j) {
    program_.at(kIndexOpened + j);
    const int item = definition.index_item(j);
    if (item < 1 || item > to.item_count()) {
      throw RaisedError(error_number::kDamagedFile,
                        to.name + ": index " + std::to_string(j) + " names item " + std::to_string(item));
    }
    int16_t status = 0;
    const std::string index_file = list_file_name(to.name, index_file_kind(j));
    keys.OpenIndex(status, index_file, j);
    if (status > kHighestAcceptedOpen) raise_status(status, "opening index " + std::to_string(j));
    open_indexes_.push_back(j);
    check_list_index(keys, j, definition.key_length(j), to.data->header().used_count, index_file);
  }

  program_.at(kAssumedValuesRead);
  DataFile& out = *to.data;
  assumed_ = out.ReadRecord(kAssumedValuesRecord);
  program_.show(kCopying);

  // Freed records of the To File first, each keyed at once. Phase 1 ends the copy by itself when the
  // Add File runs out first.
  DataFile& in = *add.data;
  bool add_file_exhausted = false;
  while (out.header().free_head != 0) {
    if (!next_source_record(in)) {
      add_file_exhausted = true;
      break;
    }
    mark_indexes();
    const int record = write_record(in.record(), HeaderWrite::kNow);
    for (int16_t j = 1; j <= index_count_; ++j) {
      program_.at(kReusedRecordKeyed + j);
      int16_t status = 0;
      const int16_t number = static_cast<int16_t>(record);
      keys.InsertKey(status, j, number,
                     fitted(out.record().values[definition.index_item(j)], definition.key_length(j)));
      if (status > kHighestAcceptedInsert) raise_status(status, "keying record " + std::to_string(record));
    }
  }

  if (add_file_exhausted) {
    for (int16_t j = 1; j <= index_count_; ++j) close_index(j);
    add.data.reset();
  } else {
    append_and_index(add, to);
  }
  program_.at(kCopyCommitted);
  change.commit();
  return records_lost_;
}

void RecordCopy::append_and_index(CombineList& add, CombineList& to) {
  DataFile& out = *to.data;
  DataFile& in = *add.data;
  // The rest appended in batches, read before any of them is written, one header write per batch.
  const int first_new = out.header().high_record;
  const int extra = record_batch_extra(working_memory_, to.definition.record_length(),
                                       add.definition.record_length(), in.header().high_record - source_);
  std::vector<DataRecord> batch;
  batch.reserve(static_cast<size_t>(extra) + 1);
  while (true) {
    batch.clear();
    while (batch.size() < static_cast<size_t>(extra) + 1 && next_source_record(in))
      batch.push_back(in.record());
    if (batch.empty()) break;
    mark_indexes();
    for (const DataRecord& source : batch) write_record(source, HeaderWrite::kLater);
    program_.at(kBatchHeaderWritten);
    out.WriteDataHeader();
  }
  program_.at(kAddFileClosed);
  add.data.reset();
  std::vector<DataRecord>().swap(batch);

  program_.show(kIndexingBy);
  for (int16_t x = 1; x <= index_count_; ++x) {
    index_appended(x, first_new);
    close_index(x);
  }
}

bool RecordCopy::next_source_record(DataFile& add) {
  while (source_ < add.header().high_record) {
    // Moved on before the read, so a record that fails is passed over and not tried again.
    ++source_;
    program_.at(kSourceRead);
    try {
      if (add.ReadRecord(source_).in_use()) return true;
    } catch (const RaisedError& error) {
      // Only a device error counts as a lost record; others leave through run.
      if (error.number() != error_number::kDeviceIo) throw;
      ++records_lost_;
    }
  }
  return false;
}

int RecordCopy::write_record(const DataRecord& source, HeaderWrite header) {
  DataFile& out = *to_->data;
  program_.at(kRecordAllocated);
  const int record = out.AllocateRecord(header);
  DataRecord& built = out.record();
  built.copies = source.copies;
  const int to_items = to_->item_count();
  for (int i = 1; i <= to_items; ++i) built.values[i] = assumed_.values[i];
  std::string shown = add_->item_count() >= 1 ? source.values[1] : std::string();
  // Drawn at most every few hundredths of a second: drawing the terminal for every record would take
  // longer than the copy.
  const int16_t one_value = 1;
  program_.resident().screen.show_progress(TextRun(kCurrentItem), {shown}, one_value);
  // In item order, so that of several Add File items on one To File item the highest-numbered wins.
  std::array<bool, kMaxItems + 1> cut{};
  for (int k = 1; k <= add_->item_count(); ++k) {
    const int target = item_map_[k];
    if (target < 1 || target > to_items) continue;
    const int length = to_->definition.item_lengths[target];
    built.values[target] = fitted(source.values[k], length);
    cut[target] = cut_short(source.values[k], length);
  }
  values_cut_ += static_cast<int>(std::count(cut.begin(), cut.end(), true));
  program_.at(kRecordWritten);
  out.WriteRecord(record);
  return record;
}

void RecordCopy::mark_indexes() {
  // Both copying phases call this before writing, but only the first call marks.
  if (marked_) return;
  KeyedAccess& keys = program_.resident().keyed_access;
  for (int16_t j = 1; j <= index_count_; ++j) {
    program_.at(kIndexMarked + j);
    int16_t status = 0;
    keys.begin_long_change(status, j);
    if (status != 0) raise_status(status, "marking index " + std::to_string(j));
  }
  // Set only once every index has taken its mark, since close_index relies on it for all of them.
  marked_ = true;
}

void RecordCopy::close_index(int16_t index) {
  KeyedAccess& keys = program_.resident().keyed_access;
  program_.at(kIndexClosed + index);
  int16_t status = 0;
  if (marked_) {
    keys.end_long_change(status, index);
    if (status != 0) raise_status(status, "ending the change of index " + std::to_string(index));
  }
  keys.CloseIndex(status, index);
  std::erase(open_indexes_, index);
}

void RecordCopy::index_appended(int16_t index, int first_new) {
  KeyedAccess& keys = program_.resident().keyed_access;
  const FileDefinition& definition = to_->definition;
  DataFile& out = *to_->data;
  const int item = definition.index_item(index);
  const int key_length = definition.key_length(index);
  std::string name = definition.trimmed_name(item);
  program_.show(kCurrentItem, {name});

  const int high = out.header().high_record;
  std::vector<KeyedRecord> batch;
  for (int next = first_new + 1; next <= high;) {
    const int size = key_batch_size(working_memory_, definition.record_length(), key_length, high - next + 1);
    batch.clear();
    for (int i = 0; i < size; ++i, ++next) {
      program_.at(kAppendedRecordRead + index);
      batch.push_back({fitted(out.ReadRecord(next).values[item], key_length), static_cast<int16_t>(next)});
    }
    shell_sort(batch);
    // The index takes the batch in one change, in its own order: equal keys by record number, which the
    // Shell sort leaves in any order.
    std::vector<IndexEntry> entries;
    entries.reserve(batch.size());
    for (KeyedRecord& keyed : batch) entries.push_back({std::move(keyed.key), keyed.record});
    for (size_t run = 0; run < entries.size();) {
      size_t end = run + 1;
      while (end < entries.size() && entries[end].key == entries[run].key) ++end;
      std::sort(entries.begin() + static_cast<ptrdiff_t>(run), entries.begin() + static_cast<ptrdiff_t>(end));
      run = end;
    }
    program_.at(kAppendedKeyInserted + index);
    int16_t status = 0;
    keys.InsertSortedKeys(status, index, entries);
    if (status > kHighestAcceptedInsert) raise_status(status, "keying the records appended");
    if (status == 0) continue;
    // An index that names one of them already (an entry left for a released record) refuses the batch
    // whole: they go in one by one, the entry that is there kept as it is.
    for (const IndexEntry& entry : entries) {
      keys.InsertKey(status, index, entry.record, entry.key);
      if (status > kHighestAcceptedInsert)
        raise_status(status, "keying record " + std::to_string(entry.record));
    }
  }
}

}  // namespace rd
