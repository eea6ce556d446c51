#pragma once

#include <span>
#include <string>
#include <vector>

namespace rd {

/// rdtool's command line as given, before the command is looked up:
///   rdtool -h | --help | --version
///   rdtool COMMAND [-h | --help] [--] [OPERAND...]
/// Options stand anywhere after the command; "--" makes every word after it an operand, one that begins
/// with "-" included.
struct CommandLine {
  enum class Kind {
    kUsage,        // --help without a command
    kVersion,      // --version without a command
    kCommand,      // a command and its operands
    kCommandHelp,  // --help after a command
    kError,        // no command, or an option rdtool does not know
  };
  Kind kind = Kind::kError;
  std::string command;
  std::vector<std::string> operands;
  std::string error;  // kError: what is wrong, for "rdtool: ..."
};

/// Parses the words after the program's name.
CommandLine parse_command_line(std::span<const std::string> words);

}  // namespace rd
