#include "update/update_program.h"

namespace rd {

MenuProgram::Outcome UpdateProgram::carry_out(int16_t choice) {
  return not_available_yet(choice == command::kSelectFile ? "Select File" : "Update File");
}

MenuProgram::Outcome UpdateProgram::list_needed(int16_t) {
  // Select File is not available yet, so no list can be chosen: the command is dropped as after ESC.
  return not_available_yet("Select File");
}

}  // namespace rd
