#pragma once

#include <string>
#include <vector>

#include "labels/report_definition.h"

namespace rd {

class ReportProgram;

/// The report-name screen, the start of Produce Report: the heading with the list's title, the stored
/// reports under "Current Reports:" and the name prompt. A blank name is a temporary procedure, a stored
/// name loads that report, any other name offers a new report ("New procedure (Y/N)?") unless the list
/// already holds the most reports it can. It has no state of its own: what it chooses goes into the
/// program's report.
class ReportNameScreen {
 public:
  explicit ReportNameScreen(ReportProgram& program) : program_(program) {}

  enum class Outcome {
    kChosen,    // the program's report is the one chosen: temporary, stored (loaded) or new (defaults)
    kMainMenu,  // ESC at the name prompt or at the maximum message
  };

  /// Shows the screen and asks until a report is chosen or the user leaves for the main menu. A stored
  /// report whose record holds faults that loading mends is chosen as mended. One whose record cannot
  /// be loaded is not chosen: "Report NAME is damaged - Delete (Y/N)?" on the message row, and Y frees
  /// its directory entry as a deletion does; either way the name is asked again.
  Outcome run();

 private:
  enum class Next { kChosen, kAskAgain, kMainMenu };

  /// Clears the screen and shows the heading and the stored reports; gives their count.
  int show_reports();
  /// What follows a name that is not stored: the new-report question and the maximum message.
  Next offer_new_report(const std::string& name, int stored_count);
  /// Loads the stored report in `slot`; offers to delete one whose record cannot be loaded.
  Next load(int slot);

  ReportProgram& program_;
};

}  // namespace rd
