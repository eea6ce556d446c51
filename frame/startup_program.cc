/*
 * Prepares what the later programs rely on: digit tables become character codes, the hand-over
 * block gets its first values, and then the keyed-access module and the screen driver are set up
 * in that order. A failure in either module writes a console line and gives no next program, which
 * ends the run. On success control passes to RDUF with no choice pending.
 */
#include "frame/startup_program.h"

#include <cctype>
#include <vector>

#include "handover/list_limits.h"

namespace rd {

namespace {

// The codes of a table line: each 3-digit group in order; trailing blanks are not part of the line.
std::vector<int> three_digit_codes(const std::string& line) {
  // For an empty or all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so no
  // codes result.
  std::string digits = line.substr(0, line.find_last_not_of(' ') + 1);
  std::vector<int> codes;
  for (size_t i = 0; i + 3 <= digits.size(); i += 3) {
    int code = 0;
    for (size_t k = i; k < i + 3; ++k) {
      code = code * 10 + (std::isdigit(static_cast<unsigned char>(digits[k])) ? digits[k] - '0' : 0);
    }
    codes.push_back(code & 0xFF);
  }
  return codes;
}

const char kFatalErrorText[] =
    "[M2301KLB]* * FATAL ERROR:[S08]*** [H]SEE MANUAL FOR EXPLANATION[L] ***[R]* * LINE NUMBER:[H]"
    "<N231803O241806!";

}  // namespace

// Built on the first call and kept from then on. StartupProgram holds its tables by reference, so
// tables passed instead of these must outlive it.
const StartupTables& StartupTables::built_in() {
  static const StartupTables tables{
      "009000010000003000002000011000004000007000",
      "F3",
      "F9",
      {
          "[CL]",
          "[M0175]v2.00[M0134]",
          "ROSTER DESK",
          "",
          "[M0629H]SF[L] - Select File[M0729H]UF[L] - Update File[M0829H]PR[L] - Produce Report"
          "[M0929H]DP[L] - Define Print Formats[M1029H]DF[L] - Define File",
          "[M1129H]CF[L] - Combine Files[M1229H]? [L] - Get Help![M1329H]EN[L] - End Roster Desk"
          "[M1629L]Enter selection:",
          "<>",
          "[M2210L]Current file:[S21]Records used       Remaining[H]<A002400O003805O005705!",
          "[H]<C164602>",
          "[M0130]",
      },
      {
          "046091093255000047004047046045044089078032032000",
          "013000000000",  // 0 RETURN
          "000000000071",  // 1 Home
          "000060000080",  // 2 F2, Down arrow
          "000059000072",  // 3 F1, Up arrow
          "000067000000",  // 4 F9
          "127000000083",  // 5 character 127, Del
          "000000000000",  // 6 none
          "027000000000",  // 7 ESC
          "008000000000",  // 8 backspace
          "000000000075",  // 9 Left arrow
          "000000000077",  // 10 Right arrow
          "000061000000",  // 11 F3
          "000062000000",  // 12 F4
      },
  };
  return tables;
}

std::string build_terminal_configuration(const std::array<std::string, 14>& lines) {
  // A full table fills this exactly: 16 codes, then 13 lines of 4, make 68. A shorter one leaves
  // blanks at the end.
  std::string configuration(68, ' ');
  size_t position = 0;
  for (const std::string& line : lines) {
    for (int code : three_digit_codes(line)) {
      char character = static_cast<char>(code);
      if (position < configuration.size()) {
        configuration[position] = character;
      } else {
        configuration += character;  // an overlong table is passed on whole; the driver counts it a fault
      }
      ++position;
    }
  }
  return configuration;
}

void StartupProgram::fill_handover_block() {
  HandoverBlock& block = context_.block;

  // Movement keys: the prefix is the first code of the last pair that marks an extended key.
  std::vector<int> pairs = three_digit_codes(tables_.movement_key_line);
  // Exactly 14 codes keep the index 2 * k + 1 in range, up to 13; a short line is padded with
  // zeros and extra codes are cut.
  pairs.resize(14, 0);
  int prefix = 0;
  for (int k = 0; k < 7; ++k) {
    if (pairs[2 * k + 1] != 0) prefix = pairs[2 * k];
  }
  block.move_key_ext_codes = std::string(7, '\0');
  // The prefix takes element 0, so key k is at k + 1 here but at k in the extended table.
  block.move_key_codes = std::string(1, static_cast<char>(prefix)) + std::string(7, '\0');
  for (int k = 0; k < 7; ++k) {
    int first = pairs[2 * k], second = pairs[2 * k + 1];
    // With pairs (0, 75), (3, 0) and (27, 83) the prefix is 27: 75 and 83 go to the extended table
    // and 3 to `move_key_codes`. With prefix 0 the second codes are ignored.
    if (prefix == 0 || second == 0) {
      block.move_key_codes[k + 1] = static_cast<char>(first);
    } else {
      block.move_key_ext_codes[k] = static_cast<char>(second);
    }
  }

  block.max_items = kMaxItems;
  block.item_name_width = kItemNameWidth;
  block.current_file.clear();
  block.blank_file_name = std::string(10, ' ');
  for (int n = 1; n <= kMaxItems; ++n) {
    block.item_lengths[n] = 0;
    block.item_names[n].clear();
  }

  block.fatal_error_text = kFatalErrorText;
  block.fatal_end_prompt = "[M2428L]PRESS 'RETURN' TO END[H]<I005101>";
  block.help_line().clear();
  block.help_line_end() = "[R]<>";
  block.place_key_name = tables_.place_key_name;
  block.erase_key_name = tables_.erase_key_name;

  block.count_0 = 0;
  block.count_1 = 1;
  block.count_2 = 2;
  block.count_3 = 3;
  block.count_4 = 4;
  block.data_file_number = 1;
  block.library_file_number = 2;
  block.max_key_length = kMaxKeyLength;
  block.max_record_length = kMaxRecordLength;
  block.record_length = block.item_count = block.index_count = 0;
  block.high_record = block.free_head = block.capacity = block.used_count = 0;

  block.output_device = block.sort_by_work_files = block.ascending = block.reverse_item = 0;
  block.compress_lines = block.compress_spaces = block.continuous_forms = 0;
  block.report_copies = block.report_index = 0;
  block.output_file_name.clear();
  block.report_key.clear();

  block.beep_text = "[B]<>";
  block.clear_text = "[CL]<>";
  // Two characters per command, in the order of the command numbers: "? " is the seventh pair,
  // Help, and "EN" the eighth, End. `select_command` derives the number from the position, so
  // reordering changes which command runs.
  block.menu_codes = "SFUFPRDPDFCF? EN";
  block.menu_texts = tables_.menu_texts;
  block.continue_prompt = "[M2401]Press RETURN to continue or ESC to stop:<i240001>";
  block.drive_check_result = 0;
  block.longest_item_name = 0;
  block.blank_answer = " ";
}

std::optional<std::string> StartupProgram::run() {
  fill_handover_block();
  Resident& resident = context_.resident;

  int16_t status = 0;
  const int16_t count = 10;
  resident.keyed_access.InitKeyedAccess(status, count);
  // Tested before the screen driver is touched, so a failure here leaves the configuration
  // uninstalled; run_system reports the empty result from RDSTART as kStartupFailed.
  if (status != 0) {
    resident.terminal.write_console_line("SETUP ERROR");
    return std::nullopt;
  }

  std::string configuration = build_terminal_configuration(tables_.configuration_lines);
  int16_t errors = 0;
  resident.screen.install_configuration(configuration, errors);
  if (errors > 0) {
    resident.terminal.write_console_line("TERMINAL CONFIGURATION ERROR");
    return std::nullopt;
  }

  // With 0, `MenuProgram::run_program` skips its first dispatch and goes straight to the menu,
  // which fits the menu arrangement of the texts stored above.
  context_.block.pending_choice = 0;
  return std::string(program_name::kUpdate);
}

}  // namespace rd
