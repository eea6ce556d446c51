#pragma once

// Test support for the report run: a list of members on drive C, a report put into the hand-over block
// as RDPR hands it over, a run of RDPRX from there (until RDPR's menu waits for a key), and what the run
// left: NAME.DOC, the printed jobs, the screens at each wait for a key.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/print_format.h"
#include "reports/report_output.h"
#include "reports/work_file_format.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {

// The items of the members list; the primary index is on Name, cross index 1 on City.
enum MemberItem : int { kName = 1, kStreet, kCity, kState, kZip };

inline ListSpec members_spec() {
  ListSpec spec;
  spec.items = {{"Name", 20}, {"Street", 20}, {"City", 20}, {"State", 2}, {"Zip", 5}};
  spec.index_items = {kName, kCity, 0};
  spec.reserved = 40;
  return spec;
}

/// One record of the list: its values in item order and its own copies.
struct Member {
  std::vector<std::string> values;
  int copies = 1;
};

/// A print format: `across` labels of `width` x `lines`, `between` characters apart (default starting
/// columns), `skip` lines after each row, `extra_lines` after every `extra_every`-th row, and the
/// placed items as (line, column, item).
struct LabelFormat {
  int across = 1;
  int width = 20;
  int lines = 1;
  int skip = 0;
  int between = 2;
  int extra_lines = 0;
  int extra_every = 0;
  std::vector<std::array<int, 3>> pairs = {{1, 1, kName}};
};

inline PrintFormat make_format(const LabelFormat& spec) {
  PrintFormat format;
  format.records_across = static_cast<int16_t>(spec.across);
  format.label_width = static_cast<int16_t>(spec.width);
  format.label_lines = static_cast<int16_t>(spec.lines);
  format.skip_lines = static_cast<int16_t>(spec.skip);
  format.between_chars = static_cast<int16_t>(spec.between);
  format.extra_lines = static_cast<int16_t>(spec.extra_lines);
  format.extra_every = static_cast<int16_t>(spec.extra_every);
  DefaultStartColumns(format);
  for (const auto& [line, column, item] : spec.pairs) {
    format.line_items[line].push_back({static_cast<int16_t>(column), static_cast<int16_t>(item)});
  }
  return format;
}

/// A report as RDPR hands it over.
struct ReportSettings {
  LabelFormat format;
  int16_t device = output_device::kDisk;
  std::string file = "LABELS";
  bool continuous = true;
  bool compress_lines = false;
  bool compress_spaces = false;
  int16_t reverse_item = 0;
  int16_t copies = 1;
  std::array<int16_t, 3> sort_items = {kName, 0, 0};
  bool ascending = true;
  int16_t index = 0;  // 0: sorted through the work files; else the index whose order it follows
  struct Criterion {
    int16_t item = 0;
    int16_t comparison = 0;
    std::string value;
  };
  std::optional<Criterion> criterion;  // none: every record
};

class ReportRunFixture {
 public:
  ReportRunFixture() { system.start_up(); }

  /// Makes the members list with `members`, in record order from record 3.
  TestList& make_list(const std::vector<Member>& members, const ListSpec& spec = members_spec()) {
    list.emplace(system.files(), spec);
    list->create();
    for (const Member& member : members) list->add(member.values, member.copies);
    return *list;
  }

  /// Makes the members list with room for `count` records and fills it at once, without index keys
  /// (TestList::add_many_without_keys): record n named "Member n", each with `copies`. For reports
  /// sorted through the work files.
  TestList& make_long_list(int count, int copies) {
    ListSpec spec = members_spec();
    spec.reserved = count;
    list.emplace(system.files(), spec);
    list->create();
    list->add_many_without_keys(
        count, copies, [](int n) { return std::vector<std::string>{"Member " + std::to_string(n)}; });
    return *list;
  }

  /// Puts the list and `report` into the hand-over block as RDPR leaves it for RDPRX.
  void hand_over(const ReportSettings& report) {
    HandoverBlock& b = system.block();
    const HandoverBlock& l = list->block();
    b.current_file = l.current_file;
    b.item_names = l.item_names;
    b.item_lengths = l.item_lengths;
    b.item_count = l.item_count;
    b.index_count = l.index_count;
    b.record_length = l.record_length;
    b.longest_item_name = l.longest_item_name;
    b.high_record = l.high_record;
    b.free_head = l.free_head;
    b.capacity = l.capacity;
    b.used_count = l.used_count;
    b.pending_choice = 3;

    b.profile = {};
    for (int s = 0; s < 3; ++s) b.profile[s] = report.sort_items[s];
    b.profile[3] = 5;  // the profile ends before criterion 1: every record
    if (report.criterion) {
      b.profile[3] = 0;
      b.profile[4] = report.criterion->item;
      b.profile[5] = report.criterion->comparison;
      b.profile[6] = 5;
      b.profile_values[0] = report.criterion->value;
    }
    put_format(make_format(report.format), b, ColumnsCounted::kFromZero);
    b.output_device = report.device;
    b.output_file_name = report.file;
    b.output_file_name.resize(10, ' ');
    b.continuous_forms = report.continuous ? -1 : 0;
    b.compress_lines = report.compress_lines ? -1 : 0;
    b.compress_spaces = report.compress_spaces ? -1 : 0;
    b.reverse_item = report.reverse_item;
    b.report_copies = report.copies;
    b.ascending = report.ascending ? -1 : 0;
    b.sort_by_work_files = report.index == 0 ? -1 : 0;
    b.report_index = report.index;
    b.report_key.clear();
    if (report.index != 0) {
      b.report_key.assign(std::min<int>(b.item_lengths[b.index_item(report.index)], kMaxKeyLength), ' ');
    }
  }

  /// Types `keys` and runs RDPRX until RDPR's menu waits for a key the script does not have. With
  /// `to_the_end`, until the run of the system ends instead (a fatal error).
  void run(std::string_view keys, bool to_the_end = false) {
    system.type(keys);
    system.run_from(program_name::kReportRun, !to_the_end);
  }

  /// A report `report` over `members`, run with `keys`.
  void run_report(const std::vector<Member>& members, const ReportSettings& report,
                  std::string_view keys = "{RET}") {
    make_list(members);
    hand_over(report);
    run(keys);
  }

  bool has_file(std::string_view name) const {
    return std::filesystem::exists(system.drive_c() / std::string(name));
  }
  /// The bytes of a file on drive C.
  std::string bytes(std::string_view name) const {
    const std::vector<uint8_t> b = read_file_bytes(system.drive_c() / std::string(name));
    return std::string(b.begin(), b.end());
  }
  /// Lines as a report file holds them: each ended by CR LF.
  static std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  /// The screens at the waits for a key whose row `row` begins with `text`, in order.
  std::vector<const VirtualScreen*> screens_at_waits(int row, std::string_view text) {
    std::vector<const VirtualScreen*> found;
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (screen.row_text(row).starts_with(text)) found.push_back(&screen);
    }
    return found;
  }
  /// The screen at the totals prompt; null when the run never asked it.
  const VirtualScreen* totals_screen() {
    auto found = screens_at_waits(24, "          Press RETURN to continue:");
    return found.empty() ? nullptr : found.back();
  }
  /// Row 23 of the totals, trailing blanks removed.
  std::string totals() {
    const VirtualScreen* screen = totals_screen();
    if (screen == nullptr) return "(no totals)";
    std::string row = screen->row_text(23);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  /// The totals row for `records` and `copies`.
  static std::string totals_for(int records, int copies) {
    auto right_aligned = [](int n, size_t width) {
      std::string digits = std::to_string(n);
      return std::string(width - std::min(width, digits.size()), ' ') + digits;
    };
    return "  " + right_aligned(records, 6) + "  Records matched profile. " + right_aligned(copies, 7) +
           "  Copies printed.";
  }

  /// The run ended as every run does: back to RDPR with `pending_choice` 9, no work file left.
  void expect_handed_back() {
    EXPECT_FALSE(system.fatal_error().has_value());
    EXPECT_EQ(system.programs_run(), (std::vector<std::string>{std::string(program_name::kReportRun),
                                                               std::string(program_name::kReport)}));
    EXPECT_EQ(system.block().pending_choice, 9);
    EXPECT_FALSE(has_file(kSortInputFile));
    EXPECT_FALSE(has_file(kSortOutputFile));
  }

  SystemHarness system;
  std::optional<TestList> list;
};

}  // namespace rd
