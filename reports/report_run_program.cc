#include "reports/report_run_program.h"

#include "frame/menu_program.h"

namespace rd {

std::optional<std::string> ReportRunProgram::run_program() {
  // No report can be defined yet, so there is nothing to run: hand back to RDPR, which shows its menu.
  block().pending_choice = command::kReportRunFinished;
  return std::string(program_name::kReport);
}

}  // namespace rd
