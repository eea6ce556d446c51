#include "formats/print_formats_program.h"

#include "frame/two_digits.h"

namespace rd {

void PrintFormatsProgram::start() {
  // The product name stands centred over the heading that carries the list title.
  int title_length = static_cast<int>(block().item_names[0].size());
  block().menu_texts[1] = "[S" + two_digits(title_length / 2 + 7) + "]";
}

MenuProgram::Outcome PrintFormatsProgram::carry_out(int16_t) {
  return not_available_yet("Define Print Formats");
}

}  // namespace rd
