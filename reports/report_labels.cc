/*
 * Turns fetched records into a stream of label values, one per call. Each call advances the
 * position in the row, runs the interrupt check, and fetches only when the current record has no
 * labels left. The fetch reads the shared record buffer into the stored values, which later calls
 * repeat until the count runs out.
 */
#include "reports/report_labels.h"

#include <algorithm>
#include <utility>

#include "storage/list_names.h"

namespace rd {

namespace {

// The run of blanks before which the report programs cut a text.
constexpr int kCutRun = 12;

}  // namespace

std::string reverse_at_comma(std::string_view value, size_t length) {
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::string(value);
  std::string reversed = trim(value.substr(comma + 1), kCutRun) + " " + std::string(value.substr(0, comma));
  // The blank after the comma has moved to the front by now. If both halves are blank the search
  // gives npos and the erase empties the text.
  reversed.erase(0, reversed.find_first_not_of(' '));
  reversed.resize(length, ' ');
  return reversed;
}

ReportLabels::ReportLabels(const HandoverBlock& block, const PrintFormat& format, RecordSource& source,
                           DataFile& data, InterruptCheck interrupt_check)
    : source_(source),
      data_(data),
      interrupt_check_(std::move(interrupt_check)),
      // As LabelLayout lays out a row: it asks for this many labels per row.
      across_(std::clamp<int>(format.records_across, 1, kMaxAcross)),
      item_count_(std::clamp<int>(block.item_count, 0, kMaxItems)),
      reverse_item_(block.reverse_item),
      report_copies_(block.report_copies) {
  // A negative length would become a huge size when the values are padded, so it is raised to 0.
  for (int item = 1; item <= item_count_; ++item) {
    item_lengths_[item] = std::max<int16_t>(block.item_lengths[item], 0);
  }
}

std::optional<LabelValues> ReportLabels::next_label() {
  position_ = position_ % across_ + 1;
  interrupt_check_();
  // Past the first position a failed fetch falls through, and the blanks it left are given as
  // labels.
  if (labels_left_ == 0 && !fetch() && position_ == 1) {
    position_ = 0;
    return std::nullopt;
  }
  --labels_left_;
  if (holds_record_) ++labels_given_;
  return values_;
}

bool ReportLabels::fetch() {
  // Asked even once cancelled: the source then runs the interrupt check and answers no more.
  std::optional<int> record = source_.NextReportRecord();
  if (!record) {
    more_ = false;
    holds_record_ = false;
    for (int item = 1; item <= item_count_; ++item) values_[item].assign(item_lengths_[item], ' ');
    // Enough blanks for the rest of the row, so no further fetch is tried in it.
    labels_left_ = across_;
    return false;
  }
  const DataRecord& read = data_.record();
  // Copies 2 with report copies 3 give 6 labels. A count of 0 would be decremented to -1 and miss
  // the test for zero that triggers the next fetch.
  labels_left_ = std::max(1, static_cast<int>(read.copies) * report_copies_);
  ++records_matched_;
  holds_record_ = true;
  for (int item = 1; item <= item_count_; ++item) {
    values_[item] = read.values[item];
    values_[item].resize(item_lengths_[item], ' ');
  }
  // An item number outside 1 to the item count means no exchange.
  if (reverse_item_ >= 1 && reverse_item_ <= item_count_) {
    values_[reverse_item_] = reverse_at_comma(values_[reverse_item_], item_lengths_[reverse_item_]);
  }
  return true;
}

}  // namespace rd
