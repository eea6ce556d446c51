#include "storage/define_file_program.h"

namespace rd {

void DefineFileProgram::start() {
  // Define File's heading starts at column 1: the product name stands at the left too.
  block().menu_texts[1] = "  ";
}

MenuProgram::Outcome DefineFileProgram::carry_out(int16_t) { return not_available_yet("Define File"); }

}  // namespace rd
