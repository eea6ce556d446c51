/*
 * Runs the menu loop of a program: a selection is stored in the hand-over block, then either
 * carried out here or answered with the name of the program that owns it. Because the choice stays
 * in the block, the next program finds it on arrival and dispatches it before showing a menu. The
 * menu texts are in the command arrangement while a command runs and are switched back before the
 * menu returns.
 */
#include "frame/menu_program.h"

#include <utility>

namespace rd {

namespace {

// Location numbers of the frame's own steps.
constexpr int32_t kMenuShown = 10;
constexpr int32_t kSelectionAsked = 20;
constexpr int32_t kCommandDispatched = 30;

}  // namespace

std::string_view owner_of_command(int16_t choice) {
  switch (choice) {
    case command::kSelectFile:
    case command::kUpdateFile:
      return program_name::kUpdate;
    case command::kProduceReport:
      return program_name::kReport;
    case command::kDefinePrintFormats:
      return program_name::kPrintFormats;
    case command::kDefineFile:
      return program_name::kDefineFile;
    case command::kCombineFiles:
      return program_name::kCombine;
    default:
      return {};
  }
}

// Its own inverse: a second call restores the first arrangement, so calls must stay paired around
// a command.
void switch_menu_arrangement(HandoverBlock& block) {
  std::swap(block.menu_texts[1], block.menu_texts[9]);
  std::swap(block.menu_texts[3], block.menu_texts[6]);
}

std::optional<std::string> MenuProgram::run_program() {
  start();
  HandoverBlock& b = block();
  bool ended = false;
  if (b.pending_choice > 0) {
    Outcome outcome = dispatch(b.pending_choice, ended);
    // End and a return to the menu both give an empty outcome, so `ended` must be tested first.
    if (ended) return std::nullopt;
    if (outcome) return outcome;
    switch_menu_arrangement(b);
  }
  while (true) {
    select_command();
    Outcome outcome = dispatch(b.pending_choice, ended);
    if (ended) return std::nullopt;
    if (outcome) return outcome;
    switch_menu_arrangement(b);
  }
}

void MenuProgram::select_command() {
  HandoverBlock& b = block();
  at(kMenuShown);
  if (redraw_menu) show(TextRun(std::span<const std::string>(b.menu_texts)));
  if (!b.current_file.empty()) {
    float used = static_cast<float>(b.used_count);
    float remaining = static_cast<float>(b.remaining_records());
    show(b.menu_texts[7], {b.current_file, used, remaining});
  }
  at(kSelectionAsked);
  while (true) {
    std::string answer = "  ";
    int16_t status = show(b.menu_texts[8], {answer});
    size_t found = b.menu_codes.find(answer);
    // Positions count from 1 and commands start at odd ones: "UF" is found at 2, giving position 3
    // and command 2, while "FU" gives position 2 and is refused with a beep.
    size_t position = found == std::string::npos ? 0 : found + 1;
    if (position % 2 == 1 && status <= 1) {
      b.pending_choice = static_cast<int16_t>((position + 1) / 2);
      switch_menu_arrangement(b);
      return;
    }
    beep();
  }
}

MenuProgram::Outcome MenuProgram::dispatch(int16_t choice, bool& ended) {
  at(kCommandDispatched);
  // Set before the command runs, so that clearing it in `carry_out` affects only the next menu.
  redraw_menu = true;
  if (choice == command::kEnd) {
    end();
    ended = true;
    return std::nullopt;
  }
  if (choice == command::kHelp) {
    help_.carry_out();
    return std::nullopt;
  }
  std::string_view owner = owner_of_command(choice);
  if (owner.empty()) return std::nullopt;  // RDPR's report-run return, or a number no command has
  if (owner == name_) return carry_out(choice);
  bool needs_list = choice == command::kProduceReport || choice == command::kDefinePrintFormats;
  if (needs_list && block().current_file.empty()) return list_needed(choice);
  return std::string(owner);
}

MenuProgram::Outcome MenuProgram::list_needed(int16_t) { return std::string(program_name::kUpdate); }

void MenuProgram::show_title_screen() { show(TextRun(std::span<const std::string>(block().menu_texts))); }

}  // namespace rd
