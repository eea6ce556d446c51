#pragma once

#include <array>
#include <optional>
#include <string>

#include "frame/program.h"

namespace rd {

/// The built-in tables of RDSTART. Kept as data so that a test can hand RDSTART a faulty table.
struct StartupTables {
  /// Seven pairs of 3-digit codes (first code, second code): left, right, up, down, place, erase, end.
  std::string movement_key_line;
  std::string place_key_name;
  std::string erase_key_name;
  std::array<std::string, 10> menu_texts;
  /// Fourteen lines of 3-digit character codes: the 16 general characters, then the 13 key definitions.
  std::array<std::string, 14> configuration_lines;

  static const StartupTables& built_in();
};

/// The 68-character terminal configuration built from the configuration lines: start from 68 blanks and put
/// the character of each 3-digit group at the next position.
std::string build_terminal_configuration(const std::array<std::string, 14>& lines);

/// RDSTART: fills the hand-over block, starts the keyed-access module, installs the terminal configuration
/// and passes control to RDUF with the menu to show. It has no screen and no error trap of its own.
class StartupProgram : public Program {
 public:
  StartupProgram(ProgramContext& context, const StartupTables& tables = StartupTables::built_in())
      : context_(context), tables_(tables) {}
  std::optional<std::string> run() override;

 private:
  void fill_handover_block();

  ProgramContext& context_;
  const StartupTables& tables_;
};

}  // namespace rd
