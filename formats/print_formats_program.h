#pragma once

#include "frame/menu_program.h"

namespace rd {

/// RDDP: owns Define Print Formats.
class PrintFormatsProgram : public MenuProgram {
 public:
  explicit PrintFormatsProgram(ProgramContext& context) : MenuProgram(context, program_name::kPrintFormats) {}

 private:
  void start() override;
  Outcome carry_out(int16_t choice) override;
};

}  // namespace rd
