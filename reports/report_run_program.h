#pragma once

#include "frame/framed_program.h"

namespace rd {

/// RDPRX: runs the report that RDPR has put into the hand-over block, then hands back to RDPR.
class ReportRunProgram : public FramedProgram {
 public:
  explicit ReportRunProgram(ProgramContext& context) : FramedProgram(context) {}

 private:
  std::optional<std::string> run_program() override;
};

}  // namespace rd
