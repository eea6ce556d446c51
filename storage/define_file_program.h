/*
 * Runs as a menu program under kDefineFile, whose start() puts two blanks into menu text 1.
 */
#pragma once

#include "frame/menu_program.h"

namespace rd {

/// RDDF: owns Define File.
class DefineFileProgram : public MenuProgram {
 public:
  explicit DefineFileProgram(ProgramContext& context) : MenuProgram(context, program_name::kDefineFile) {}

 private:
  void start() override;
  Outcome carry_out(int16_t choice) override;
};

}  // namespace rd
