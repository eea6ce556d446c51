#pragma once

// Test support for Produce Report: a list with print formats and reports stored through the storage
// operations, the keys that reach the report-name screen and answer the options form, and the screens
// the system showed on the way.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "storage/library_file.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {

/// Answers to the twelve fields of the options form, in their order; an empty answer keeps the value
/// the field shows (RETURN alone).
struct FormAnswers {
  std::string format, sort1, sort2, sort3, direction, device, file, continuous, lines, spaces, reverse,
      copies;

  /// The keys that answer the form and finish it.
  std::string keys() const {
    std::string out;
    for (const std::string* answer : {&format, &sort1, &sort2, &sort3, &direction, &device, &file,
                                      &continuous, &lines, &spaces, &reverse, &copies}) {
      out += *answer + "{RET}";
    }
    return out;
  }
};

/// The keys that leave the form as it is shown.
inline std::string keep_form() { return FormAnswers{}.keys(); }

class ReportTest : public ::testing::Test {
 protected:
  /// The list of the report tests: six items, the primary index on Last name, cross index 1 on Notes
  /// (longer than a key) and cross index 2 on State.
  static ListSpec report_list() {
    ListSpec spec;
    spec.items = {{"Last name", 15}, {"First name", 10}, {"City", 12},
                  {"State", 2},      {"Zip", 5},         {"Notes", 30}};
    spec.index_items = {1, 6, 4};
    return spec;
  }

  void make_list(const ListSpec& spec = report_list()) { TestList(system.files(), spec).create(); }

  LibraryFile library() { return open_library_file(system.files(), "MEMBERS"); }

  /// Stores a print format of one label across: 30 wide, 3 lines, Last name on line 1 at column 2.
  PrintFormat store_format(const std::string& name, int start_column = 4) {
    PrintFormat format;
    format.name = padded(name);
    format.records_across = 1;
    format.label_width = 30;
    format.label_lines = 3;
    format.skip_lines = 1;
    format.start_column[1] = static_cast<int16_t>(start_column);
    format.line_items[1] = {{2, 1}};
    LibraryFile lib = library();
    EXPECT_TRUE(StoreFormat(lib, format));
    return format;
  }

  /// A report of `name` with the values of a new report, printed with format `format`.
  ReportDefinition new_report(const std::string& name, const std::string& format = "LABELS") {
    ReportDefinition report;
    report.name = padded(name);
    DefaultReport(report, std::string(kOutputFileWidth, ' '));
    report.format_name = padded(format);
    return report;
  }

  /// Stores `report` (which then has its slot).
  ReportDefinition store_report(ReportDefinition report) {
    LibraryFile lib = library();
    EXPECT_TRUE(StoreReport(lib, report));
    return report;
  }

  /// The names of the stored reports, in entry order.
  std::vector<std::string> stored_names() {
    LibraryFile lib = library();
    std::vector<std::string> names;
    for (const ReportListEntry& entry : ListReports(lib)) names.push_back(entry.name);
    return names;
  }

  /// The bytes of the list's library file.
  std::vector<uint8_t> library_bytes() { return read_file_bytes(system.drive_c() / "MEMBERS.QSB"); }

  /// The mapped bytes of report record `slot` + 16.
  LibraryRecordBytes report_record(int slot) { return library().read_library_record(slot + 16); }

  /// The keys from the start of the system to the report-name prompt of the list.
  static std::string to_report_name() { return "SF{RET}MEMBERS{RET}PR{RET}"; }

  /// The screen at the `back`-th wait for a key from the last (0: the wait the script ran out at).
  const VirtualScreen& at_wait(size_t back = 0) {
    const auto& waits = system.terminal().screens_at_waits();
    EXPECT_GT(waits.size(), back);
    return waits[waits.size() - 1 - back];
  }

  /// Columns `from` to `from` + `width` - 1 of a row of the screen.
  static std::string columns(const VirtualScreen& screen, int row, int from, int width) {
    return screen.row_text(row).substr(from - 1, width);
  }

  /// A row of a screen with its trailing blanks removed.
  static std::string row_of(const VirtualScreen& screen, int row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  static std::string padded(std::string text, size_t width = kDirectoryNameWidth) {
    text.resize(width, ' ');
    return text;
  }

  SystemHarness system;
};

}  // namespace rd
