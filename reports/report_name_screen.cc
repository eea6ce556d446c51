#include "reports/report_name_screen.h"

#include <algorithm>
#include <optional>

#include "frame/damaged_record_prompt.h"
#include "frame/markup_literal.h"
#include "reports/report_locations.h"
#include "reports/report_program.h"

namespace rd {

namespace {

const std::string kBlankName(kDirectoryNameWidth, ' ');
constexpr int kMessageRow = 20;
const std::string kNamePrompt = "[M0401] Report:[H]<C041008>";
const std::string kNewReportPrompt = "[M0020]New procedure (Y/N)?<y004101>";
const std::string kMaximumMessage =
    "[M1001LB]** Maximum number of mailings defined **[R]To define a new one, delete one of these -[V3E]<>";

// "** Produce Report: TITLE **" on row 2 and "Current Reports:" on row 4.
std::string heading(const std::string& title) {
  // ": " cut to the title's length: nothing for an empty title, the colon alone before one character.
  const std::string colon = std::string(": ").substr(0, std::min<size_t>(2, title.size()));
  return "[M0201L]** Produce Report" + colon + markup_literal(title) + " **[M0446]Current Reports:<>";
}

// The stored names one per row from row 5 at column 50, in entry order.
std::string report_names_text(const std::vector<ReportListEntry>& names) {
  if (names.empty()) return "[RM0050](none)<>";
  std::string text;
  for (const ReportListEntry& entry : names) text += "[RM0050]" + markup_literal(entry.name);
  return text + "<>";
}

}  // namespace

ReportNameScreen::Outcome ReportNameScreen::run() {
  while (true) {
    const int stored_count = show_reports();
    program_.at(report_location::kNameAsked);
    std::string name = kBlankName;
    if (program_.show(kNamePrompt, {name}) > 1) return Outcome::kMainMenu;

    Next next = Next::kChosen;
    if (name == kBlankName) {
      // A temporary procedure: never stored; the options screen gives it the values of a new report.
      program_.report_ = ReportDefinition();
      DefaultReport(program_.report_, program_.block().blank_file_name);
    } else {
      program_.at(report_location::kReportLookedFor);
      const std::optional<int> slot = FindReport(*program_.library_, name);
      next = slot ? load(*slot) : offer_new_report(name, stored_count);
    }
    if (next == Next::kChosen) return Outcome::kChosen;
    if (next == Next::kMainMenu) return Outcome::kMainMenu;
  }
}

int ReportNameScreen::show_reports() {
  program_.at(report_location::kReportsListed);
  program_.show_title_screen();
  program_.show(heading(program_.block().item_names[0]));
  const std::vector<ReportListEntry> names = ListReports(*program_.library_);
  program_.show(report_names_text(names));
  return static_cast<int>(names.size());
}

ReportNameScreen::Next ReportNameScreen::offer_new_report(const std::string& name, int stored_count) {
  program_.at(report_location::kNewReportAsked);
  int16_t answer = 1;  // no answer offered
  if (program_.show(kNewReportPrompt, {answer}) > 1 || answer != -1) return Next::kAskAgain;
  if (stored_count >= kMaxReports) {
    program_.at(report_location::kMaximumShown);
    program_.show(kMaximumMessage);
    return program_.pause() > 1 ? Next::kMainMenu : Next::kAskAgain;
  }
  // A new report has no slot until it is accepted and stored.
  program_.report_ = ReportDefinition();
  program_.report_.name = name;
  DefaultReport(program_.report_, program_.block().blank_file_name);
  return Next::kChosen;
}

ReportNameScreen::Next ReportNameScreen::load(int slot) {
  program_.at(report_location::kReportLoaded);
  ReportDamage damage;
  program_.report_ = LoadReport(*program_.library_, slot, program_.block().item_count, &damage);
  // A record with faults that loading mends is chosen as mended: the options and profile screens show
  // it before it runs, and accepting it stores it so.
  if (!damage.unloadable) return Next::kChosen;
  program_.at(report_location::kDamagedReportAsked);
  int16_t confirmed = 0;
  if (program_.show(damaged_record_prompt(kMessageRow, "Report", program_.report_.name), {confirmed}) > 1 ||
      confirmed != -1) {
    return Next::kAskAgain;
  }
  program_.at(report_location::kDamagedReportDeleted);
  program_.delete_report();
  return Next::kAskAgain;
}

}  // namespace rd
