#pragma once

#include "frame/menu_program.h"

namespace rd {

/// RDCF: owns Combine Files.
class CombineProgram : public MenuProgram {
 public:
  explicit CombineProgram(ProgramContext& context) : MenuProgram(context, program_name::kCombine) {}

 private:
  void start() override;
  Outcome carry_out(int16_t choice) override;
};

}  // namespace rd
