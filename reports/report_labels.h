#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "handover/handover_block.h"
#include "labels/label_layout.h"
#include "labels/print_format.h"
#include "reports/record_source.h"
#include "storage/data_file.h"

namespace rd {

/// `value` with its two halves exchanged at its first comma, for the reverse item of a report: the text
/// after the comma (cut before its first run of twelve blanks), one blank, the text before the comma,
/// leading blanks removed, then blank-padded to (or cut at) `length`. "SMITH, JOHN" becomes
/// "JOHN SMITH". A value without a comma is given back as it is.
std::string reverse_at_comma(std::string_view value, size_t length);

/// The labels of a report run, label position by label position as LabelLayout asks for them: every
/// record the record source delivers, as many times as its copies ask (the record's own `copies` times
/// `report_copies`, at least 1), the reverse item exchanged at its comma.
///
/// It keeps the run's "more" flag: true until the record source has no more records or the user
/// cancels (cancel()). Before each label position it runs the interrupt check; a row whose first
/// position finds no record is not printed, and one in which the records run out is completed with
/// empty labels, each position still checked. It holds one record's values at a time.
class ReportLabels : public LabelSource {
 public:
  /// The run's interrupt check: takes a key the user pressed and, for ESC, may cancel the run.
  using InterruptCheck = std::function<void()>;

  /// Labels for the report in `block` (its `reverse_item`, `report_copies` and items), printed by
  /// `format`, from the records `source` reads into `data`'s record buffer.
  ReportLabels(const HandoverBlock& block, const PrintFormat& format, RecordSource& source, DataFile& data,
               InterruptCheck interrupt_check);

  std::optional<LabelValues> next_label() override;
  bool more() const override { return more_; }

  /// The user cancelled: no record is fetched from here on; the row in hand is still completed.
  void cancel() { more_ = false; }

  /// Records fetched so far.
  int records_matched() const { return records_matched_; }
  /// Labels of records given so far (the empty labels that complete the last row not counted): the
  /// copies laid out, whether or not they have reached the device yet.
  int labels_given() const { return labels_given_; }

 private:
  /// Fetches the next record into the values; false when there is none (the values are then blank).
  bool fetch();

  RecordSource& source_;
  DataFile& data_;
  InterruptCheck interrupt_check_;
  int across_;
  int item_count_;
  int reverse_item_;
  int report_copies_;
  std::array<int16_t, kMaxItems + 1> item_lengths_{};

  LabelValues values_;
  int labels_left_ = 0;
  int position_ = 0;  // the label position of the last label given, 1 to across
  bool more_ = true;
  bool holds_record_ = false;  // the values are a record's, not the blanks after the last
  int records_matched_ = 0;
  int labels_given_ = 0;
};

}  // namespace rd
