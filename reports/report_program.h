#pragma once

#include "frame/menu_program.h"

namespace rd {

/// RDPR: owns Produce Report; RDPRX hands back to it after a run.
class ReportProgram : public MenuProgram {
 public:
  explicit ReportProgram(ProgramContext& context) : MenuProgram(context, program_name::kReport) {}

 private:
  void start() override;
  Outcome carry_out(int16_t choice) override;
};

}  // namespace rd
