#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handover/handover_block.h"
#include "handover/list_limits.h"
#include "labels/print_format.h"
#include "labels/profile_codes.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"

namespace rd {

/// A list has at most this many stored reports: directory entries 15 to 28, library records 17 to 30.
inline constexpr int kMaxReports = 14;
/// Sort items of a report.
inline constexpr int kSortItems = 3;
/// Entries of a profile: the three sort items, a triple per criterion, the closing code.
inline constexpr int kProfileEntries = kSortItems + 3 * kMaxCriteria + 1;
/// The closing code: the conjunction slot after criterion 10.
inline constexpr int kClosingEntry = kProfileEntries - 1;
/// Value bytes of a profile: each value costs its length plus one. With it the ten counted strings
/// always end within the record.
inline constexpr int kValueBudget = 187;
/// Width of the output file name (without extension), blank-padded.
inline constexpr int kOutputFileWidth = 10;
/// Copies per record, at most.
inline constexpr int kMaxReportCopies = 9;

/// Yes and no as the system holds them in memory; the report record stores them as the bytes 1 and 0.
inline constexpr int16_t kYes = -1;
inline constexpr int16_t kNo = 0;

/// The profile as the report and the hand-over block's `profile` hold it: entries 0 to 2 the sort items,
/// entries 3c, 3c + 1, 3c + 2 the conjunction code, item number and comparison code of criterion c
/// (1 to 10), entry 33 the closing code.
using Profile = std::array<int16_t, kProfileEntries>;
static_assert(sizeof(Profile) == sizeof(HandoverBlock::profile));

constexpr int sort_item_entry(int k) { return k - 1; }  // sort item k, 1 to 3
constexpr int conjunction_entry(int c) { return 3 * c; }
constexpr int item_entry(int c) { return 3 * c + 1; }
constexpr int comparison_entry(int c) { return 3 * c + 2; }

/// The number of criteria of `profile`: those before the first conjunction code 5, at most ten.
int profile_length(const Profile& profile);

/// A report: which records to print, in which order and how. Fields that the options screen edits
/// have the types of its variables: one-character texts for the letters, flags -1 yes and 0 no.
/// A report is temporary (blank name, never stored), new (a name, no slot) or stored (a slot).
struct ReportDefinition {
  std::string name = std::string(kDirectoryNameWidth, ' ');  // 8 characters as typed; blank: temporary
  std::optional<int> slot;  // 1 to 14: directory entry 14 + slot, library record slot + 16

  std::string format_name = std::string(kDirectoryNameWidth, ' ');  // 8 characters
  std::string sort_direction = "A";  // "A" ascending or "D" descending, for all three sort items
  std::string device_letter = "P";   // "P" printer, "D" disk file, "C" screen
  std::string output_file_name = std::string(kOutputFileWidth, ' ');  // 10 characters, no extension
  int16_t continuous_forms = kYes;
  int16_t compress_lines = kYes;
  int16_t compress_spaces = kNo;
  int16_t reverse_item = 1;                      // item whose halves are swapped at the first comma; 0 = none
  int16_t copies = 1;                            // labels per record, 0 to 9, times the record's own copies
  Profile profile{};                             // sort items and criteria, as described at Profile
  std::array<std::string, kMaxCriteria> values;  // criterion c: entry c - 1; trailing blanks removed

  bool is_temporary() const { return name == std::string(kDirectoryNameWidth, ' '); }
  int16_t sort_item(int k) const { return profile[sort_item_entry(k)]; }
  int16_t conjunction(int c) const { return profile[conjunction_entry(c)]; }
  int16_t item(int c) const { return profile[item_entry(c)]; }
  int16_t comparison(int c) const { return profile[comparison_entry(c)]; }
  const std::string& value(int c) const { return values[c - 1]; }

  bool operator==(const ReportDefinition&) const = default;
};

/// What LoadReport found wrong in a report record and mended in the report it gives, one finding per
/// mend in record order, e.g. "criterion 3: item 15 is not an item of the list; the profile ends before it".
/// The record on disk is left as it is until the mended report is stored. Empty for a sound record.
///
/// Loading mends the faults whose mended value selects and prints as the record meant: a sort item or
/// the reverse item above 14 (none), copies above 9 (1), a conjunction code 0 after criterion 1 (the end
/// of the profile), criterion 1 joined by 1 to 4 ("for which"), a closing code other than 5 (5); the
/// options screen shows the report before it runs. A criterion that the run cannot evaluate (its
/// conjunction code above 5, an item not of the list, a comparison code outside 1 to 7) or a value that
/// runs past the record makes the record one that cannot be loaded: the report read would select other
/// records than the one stored, so Produce Report offers to delete it instead.
struct ReportDamage {
  std::vector<std::string> findings;
  /// A finding is one of the faults that make the record one that cannot be loaded.
  bool unloadable = false;
  bool empty() const { return findings.empty(); }
};

// --- The report record ------------------------------------------------------------------------------

/// The 255 mapped bytes of the report record for `report`: bytes 1 to 25 the nine option fields (flags
/// as 1 and 0), bytes 26 to 59 the 34 profile entries as bytes, from byte 60 the ten values as counted
/// strings, then zero bytes. A value that would run past byte 255 is cut so that it and every value
/// after it end within the record (the profile editor's budget never lets that happen).
LibraryRecordBytes encode_report_record(const ReportDefinition& report);

/// The report held in the mapped bytes of a report record, for a list of `item_count` items (name and
/// slot left as in a default ReportDefinition). Any non-zero flag byte reads as yes. Reads nothing past
/// the 255 bytes, and every byte pattern gives a report that the options and profile screens can show
/// and, once the options check passes, the run can carry out; each mend is added to `damage` when given:
/// - a sort item or the reverse item above 14 is taken as 0 (none; with sort item 1 at 0 the options
///   check asks for one); one from `item_count` + 1 to 14 is kept for the options check to name;
/// - copies above 9 are taken as 1;
/// - the profile ends before its first criterion that the run cannot evaluate (end_profile_at_damage);
/// - a value is read as far as it leaves a length byte for every later value (the rule the writer
///   keeps); one that runs further is cut there and the later values are taken as empty.
/// The letters and texts are kept as stored: the options check refuses a letter that is none of the
/// choices and a format name that names no print format.
ReportDefinition decode_report_record(std::span<const uint8_t, kMappedRecordBytes> bytes, int item_count,
                                      ReportDamage* damage = nullptr);

/// Ends `profile` (conjunction code 5) before its first criterion that the report run cannot evaluate
/// in a list of `item_count` items: a conjunction code out of place (not 1 to 4 after criterion 1), an
/// item outside 1 to `item_count` or a comparison code outside 1 to 7; a criterion 1 joined by 1 to 4
/// is taken as "for which" and a closing code that is not 5 as 5. Findings go to `damage` when given;
/// all but a code 0 after criterion 1, criterion 1's code and the closing code are unloadable ones.
void end_profile_at_damage(Profile& profile, int item_count, ReportDamage* damage = nullptr);

// --- Operations on the library file -----------------------------------------------------------------

/// The slot (1 to 14) of the report `name` (cut or blank-padded to 8 characters, compared byte for
/// byte): its entry in the reports half of the directory. None when it is not there; a print format
/// of the same name is never found.
std::optional<int> FindReport(LibraryFile& library, std::string_view name);

/// The report in slot `slot` (1 to 14, else error 146) for a list of `item_count` items: its name from
/// the directory entry, the rest from record slot + 16 (decode_report_record, with what was mended in
/// `damage`).
ReportDefinition LoadReport(LibraryFile& library, int slot, int item_count, ReportDamage* damage = nullptr);

/// Stores `report`. Without a slot it first takes the first free entry of the reports half
/// (AddDirectoryEntry), which writes the name and the directory, and the report gets that slot; when
/// the half is full nothing at all is written and the answer is false. Then record slot + 16 is written
/// whole (encode_report_record). True when stored. A temporary report is never stored (false).
bool StoreReport(LibraryFile& library, ReportDefinition& report);

/// Drops `report`: a stored one has its directory entry freed (FreeDirectoryEntry of record slot + 16,
/// the record itself untouched) and loses its slot; for a report without a slot nothing is written.
void DeleteReport(LibraryFile& library, ReportDefinition& report);

/// One stored report name as ListReports gives it.
struct ReportListEntry {
  int slot = 0;      // 1 to 14
  std::string name;  // the entry's 8 bytes as stored
  bool operator==(const ReportListEntry&) const = default;
};

/// The entries 15 to 28 whose first 8 bytes are not all zero, in entry order; their count is the size.
std::vector<ReportListEntry> ListReports(LibraryFile& library);

/// Gives `report` the values of a new report, keeping its name and slot: no format name, sort by item
/// 1 ascending, printer, output file `blank_file_name`, continuous forms and blank-line compression
/// yes, blank-space compression no, reverse item 1, one copy, and an empty profile (criterion 1
/// joined by 5; every other criterion and value cleared).
void DefaultReport(ReportDefinition& report, std::string_view blank_file_name);

// --- The report hand-over ---------------------------------------------------------------------------

/// Puts `report` into the report fields of the hand-over block for the report run, with the current
/// list as the block describes it (`item_count`, `item_lengths`, the index items, `max_key_length`):
/// `profile` (ended at any damage, end_profile_at_damage) and `profile_values`, `output_file_name`,
/// the options, and the derived fields:
/// - `output_device`: the position of `device_letter` in "CPD" (1 screen, 2 printer, 3 disk), 0 none;
/// - `ascending`: -1 for "A", else 0;
/// - `sort_by_work_files`: 0 when sort items 2 and 3 are 0 and sort item 1 is the index item of an
///   index of the list, else -1;
/// - `report_index`: then the first index of 1, 2, 3 whose index item is sort item 1 (else 0);
/// - `report_key`: then blanks as long as that index's keys, the item's length but at most
///   `max_key_length` (else empty).
/// The print format is put in by load_report_format.
void put_report_handover(const ReportDefinition& report, HandoverBlock& block);

/// Loads the print format that `report` names (`format_name`) into `format_numbers` 1 to 12 and
/// `format_lines` 1 to 10 as the report run takes it: read as LoadFormat reads it (what was mended in
/// `damage`), the line lists after `label_lines` emptied, and the starting columns counted from 0.
/// False, with the block left as it was, when the list has no print format of that name.
bool load_report_format(LibraryFile& library, const ReportDefinition& report, HandoverBlock& block,
                        FormatDamage* damage = nullptr);

}  // namespace rd
