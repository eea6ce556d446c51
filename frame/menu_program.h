#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/framed_program.h"
#include "frame/help_command.h"

namespace rd {

/// Main-menu commands by their number in `pending_choice`.
namespace command {
constexpr int16_t kSelectFile = 1, kUpdateFile = 2, kProduceReport = 3, kDefinePrintFormats = 4;
constexpr int16_t kDefineFile = 5, kCombineFiles = 6, kHelp = 7, kEnd = 8;
constexpr int16_t kReportRunFinished = 9;  // RDPRX hands back to RDPR
}  // namespace command

/// The program that carries out a main-menu command (Help and End are carried out everywhere).
std::string_view owner_of_command(int16_t choice);

/// Exchanges `menu_texts` between the menu arrangement and the command arrangement (the title screen).
void switch_menu_arrangement(HandoverBlock& block);

/// The frame of the five programs that carry the main menu (RDUF, RDDF, RDDP, RDPR, RDCF): the menu, the
/// selection, and passing a command to the program that owns it.
class MenuProgram : public FramedProgram {
 protected:
  MenuProgram(ProgramContext& context, std::string_view name) : FramedProgram(context), name_(name) {}

  /// What a command leads to: back to the menu (none), or the program to pass control to.
  using Outcome = std::optional<std::string>;

  /// The program's start-up work, before `pending_choice` is looked at.
  virtual void start() {}
  /// Carries out a command this program owns.
  virtual Outcome carry_out(int16_t choice) = 0;
  /// Produce Report or Define Print Formats asked for while no list is current. RDUF asks for the list;
  /// the others pass the command to RDUF.
  virtual Outcome list_needed(int16_t choice);

  /// The title screen a command shows before its heading (`menu_texts` in the command arrangement).
  void show_title_screen();

  /// Whether the menu must be written again before the next selection. Select File left with ESC
  /// clears it: the menu is still on the screen.
  bool redraw_menu = true;

 private:
  std::optional<std::string> run_program() final;
  /// Carries out `pending_choice`: gives the program to pass control to, or none to show the menu.
  /// End is reported through `ended`.
  Outcome dispatch(int16_t choice, bool& ended);
  /// Shows the menu and reads a selection into `pending_choice`.
  void select_command();

  std::string_view name_;
  HelpCommand help_{context(), [this](int32_t location) { at(location); }};
};

}  // namespace rd
