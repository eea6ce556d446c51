#include "combine/combine_program.h"

namespace rd {

void CombineProgram::start() { block().menu_texts[1] = "   "; }

MenuProgram::Outcome CombineProgram::carry_out(int16_t) { return not_available_yet("Combine Files"); }

}  // namespace rd
