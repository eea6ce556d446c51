#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rd {

/// An option a command of rdtool takes besides -h and --help.
struct ToolOption {
  std::string_view name;        // the long form: "--order"
  std::string_view short_name;  // the short form, or empty: "-o"
  std::string_view value;       // what it takes, as the usage shows it ("WAY"); empty for a switch
  std::string_view help;        // what the command's help says of it, lines of at most 80 columns
};

/// The options of command `command`: none for a command rdtool does not know.
using OptionsOf = std::span<const ToolOption> (*)(std::string_view command);

/// rdtool's command line as given, before the command is looked up:
///   rdtool -h | --help | --version
///   rdtool COMMAND [-h | --help] [OPTION...] [--] [OPERAND...]
/// Options stand anywhere after the command; "--" makes every word after it an operand, one that begins
/// with "-" included. An option that takes a value has it in the next word ("-o FILE", "--order record")
/// or after "=" in the same one ("--order=record").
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
  /// The command's options as given, in order, by long name: {"--order", "record"}; a switch has an
  /// empty value.
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;  // kError: what is wrong, for "rdtool: ..."

  /// Whether the switch or option `name` (long form) was given.
  bool has(std::string_view name) const;
  /// The value of the last `name` given; empty when none was.
  std::string value_of(std::string_view name) const;
};

/// Parses the words after the program's name; `options_of` gives the options of each command (none
/// when it is null).
CommandLine parse_command_line(std::span<const std::string> words, OptionsOf options_of = nullptr);

}  // namespace rd
