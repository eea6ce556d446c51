#pragma once

#include <optional>
#include <string>

#include "frame/menu_program.h"
#include "labels/report_definition.h"
#include "reports/profile_editor.h"
#include "reports/report_name_screen.h"
#include "reports/report_options.h"
#include "storage/library_file.h"

namespace rd {

/// RDPR: owns Produce Report, the command through which the user chooses a report by name (a stored
/// one, a new one or a temporary procedure), edits its sort and output options and its selection
/// profile, and accepts it: the report is stored and handed to RDPRX, which runs it and hands back to
/// RDPR's menu (`pending_choice` 9).
///
/// The command keeps the list's library file open from its start until it returns to the menu or hands
/// over, and works on one report in memory (`report_`): nothing is written until the report is accepted
/// on the profile screen (its record, and for a new report its directory entry) or deleted (the
/// directory entry only). Each screen is an object of its own: ReportNameScreen (the stored reports and
/// the name prompt), ReportOptions (the options form, its checks and its accept prompt) and ProfileEditor
/// (the selection profile and the last accept prompt). Storing and the hand-over are here.
class ReportProgram : public MenuProgram {
 public:
  explicit ReportProgram(ProgramContext& context)
      : MenuProgram(context, program_name::kReport), name_screen_(*this), options_(*this) {}

 private:
  // The screens show their texts, number their steps and reach the hand-over block through the program.
  friend class ReportNameScreen;
  friend class ReportOptions;

  void start() override;
  Outcome carry_out(int16_t choice) override;

  /// The options and the profile of the report chosen on the report-name screen, until the user goes
  /// back to that screen (none) or accepts the report (the program to hand over to).
  Outcome define_report();
  /// Stores the accepted report (a new one takes a directory entry; a temporary procedure, or a new
  /// report that finds the reports half full, is not stored). False when the disk was full: the change
  /// was undone and told, and the report is as it was before.
  bool store_report();
  /// Puts the accepted report into the report fields of the hand-over block and hands control to RDPRX.
  Outcome hand_over();
  /// Deletes the report chosen (nothing for a temporary procedure or a new report), its directory entry
  /// and record together as one change of the list.
  void delete_report();

  /// The show routine the profile editor shows its screens through.
  ShowRoutine show_routine();

  // The state of one Produce Report command.
  std::optional<LibraryFile> library_;
  ReportDefinition report_;

  ReportNameScreen name_screen_;
  ReportOptions options_;
  // Built when RDPR starts, from the items of the current list (which cannot change while RDPR runs:
  // every command that changes the current list belongs to another program).
  std::optional<ProfileEditor> profile_;
};

}  // namespace rd
