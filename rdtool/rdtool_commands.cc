#include "rdtool/rdtool_commands.h"

#include <algorithm>

#include "rdtool/command_line.h"
#include "rdtool/list_commands.h"

namespace rd {
namespace {

constexpr std::string_view kVersion = "rdtool (Roster Desk) 2.00";
constexpr size_t kCommandColumn = 17;  // where a command's summary starts in the usage

// clang-format off
constexpr ToolCommand kCommands[] = {
    {"check", "LIST", 1,
     "tell every fault of the list's files in words; write nothing",
     "Checks the files of the list LIST against each other and prints each fault\n"
     "found in words, one line each: the library file's definition and directory;\n"
     "the data file's size, its header's counts against the records, the links of\n"
     "the records and the chain of released records; and each index file: its\n"
     "header and key length, every page's checksum, the order of its keys, and that\n"
     "every record in use is named exactly once by its key and every entry names a\n"
     "record in use. A last line says what was found and what mends it. Nothing is\n"
     "written.\n"
     "\n"
     "Exit status: 0 clean, 1 damaged, 2 the list could not be read.\n",
     run_check},
    {"rebuild", "LIST", 1,
     "write the indexes, counts and chain anew from the records",
     "Rebuilds the list LIST from the records in its data file: its header's counts\n"
     "are set from the records in use, a chain of released records that is cut or\n"
     "loops is written anew through every released record, and every index file is\n"
     "written anew with the keys of the records in use, sorted. No record in use is\n"
     "changed. The list is checked before and after; faults a rebuild cannot mend\n"
     "(a damaged definition, a data file cut short) need a backup copy.\n"
     "Make sure no rdstart has the list selected while it is rebuilt.\n"
     "\n"
     "Exit status: 0 rebuilt and clean, 1 damage a rebuild cannot mend remains,\n"
     "2 the list could not be read or written.\n",
     run_rebuild},
};
// clang-format on

const ToolCommand* find_command(std::string_view name) {
  for (const ToolCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string usage_line(const ToolCommand& command) {
  return "Usage: rdtool " + std::string(command.name) + " " + std::string(command.operands) + "\n";
}

// A command line rdtool does not take: what is wrong, and where the usage is told, on standard error.
int refuse(ToolContext& context, std::string_view who, const std::string& what, std::string_view help) {
  context.err << who << ": " << what << "\nTry '" << help << " --help' for more information.\n";
  return 2;
}

}  // namespace

std::span<const ToolCommand> tool_commands() { return kCommands; }

std::string usage_text() {
  std::string text =
      "Usage: rdtool COMMAND OPERAND...\n"
      "  or:  rdtool [COMMAND] --help\n"
      "  or:  rdtool --version\n"
      "Check the files of a Roster Desk list against each other, and rebuild its\n"
      "indexes and its chain of released records from its data file.\n"
      "\n"
      "Commands:\n";
  for (const ToolCommand& command : kCommands) {
    std::string head = "  " + std::string(command.name) + " " + std::string(command.operands);
    head.resize(std::max(head.size() + 1, kCommandColumn), ' ');
    text += head + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "LIST is a list's name as Roster Desk takes it: MEMBERS, or B:MEMBERS for a\n"
      "list on drive B. Drive C is the current directory; drives A to Z are the\n"
      "directories that ROSTER_DRIVE_A ... ROSTER_DRIVE_Z name, as for rdstart.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit; after a command, that command's\n"
      "      --version  show the version and exit\n"
      "  --             make every word after it an operand\n"
      "\n"
      "Exit status:\n"
      "  0  the list is clean (check), or rebuilt and clean (rebuild)\n"
      "  1  the list is damaged (check), or damage a rebuild cannot mend remains\n"
      "  2  the list could not be read or written, or the command line is wrong\n"
      "\n"
      "The manual page rdtool(1) says more; the manual of error numbers (ERRORS.md)\n"
      "says which fatal errors rdtool mends.\n";
  return text;
}

std::string command_help(const ToolCommand& command) {
  return usage_line(command) + std::string(command.help);
}

int run_rdtool(std::span<const std::string> words, ToolContext& context) {
  const CommandLine line = parse_command_line(words);
  switch (line.kind) {
    case CommandLine::Kind::kUsage:
      context.out << usage_text();
      return 0;
    case CommandLine::Kind::kVersion:
      context.out << kVersion << "\n";
      return 0;
    case CommandLine::Kind::kError:
      return refuse(context, "rdtool", line.error, "rdtool");
    case CommandLine::Kind::kCommand:
    case CommandLine::Kind::kCommandHelp:
      break;
  }
  const ToolCommand* command = find_command(line.command);
  if (!command) return refuse(context, "rdtool", "unknown command '" + line.command + "'", "rdtool");
  if (line.kind == CommandLine::Kind::kCommandHelp) {
    context.out << command_help(*command);
    return 0;
  }
  if (static_cast<int>(line.operands.size()) != command->operand_count) {
    const std::string who = "rdtool " + std::string(command->name);
    return refuse(context, who,
                  "give " + std::string(command->operands) + ", one " +
                      (command->operand_count == 1 ? "operand" : "of each"),
                  who);
  }
  return command->run(context, line.operands);
}

}  // namespace rd
