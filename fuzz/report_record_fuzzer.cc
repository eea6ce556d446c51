// Fuzz target: the report record (labels/report_definition.h, decode_report_record), and the report
// hand-over the run is started with.
//
// Input: byte 0 gives the list's item count (modulo 15), byte 1 the item count the hand-over block
// holds (modulo 15; a block filled for another list), bytes 2-4 the index items 1 to 3 (modulo 16);
// then the 255 mapped bytes of the record (zero-padded); then 14 item lengths (a byte each).
//
// Checks: every record gives a report within its ranges (items, copies, flags, text widths) whose
// profile the run can evaluate: criterion 1 "for which", later ones joined by 1 to 4, items of the list,
// comparisons 1 to 7, closed by 5; the report's own record gives the same report without a finding; the
// hand-over gives a device, an index and a key the run can use, and a profile the run can evaluate for
// the item count the block holds.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "handover/handover_block.h"
#include "labels/report_definition.h"

namespace rd::fuzz {
namespace {

LibraryRecordBytes as_record(const std::vector<uint8_t>& bytes) {
  LibraryRecordBytes record;
  std::copy_n(bytes.begin(), record.size(), record.begin());
  return record;
}

void check_profile(const Profile& profile, int item_count) {
  const int length = profile_length(profile);
  require(length >= 0 && length <= kMaxCriteria, "0 to 10 criteria");
  for (int c = 1; c <= length; ++c) {
    const int16_t code = profile[conjunction_entry(c)];
    require(
        c == 1 ? code == conjunction::kForWhich : code >= conjunction::kAnd && code <= conjunction::kGroupOr,
        "criterion 1 is \"for which\", later ones are joined by 1 to 4");
    require(profile[item_entry(c)] >= 1 && profile[item_entry(c)] <= item_count,
            "criteria name items of the list");
    require(profile[comparison_entry(c)] >= comparison::kLessThan &&
                profile[comparison_entry(c)] <= comparison::kExcludes,
            "comparison codes 1 to 7");
  }
  if (length == kMaxCriteria) require(profile[kClosingEntry] == conjunction::kDone, "closed by code 5");
}

void check_report(ByteReader& input) {
  const int item_count = input.byte() % (kMaxItems + 1);
  const int block_item_count = input.byte() % (kMaxItems + 1);
  std::array<int16_t, kMaxIndexes + 1> index_items{};
  for (int j = 1; j <= kMaxIndexes; ++j) index_items[j] = input.byte() % 16;
  const LibraryRecordBytes record = as_record(input.padded(kMappedRecordBytes));

  ReportDamage damage;
  const ReportDefinition report = decode_report_record(record, item_count, &damage);
  require(report == decode_report_record(record, item_count), "the damage report changes nothing");
  require(!damage.unloadable || !damage.empty(), "a record that cannot be loaded says why");
  require(report.format_name.size() == kDirectoryNameWidth &&
              report.output_file_name.size() == kOutputFileWidth && report.sort_direction.size() == 1 &&
              report.device_letter.size() == 1,
          "texts keep their widths");
  for (const int16_t flag : {report.continuous_forms, report.compress_lines, report.compress_spaces}) {
    require(flag == kYes || flag == kNo, "flags are yes or no");
  }
  for (int k = 1; k <= kSortItems; ++k)
    require(report.sort_item(k) >= 0 && report.sort_item(k) <= kMaxItems, "sort items");
  require(report.reverse_item >= 0 && report.reverse_item <= kMaxItems, "reverse item 0 to 14");
  require(report.copies >= 0 && report.copies <= kMaxReportCopies, "copies 0 to 9");
  check_profile(report.profile, item_count);
  size_t budget = 0;
  for (const std::string& value : report.values) budget += value.size() + 1;
  require(budget <= static_cast<size_t>(kMappedRecordBytes - 59), "the values fit the record");

  const LibraryRecordBytes encoded = encode_report_record(report);
  ReportDamage again;
  require(decode_report_record(encoded, item_count, &again) == report,
          "the report's own record gives the report");
  require(again.empty(), "the report's own record is sound");
  require(encode_report_record(report) == encoded, "encoding is stable");

  HandoverBlock block;
  block.item_count = static_cast<int16_t>(block_item_count);
  block.max_key_length = kMaxKeyLength;
  for (int i = 1; i <= kMaxItems; ++i) block.item_lengths[i] = input.byte();
  for (int j = 1; j <= kMaxIndexes; ++j) block.item_lengths[kMaxItems + j] = index_items[j];
  put_report_handover(report, block);
  require(block.output_device >= 0 && block.output_device <= 3, "a device 0 to 3");
  require(block.ascending == kYes || block.ascending == kNo, "ascending is yes or no");
  require(block.report_index >= 0 && block.report_index <= kMaxIndexes, "an index 0 to 3");
  require((block.report_index == 0) == (block.sort_by_work_files == kYes),
          "work files exactly without an index");
  require(block.report_index == 0 || block.index_item(block.report_index) == report.sort_item(1),
          "the index is one of the first sort item");
  require(static_cast<int>(block.report_key.size()) <= kMaxKeyLength, "a key of at most 23 characters");
  require(block.report_copies == report.copies && block.reverse_item == report.reverse_item,
          "options carried");
  require(block.profile_values == report.values, "values carried");
  check_profile(block.profile, block_item_count);
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  rd::fuzz::check_report(input);
  return 0;
}
