#include "reports/report_program.h"

#include "frame/two_digits.h"

namespace rd {

void ReportProgram::start() {
  int title_length = static_cast<int>(block().item_names[0].size());
  block().menu_texts[1] = "[S" + two_digits(title_length / 2 + 4) + "]";
}

MenuProgram::Outcome ReportProgram::carry_out(int16_t) { return not_available_yet("Produce Report"); }

}  // namespace rd
