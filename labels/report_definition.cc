// The report record: library record s + 16 for report slot s (records 17 to 30), its name in directory
// entry 14 + s. Positions are counted from 1; only bytes 1-255 are mapped.
//
//   BYTES    FIELD                  ENCODING
//   1-8      format_name            text, 8 characters, blank-padded
//   9        sort_direction         the character "A" or "D"
//   10       device_letter          the character "P", "D" or "C"
//   11-20    output file            text, 10 characters, blank-padded, no extension
//   21       continuous forms       byte 1 = yes, 0 = no; any non-zero byte reads as yes
//   22       compress blank lines   likewise
//   23       compress blank spaces  likewise
//   24       reverse item           byte value 0 to 14; 0 = none
//   25       copies                 byte value 0 to 9
//   26-59    profile 0 to 33        one byte value each, entry e at byte 26 + e: sort items 1 to 3 at
//                                   bytes 26-28; criterion c's conjunction, item and comparison codes at
//                                   bytes 3c+26, 3c+27, 3c+28; the closing code at byte 59
//   60-      values 1 to 10         ten counted strings back to back: a length byte n, then n characters
//   rest     -                      not meaningful; written as zero bytes
//
// The profile editor's budget (each value costs its length plus one, 187 bytes in all) keeps the last
// counted string within byte 255.

#include "labels/report_definition.h"

#include <algorithm>

#include "labels/print_format.h"
#include "storage/storage_errors.h"

namespace rd {
namespace {

constexpr int kFormatNameAt = 1;
constexpr int kSortDirectionAt = 9;
constexpr int kDeviceLetterAt = 10;
constexpr int kOutputFileAt = 11;
constexpr int kContinuousFormsAt = 21;
constexpr int kCompressLinesAt = 22;
constexpr int kCompressSpacesAt = 23;
constexpr int kReverseItemAt = 24;
constexpr int kCopiesAt = 25;
constexpr int kProfileAt = 26;
constexpr int kValuesAt = kProfileAt + kProfileEntries;  // 60

constexpr int kFirstReportRecord = 17;
constexpr int kLowestComparison = comparison::kLessThan;
constexpr int kHighestComparison = comparison::kExcludes;

int record_of_slot(int slot) { return slot + kFirstReportRecord - 1; }

void check_slot(int slot) {
  if (slot < 1 || slot > kMaxReports) {
    throw RaisedError(error_number::kLibraryRecordOutside,
                      "report slot " + std::to_string(slot) + " is not 1 to 14");
  }
}

// Byte `at` (from 1) of the mapped record.
uint8_t& byte_at(LibraryRecordBytes& bytes, int at) { return bytes[at - 1]; }
uint8_t byte_at(std::span<const uint8_t, kMappedRecordBytes> bytes, int at) { return bytes[at - 1]; }

uint8_t as_byte(int16_t value) { return static_cast<uint8_t>(std::clamp<int>(value, 0, 255)); }

void put_text(LibraryRecordBytes& bytes, int at, std::string_view text, int width) {
  for (int i = 0; i < width; ++i) {
    byte_at(bytes, at + i) = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

std::string get_text(std::span<const uint8_t, kMappedRecordBytes> bytes, int at, int width) {
  return std::string(bytes.begin() + (at - 1), bytes.begin() + (at - 1 + width));
}

// A fault that loading mends: the report read selects and prints as the record meant it.
void note(ReportDamage* damage, std::string finding) {
  if (damage) damage->findings.push_back(std::move(finding));
}

// A fault that makes the record one that cannot be loaded.
void unloadable(ReportDamage* damage, std::string finding) {
  if (!damage) return;
  damage->findings.push_back(std::move(finding));
  damage->unloadable = true;
}

std::string criterion_text(int c) { return "criterion " + std::to_string(c); }

// Why criterion c cannot be evaluated, or empty when it can.
std::string criterion_fault(const Profile& profile, int c, int item_count) {
  const int16_t code = profile[conjunction_entry(c)];
  if (c > 1 && (code < conjunction::kAnd || code > conjunction::kGroupOr)) {
    return "conjunction code " + std::to_string(code) + " is not 1 to 5";
  }
  if (c == 1 && (code < conjunction::kForWhich || code > conjunction::kDone))
    return "conjunction code " + std::to_string(code) + " is not 0 to 5";
  const int16_t item = profile[item_entry(c)];
  if (item < 1 || item > item_count) return "item " + std::to_string(item) + " is not an item of the list";
  const int16_t compared = profile[comparison_entry(c)];
  if (compared < kLowestComparison || compared > kHighestComparison) {
    return "comparison code " + std::to_string(compared) + " is not 1 to 7";
  }
  return std::string();
}

// Sort items and the reverse item name an item, 1 to 14, or none (0).
void mend_item_number(int16_t& item, const std::string& what, ReportDamage* damage) {
  if (item <= kMaxItems) return;
  note(damage, what + " " + std::to_string(item) + " taken as 0 (none)");
  item = 0;
}

// The characters value c, whose length byte stands at `at`, may have: what the record holds after it
// once every later value has its length byte. Never negative while each value keeps to it.
int value_room(int at, int c) { return kMappedRecordBytes - at - (kMaxCriteria - c); }

}  // namespace

int profile_length(const Profile& profile) {
  int c = 0;
  while (c < kMaxCriteria && profile[conjunction_entry(c + 1)] != conjunction::kDone) ++c;
  return c;
}

void end_profile_at_damage(Profile& profile, int item_count, ReportDamage* damage) {
  for (int c = 1; c <= kMaxCriteria; ++c) {
    int16_t& code = profile[conjunction_entry(c)];
    if (code == conjunction::kDone) return;
    // A criterion after the first that joins nothing was never entered: the profile editor leaves the
    // code 0 after the last criterion when the entry ends on its budgets.
    if (c > 1 && code == conjunction::kForWhich) {
      note(damage, criterion_text(c) + ": conjunction code 0 taken as 5 (the profile ends before it)");
      code = conjunction::kDone;
      return;
    }
    const std::string fault = criterion_fault(profile, c, item_count);
    if (!fault.empty()) {
      unloadable(damage, criterion_text(c) + ": " + fault + "; the profile ends before it");
      code = conjunction::kDone;
      return;
    }
    // The run takes criterion 1 as joined by "and" whatever its code; the screens show "for which".
    if (c == 1 && code != conjunction::kForWhich) {
      note(damage,
           criterion_text(1) + ": conjunction code " + std::to_string(code) + " taken as 0 (for which)");
      code = conjunction::kForWhich;
    }
  }
  if (profile[kClosingEntry] != conjunction::kDone) {
    note(damage, "closing code " + std::to_string(profile[kClosingEntry]) + " taken as 5");
    profile[kClosingEntry] = conjunction::kDone;
  }
}

LibraryRecordBytes encode_report_record(const ReportDefinition& report) {
  LibraryRecordBytes bytes{};
  put_text(bytes, kFormatNameAt, report.format_name, kDirectoryNameWidth);
  put_text(bytes, kSortDirectionAt, report.sort_direction, 1);
  put_text(bytes, kDeviceLetterAt, report.device_letter, 1);
  put_text(bytes, kOutputFileAt, report.output_file_name, kOutputFileWidth);
  byte_at(bytes, kContinuousFormsAt) = report.continuous_forms == kYes ? 1 : 0;
  byte_at(bytes, kCompressLinesAt) = report.compress_lines == kYes ? 1 : 0;
  byte_at(bytes, kCompressSpacesAt) = report.compress_spaces == kYes ? 1 : 0;
  byte_at(bytes, kReverseItemAt) = as_byte(report.reverse_item);
  byte_at(bytes, kCopiesAt) = as_byte(report.copies);
  for (int e = 0; e < kProfileEntries; ++e) byte_at(bytes, kProfileAt + e) = as_byte(report.profile[e]);

  int at = kValuesAt;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    const std::string& value = report.value(c);
    const int length = std::min<int>(static_cast<int>(value.size()), value_room(at, c));
    byte_at(bytes, at) = static_cast<uint8_t>(length);
    std::copy_n(value.begin(), length, bytes.begin() + at);
    at += 1 + length;
  }
  return bytes;
}

ReportDefinition decode_report_record(std::span<const uint8_t, kMappedRecordBytes> bytes, int item_count,
                                      ReportDamage* damage) {
  ReportDefinition report;
  report.format_name = get_text(bytes, kFormatNameAt, kDirectoryNameWidth);
  // The letters stay as stored: the options screen refuses any other letter with its own message.
  report.sort_direction = get_text(bytes, kSortDirectionAt, 1);
  report.device_letter = get_text(bytes, kDeviceLetterAt, 1);
  report.output_file_name = get_text(bytes, kOutputFileAt, kOutputFileWidth);
  report.continuous_forms = byte_at(bytes, kContinuousFormsAt) != 0 ? kYes : kNo;
  report.compress_lines = byte_at(bytes, kCompressLinesAt) != 0 ? kYes : kNo;
  report.compress_spaces = byte_at(bytes, kCompressSpacesAt) != 0 ? kYes : kNo;
  report.reverse_item = byte_at(bytes, kReverseItemAt);
  report.copies = byte_at(bytes, kCopiesAt);
  for (int e = 0; e < kProfileEntries; ++e) report.profile[e] = byte_at(bytes, kProfileAt + e);

  for (int k = 1; k <= kSortItems; ++k) {
    mend_item_number(report.profile[sort_item_entry(k)], "sort item " + std::to_string(k), damage);
  }
  mend_item_number(report.reverse_item, "reverse item", damage);
  if (report.copies > kMaxReportCopies) {
    note(damage, "copies " + std::to_string(report.copies) + " taken as 1");
    report.copies = 1;
  }
  end_profile_at_damage(report.profile, item_count, damage);

  // A value is read as far as it leaves a length byte for every later value, the rule the writer
  // keeps, so that the report read from a damaged record is stored again as it was read.
  int at = kValuesAt;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    const int length = byte_at(bytes, at);
    const int room = value_room(at, c);
    if (length > room) {
      std::string finding = "value " + std::to_string(c) + " of " + std::to_string(length) +
                            " characters runs past the record; cut to " + std::to_string(room);
      if (c < kMaxCriteria - 1) finding += ", values " + std::to_string(c + 1) + " to 10 taken as empty";
      if (c == kMaxCriteria - 1) finding += ", value 10 taken as empty";
      unloadable(damage, std::move(finding));
      report.values[c - 1] = std::string(bytes.begin() + at, bytes.begin() + at + room);
      break;
    }
    report.values[c - 1] = std::string(bytes.begin() + at, bytes.begin() + at + length);
    at += 1 + length;
  }
  return report;
}

std::optional<int> FindReport(LibraryFile& library, std::string_view name) {
  const std::optional<int> record = library.FindDirectoryEntry(name, DirectoryHalf::kReports);
  if (!record) return std::nullopt;
  return *record - (kFirstReportRecord - 1);
}

ReportDefinition LoadReport(LibraryFile& library, int slot, int item_count, ReportDamage* damage) {
  check_slot(slot);
  const LibraryRecordBytes directory = library.read_directory();
  const int entry_at = 9 * (kMaxReports + slot) - 8;
  ReportDefinition report =
      decode_report_record(library.read_library_record(record_of_slot(slot)), item_count, damage);
  report.name = get_text(directory, entry_at, kDirectoryNameWidth);
  report.slot = slot;
  return report;
}

bool StoreReport(LibraryFile& library, ReportDefinition& report) {
  if (report.is_temporary()) return false;
  if (!report.slot) {
    const std::optional<int> record = library.AddDirectoryEntry(report.name, DirectoryHalf::kReports);
    if (!record) return false;
    report.slot = *record - (kFirstReportRecord - 1);
  }
  check_slot(*report.slot);
  library.write_library_record(record_of_slot(*report.slot), encode_report_record(report));
  return true;
}

void DeleteReport(LibraryFile& library, ReportDefinition& report) {
  if (!report.slot) return;
  check_slot(*report.slot);
  library.FreeDirectoryEntry(record_of_slot(*report.slot));
  report.slot.reset();
}

std::vector<ReportListEntry> ListReports(LibraryFile& library) {
  const LibraryRecordBytes directory = library.read_directory();
  std::vector<ReportListEntry> reports;
  for (int slot = 1; slot <= kMaxReports; ++slot) {
    const int entry_at = 9 * (kMaxReports + slot) - 8;
    const std::string name = get_text(directory, entry_at, kDirectoryNameWidth);
    if (std::any_of(name.begin(), name.end(), [](char c) { return c != '\0'; })) {
      reports.push_back({slot, name});
    }
  }
  return reports;
}

void DefaultReport(ReportDefinition& report, std::string_view blank_file_name) {
  report.format_name = std::string(kDirectoryNameWidth, ' ');
  report.sort_direction = "A";
  report.device_letter = "P";
  report.output_file_name = std::string(blank_file_name);
  report.continuous_forms = kYes;
  report.compress_lines = kYes;
  report.compress_spaces = kNo;
  report.reverse_item = 1;
  report.copies = 1;
  report.profile.fill(0);
  report.profile[sort_item_entry(1)] = 1;
  report.profile[conjunction_entry(1)] = conjunction::kDone;
  report.values.fill(std::string());
}

void put_report_handover(const ReportDefinition& report, HandoverBlock& block) {
  block.profile = report.profile;
  end_profile_at_damage(block.profile, block.item_count);
  block.profile_values = report.values;
  block.output_file_name = report.output_file_name;
  block.continuous_forms = report.continuous_forms;
  block.compress_lines = report.compress_lines;
  block.compress_spaces = report.compress_spaces;
  block.reverse_item = report.reverse_item;
  block.report_copies = report.copies;

  constexpr std::string_view kDevices = "CPD";
  const size_t device =
      report.device_letter.size() == 1 ? kDevices.find(report.device_letter[0]) : std::string_view::npos;
  block.output_device = device == std::string_view::npos ? 0 : static_cast<int16_t>(device + 1);
  block.ascending = report.sort_direction == "A" ? kYes : kNo;

  const int16_t first = report.sort_item(1);
  int index = 0;
  if (first >= 1 && first <= kMaxItems && report.sort_item(2) == 0 && report.sort_item(3) == 0) {
    for (int j = 1; j <= kMaxIndexes && index == 0; ++j) {
      if (block.index_item(j) == first) index = j;
    }
  }
  block.sort_by_work_files = index == 0 ? kYes : kNo;
  block.report_index = static_cast<int16_t>(index);
  block.report_key =
      index == 0 ? std::string()
                 : std::string(std::clamp<int>(block.item_lengths[first], 0, block.max_key_length), ' ');
}

bool load_report_format(LibraryFile& library, const ReportDefinition& report, HandoverBlock& block,
                        FormatDamage* damage) {
  const std::optional<int> slot = FindFormat(library, report.format_name);
  if (!slot) return false;
  put_format(LoadFormat(library, *slot, damage), block, ColumnsCounted::kFromZero);
  return true;
}

}  // namespace rd
