#pragma once

#include "frame/menu_program.h"

namespace rd {

/// RDUF: the program RDSTART starts. It owns Select File and Update File and asks for a list before it
/// passes Produce Report or Define Print Formats on.
class UpdateProgram : public MenuProgram {
 public:
  explicit UpdateProgram(ProgramContext& context) : MenuProgram(context, program_name::kUpdate) {}

 private:
  Outcome carry_out(int16_t choice) override;
  Outcome list_needed(int16_t choice) override;
};

}  // namespace rd
