/*
 * Sorts the words after the program's name into a command, operands and options in one pass from
 * left to right. An option's meaning depends on the command, so the option table is asked only
 * once the command is known. Help is merely noted and takes effect after the loop, so an error
 * further along the line wins over it, while --version ahead of a command returns at once. The
 * stored options are then queried by long name.
 */
#include "rdtool/command_line.h"

namespace rd {
namespace {

bool is_help(const std::string& word) { return word == "-h" || word == "--help"; }

// Starts from a fresh CommandLine, so a command or operands already read are dropped and only the
// kind and the text reach the caller.
CommandLine error(std::string what) {
  CommandLine line;
  line.kind = CommandLine::Kind::kError;
  line.error = std::move(what);
  return line;
}

// The option of the command that `word` names (without any "=value"), or null.
const ToolOption* find_option(std::span<const ToolOption> options, std::string_view word) {
  for (const ToolOption& option : options) {
    if (word == option.name || (!option.short_name.empty() && word == option.short_name)) return &option;
  }
  return nullptr;
}

}  // namespace

bool CommandLine::has(std::string_view name) const {
  for (const auto& [given, value] : options)
    if (given == name) return true;
  return false;
}

// An empty result can also mean a switch, or a value given as empty ("--order="); has() tells
// these from an option not given.
std::string CommandLine::value_of(std::string_view name) const {
  std::string found;
  for (const auto& [given, value] : options)
    if (given == name) found = value;
  return found;
}

CommandLine parse_command_line(std::span<const std::string> words, OptionsOf options_of) {
  CommandLine line;
  bool options_end = false;
  bool help = false;
  bool have_command = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool option = !options_end && word.size() > 1 && word[0] == '-';
    if (!option) {
      if (!have_command) {
        line.command = word;
        have_command = true;
      } else {
        line.operands.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    if (is_help(word)) {
      help = true;
      continue;
    }
    if (word == "--version" && !have_command) {
      line.kind = CommandLine::Kind::kVersion;
      return line;
    }
    // Only a long option is split at "=": "--order=record" is looked up as "--order", but "-o=x"
    // is looked up whole. With npos, substr below takes the entire word.
    const size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
    const std::string_view written = std::string_view(word).substr(0, equals);
    const ToolOption* known =
        have_command && options_of ? find_option(options_of(line.command), written) : nullptr;
    if (!known) return error("unknown option '" + std::string(written) + "'");
    std::string value;
    if (!known->value.empty()) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // The next word is the value whatever it looks like, "--" and "-h" included; the increment
        // keeps the loop from reading it again.
        value = words[++i];
      } else {
        return error("the option '" + std::string(written) + "' needs a value (" + std::string(known->value) +
                     ")");
      }
    } else if (equals != std::string::npos) {
      return error("the option '" + std::string(written) + "' takes no value");
    }
    // Stored under the long name even when the short one was typed, since has() and value_of()
    // compare long names.
    line.options.emplace_back(std::string(known->name), std::move(value));
  }
  if (!have_command) {
    if (help) {
      line.kind = CommandLine::Kind::kUsage;
      return line;
    }
    return error("no command given");
  }
  line.kind = help ? CommandLine::Kind::kCommandHelp : CommandLine::Kind::kCommand;
  return line;
}

}  // namespace rd
