#include "reports/report_program.h"

#include "frame/two_digits.h"
#include "reports/report_locations.h"
#include "storage/list_change.h"

namespace rd {

void ReportProgram::start() {
  HandoverBlock& b = block();
  int title_length = static_cast<int>(b.item_names[0].size());
  b.menu_texts[1] = "[S" + two_digits(title_length / 2 + 4) + "]";
  profile_.emplace(show_routine(), b, report_);
}

ShowRoutine ReportProgram::show_routine() {
  return [this](const TextRun& text, const std::vector<ScreenValue>& values) { return show(text, values); };
}

MenuProgram::Outcome ReportProgram::carry_out(int16_t choice) {
  if (block().current_file.empty()) return list_needed(choice);
  at(report_location::kCommandStarted);
  library_.emplace(open_library_file(resident().files, block().current_file));
  while (name_screen_.run() == ReportNameScreen::Outcome::kChosen) {
    if (Outcome handed_over = define_report()) return handed_over;  // the library file goes with RDPR
  }
  at(report_location::kCommandEnded);
  library_.reset();
  return std::nullopt;
}

MenuProgram::Outcome ReportProgram::define_report() {
  // A stored report just chosen is shown first; after the profile screen the options are asked.
  bool show_only = report_.slot.has_value();
  while (options_.run(show_only) == ReportOptions::Outcome::kProfile) {
    show_only = false;
    ProfileEditor::Outcome outcome;
    // A report that a full disk kept from being stored is accepted again on its profile screen.
    do {
      at(report_location::kProfileScreen);
      outcome = profile_->run();
    } while (outcome == ProfileEditor::Outcome::kAccepted && !store_report());
    switch (outcome) {
      case ProfileEditor::Outcome::kAccepted:
        return hand_over();
      case ProfileEditor::Outcome::kDelete:
        at(report_location::kReportDeleted);
        delete_report();
        return std::nullopt;
      case ProfileEditor::Outcome::kBack:
        break;  // the options screen, drawn anew
    }
  }
  return std::nullopt;
}

void ReportProgram::delete_report() {
  ListChange change(resident().files, block().current_file);
  DeleteReport(*library_, report_);  // a temporary procedure or a new report deletes nothing
  change.commit();
}

bool ReportProgram::store_report() {
  at(report_location::kReportStored);
  // A temporary procedure is never stored; a new report that finds no free entry is not stored (a
  // fifteenth is never started unless the directory is damaged) and still runs.
  const std::optional<int> slot = report_.slot;
  if (change_unless_disk_full(resident().files, block().current_file,
                              [&] { StoreReport(*library_, report_); })) {
    return true;
  }
  // The directory entry of a new report went with the rest of the change: it has none again.
  report_.slot = slot;
  at(report_location::kStoreDiskFullTold);
  tell_disk_full("[M2001ZLB]");
  return false;
}

MenuProgram::Outcome ReportProgram::hand_over() {
  at(report_location::kHandedOver);
  // The options checks have loaded the print format; the rest of the report goes in as accepted: its
  // profile and values, its options and the device, direction and sort path derived from them.
  put_report_handover(report_, block());
  return std::string(program_name::kReportRun);
}

}  // namespace rd
