#include "rdtool/command_line.h"

namespace rd {
namespace {

bool is_help(const std::string& word) { return word == "-h" || word == "--help"; }

CommandLine error(std::string what) {
  CommandLine line;
  line.kind = CommandLine::Kind::kError;
  line.error = std::move(what);
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> words) {
  CommandLine line;
  bool options_end = false;
  bool help = false;
  bool have_command = false;
  for (const std::string& word : words) {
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
    } else if (is_help(word)) {
      help = true;
    } else if (word == "--version" && !have_command) {
      line.kind = CommandLine::Kind::kVersion;
      return line;
    } else {
      return error("unknown option '" + word + "'");
    }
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
