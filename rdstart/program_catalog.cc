/*
 * Turns a program's name into a new object of the matching class, built on the caller's context
 * and owned by the caller. No object is kept between calls, so a program's own members start anew
 * each time.
 */
#include "rdstart/program_catalog.h"

#include "combine/combine_program.h"
#include "define/define_file_program.h"
#include "formats/print_formats_program.h"
#include "frame/startup_program.h"
#include "reports/report_program.h"
#include "reports/report_run_program.h"
#include "update/update_program.h"

namespace rd {

std::unique_ptr<Program> make_program(std::string_view name, ProgramContext& context) {
  // Whole names are compared, so RDPR does not match RDPRX and the order of these tests is free.
  if (name == program_name::kStart) return std::make_unique<StartupProgram>(context);
  if (name == program_name::kUpdate) return std::make_unique<UpdateProgram>(context);
  if (name == program_name::kDefineFile) return std::make_unique<DefineFileProgram>(context);
  if (name == program_name::kPrintFormats) return std::make_unique<PrintFormatsProgram>(context);
  if (name == program_name::kReport) return std::make_unique<ReportProgram>(context);
  if (name == program_name::kReportRun) return std::make_unique<ReportRunProgram>(context);
  if (name == program_name::kCombine) return std::make_unique<CombineProgram>(context);
  // An unknown name raises no error here; the caller has to test for null.
  return nullptr;
}

}  // namespace rd
