#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "frame/resident.h"
#include "handover/handover_block.h"
#include "reports/record_selection.h"
#include "reports/work_file_format.h"
#include "reports/work_file_sort.h"
#include "storage/data_file.h"

namespace rd {

/// The length of the key text of the report's sort items (`profile` entries 0 to 2): for each sort item
/// of the list, min(its length, 23); a sort item of 0, or one that is not an item of the list, adds
/// nothing. The sort key is this text and the record number's two bytes.
int sort_key_text_length(const HandoverBlock& block);
/// The key text of a record: the first min(length, 23) characters of each sort item's value, in the
/// order of the sort items.
std::string sort_key_text(const HandoverBlock& block, const DataRecord& record);

/// The record source of a report run: delivers, one at a time, the records of the list that pass the
/// selection profile, in report order. It works in one of two ways, as the report hand-over says:
/// - index order (`sort_by_work_files` 0): index `report_index` is read forward with NextKey
///   (ascending) or from its end backward with PreviousKey, and each record it names is tested against
///   the profile as it comes;
/// - work files (`sort_by_work_files` -1): before any output, every record in use that passes the profile
///   gives its sort key to the work-file sort (WorkFileSort), the data file read a block of records at a
///   time (DataFile::ScanRecords), and the result is read line by line.
///
/// The data file stays the run's; the source reads each record it delivers into its record buffer.
class RecordSource {
 public:
  /// The run's interrupt check, called once a record number is known and before the record is read:
  /// false when the user cancels the run, which ends the records.
  using InterruptCheck = std::function<bool()>;

  /// How PrepareRecordSource ended.
  enum class Preparation {
    kReady,
    kSortAbandoned,  // the disk was full while the work files were written: there are no records
  };

  /// `run_length` is the keys a run of the work-file sort holds (run_length_for gives it for an amount of
  /// working memory).
  RecordSource(const HandoverBlock& block, Resident& resident, DataFile& data, InterruptCheck interrupt_check,
               int run_length = kRunLength);
  ~RecordSource();
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;

  /// PrepareRecordSource. Work files: shows "Sorting ...", sorts, and opens the result for reading. A full
  /// disk (61) while the work files are created or written shows "** Insufficient disk space to complete
  /// sort", closes them, asks `continue_prompt` (either answer goes on), deletes both and gives
  /// kSortAbandoned. Index order: opens the index (an OpenIndex status above 103 is raised) and, when
  /// descending, puts the position after its last entry. Other failures are raised.
  Preparation PrepareRecordSource();

  /// NextReportRecord: the number of the next record in report order, read into the data file's record
  /// buffer; none when there are no more, or when the interrupt check says the user cancelled (then
  /// none from here on). Index order: a NextKey or PreviousKey status above 101 is raised; a record that
  /// fails the profile is passed over. Work files: a result line that is damaged, names no record in use,
  /// or names a record whose key is not the line's key text raises 147: the source never delivers a
  /// record that the line did not name.
  std::optional<int> NextReportRecord();

  /// FinishRecordSource: work files: deletes the result file (a failure to delete it is ignored). Index
  /// order: CloseIndex, a status other than 0 raised.
  void FinishRecordSource();

 private:
  Preparation prepare_work_files();
  void prepare_index();
  std::optional<int> next_from_work_files();
  std::optional<int> next_from_index();
  void show(const std::string& text);

  const HandoverBlock& block_;
  Resident& resident_;
  DataFile& data_;
  InterruptCheck interrupt_check_;
  int run_length_;
  SelectionProfile profile_;
  bool by_work_files_;
  bool ascending_;
  bool ended_ = false;  // no more records: the end was reached or the user cancelled

  // Work files.
  int text_length_ = 0;
  std::string result_name_;
  std::unique_ptr<ByteFile> result_file_;
  std::unique_ptr<WorkFileReader> result_;

  // Index order.
  int16_t index_ = 0;
  std::string key_;
  bool index_open_ = false;
};

}  // namespace rd
