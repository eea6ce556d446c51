#include "reports/report_options.h"

#include <array>
#include <string_view>
#include <vector>

#include "frame/markup_literal.h"
#include "labels/print_format.h"
#include "reports/report_locations.h"
#include "reports/report_program.h"
#include "storage/list_names.h"

namespace rd {

namespace {

// The labels of the form, one text in consecutive parts.
const std::array<std::string, 13> kLabels = {
    "[M0420KM0614L]Use print format:",
    "[R]  Sort records by item number:",
    "[M0816](opt)  then by:",
    "[M0916](opt)  then by:",
    "[R]Ascending or Descending (A/D):",
    "[R]Send data to[R]",
    "(P-Printer,D-Disk file,C-Crt):",
    "[M1311](if disk) File name:",
    "[M1408]Continuous forms (Y/N):",
    "[R]   Compress blank lines (Y/N):",
    "[R]  Compress blank spaces (Y/N):",
    "[R]Reverse halves at comma for[R]  item number (0 if not used):",
    "[R]  Number of copies per record:[M0546]Current Formats:<>",
};

// The twelve fields; the closing ">" (asked) becomes "!" to only show them.
const std::string kForm =
    "[H]<C063208N073202N083202N093202C103201C123201C133200Y143201Y153201Y163201N183202N193201>";

const std::string kTemporaryMark = "[M0410H](temporary procedure)<>";
const std::string kFormatNotDefined = "[M2001ZBH]Print format not defined!<>";
const std::string kItemNotDefined = "[M2001ZBL]Item    is not defined![H]<n000602!";
const std::string kInvalidSortDescription = "[M2001ZBH]Invalid sort description<>";
const std::string kInvalidOutput = "[M2001ZBH]Invalid output<>";
const std::string kBlankFileNameShown = "[M1332S10]<>";
const std::string kFileExists = "[M1302HB]File exists - will overwrite<>";
const std::string kAcceptPrompt = "[M2001ZL]Accept (Y/N)?[S20](D = Delete report)[H]<C201501>";
const std::string kDeletePrompt = "[M2001ZL]Delete (Y/N)?[H]<Y201501>";

// RDPR shows the drive and name check's messages on row 20, erased again after RETURN.
const DriveMessageStyle kDriveMessages = {"[M2001ZHB]", "[M2001ZHB]", "[M2001Z]<>"};

// The device letters in the order of `output_device` (1 screen, 2 printer, 3 disk).
constexpr std::string_view kDeviceLetters = "CPD";
// Texts the report programs read are cut at the first run of this many blanks.
constexpr int kReportTrimRun = 12;
constexpr std::string_view kOutputFileExtension = ".DOC";

// The stored format names one per row from row 6 at column 50, under "Current Formats:".
std::string format_names_text(const std::vector<FormatListEntry>& names) {
  if (names.empty()) return "[RM0050](none)<>";
  std::string text;
  for (const FormatListEntry& entry : names) text += "[RM0050]" + markup_literal(entry.name);
  return text + "<>";
}

// A text variable of the form holds exactly its field's width.
void keep_width(std::string& text, size_t width) { text.resize(width, ' '); }

}  // namespace

ReportOptions::Outcome ReportOptions::run(bool show_only) {
  draw();
  while (true) {
    warning_shown_ = false;
    if (!ask_form(show_only)) return Outcome::kNameScreen;
    // Once shown, a stored report's form is asked: a failed check must let the user mend the answer.
    show_only = false;
    // A refused answer is asked again at once: the warning is written only once every check has passed.
    if (!check()) continue;
    switch (ask_acceptance()) {
      case Answer::kAccepted:
        return Outcome::kProfile;
      case Answer::kBack:
      case Answer::kDeleted:
        return Outcome::kNameScreen;
      case Answer::kRefused:
        break;
    }
    // The warning stands over the labels: the form is asked again on a screen drawn anew.
    if (warning_shown_) draw();
  }
}

void ReportOptions::draw() {
  program_.at(report_location::kOptionsDrawn);
  program_.show(TextRun(std::span<const std::string>(kLabels)));
  program_.show(format_names_text(ListFormats(*program_.library_)));
  program_.show(program_.profile_->legend().text);
  ReportDefinition& report = program_.report_;
  if (report.is_temporary()) {
    program_.show(kTemporaryMark);
    DefaultReport(report, program_.block().blank_file_name);
  }
}

bool ReportOptions::ask_form(bool show_only) {
  program_.at(report_location::kFormAsked);
  ReportDefinition& r = program_.report_;
  keep_width(r.format_name, kDirectoryNameWidth);
  keep_width(r.sort_direction, 1);
  keep_width(r.device_letter, 1);
  keep_width(r.output_file_name, kOutputFileWidth);
  std::string form = kForm;
  if (show_only) form.back() = '!';
  const int16_t status = program_.show(
      form, {r.format_name, r.profile[sort_item_entry(1)], r.profile[sort_item_entry(2)],
             r.profile[sort_item_entry(3)], r.sort_direction, r.device_letter, r.output_file_name,
             r.continuous_forms, r.compress_lines, r.compress_spaces, r.reverse_item, r.copies});
  return status <= 1;
}

bool ReportOptions::check() {
  HandoverBlock& b = program_.block();
  ReportDefinition& r = program_.report_;

  program_.at(report_location::kFormatLoaded);
  if (!load_report_format(*program_.library_, r, b)) {
    program_.show(kFormatNotDefined);
    return false;
  }

  auto item_not_defined = [&](int16_t item) {
    program_.show(kItemNotDefined, {item});
    return false;
  };
  if (r.reverse_item > b.item_count) return item_not_defined(r.reverse_item);
  for (int k = 1; k <= kSortItems; ++k) {
    if (r.sort_item(k) > b.item_count) return item_not_defined(r.sort_item(k));
  }

  if ((r.sort_direction != "A" && r.sort_direction != "D") || r.sort_item(1) == 0) {
    program_.show(kInvalidSortDescription);
    return false;
  }
  if (kDeviceLetters.find(r.device_letter[0]) == std::string_view::npos) {
    program_.show(kInvalidOutput);
    return false;
  }

  if (r.device_letter != "D") {
    // Only a disk file has a name; one typed for the screen or the printer is dropped.
    r.output_file_name = b.blank_file_name;
    program_.show(kBlankFileNameShown);
  } else if (!check_output_file()) {
    return false;
  }
  return true;
}

bool ReportOptions::check_output_file() {
  program_.at(report_location::kOutputFileChecked);
  const std::string name = trim(program_.report_.output_file_name, kReportTrimRun);
  if (!program_.check_drive_and_name(name, kDriveMessages).accepted) return false;
  // The file the run will write; overwriting it is only worth a warning.
  if (program_.file_exists(name + std::string(kOutputFileExtension))) {
    program_.show(kFileExists);
    warning_shown_ = true;
  }
  return true;
}

ReportOptions::Answer ReportOptions::ask_acceptance() {
  while (true) {
    program_.at(report_location::kAcceptAsked);
    std::string answer = "Y";
    if (program_.show(kAcceptPrompt, {answer}) > 1) return Answer::kBack;
    if (answer == "Y") return Answer::kAccepted;
    if (answer == "N") return Answer::kRefused;
    if (answer == "D") {
      int16_t confirmed = 0;
      if (program_.show(kDeletePrompt, {confirmed}) > 1 || confirmed != -1) continue;
      program_.at(report_location::kReportDeleted);
      program_.delete_report();
      return Answer::kDeleted;
    }
    program_.beep();
  }
}

}  // namespace rd
