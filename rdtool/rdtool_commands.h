#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "host/disk_services.h"
#include "host/file_system.h"
#include "index/keyed_access.h"
#include "rdtool/command_line.h"

namespace rd {

/// What a command of rdtool works with: the file system over the drives (drive C the current
/// directory; journaled, so that a change of a list is all or nothing), the keyed-access module
/// (initialised, over the same file system) and the two output streams.
struct ToolContext {
  FileSystem& files;
  KeyedAccess& keyed_access;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;  // a command that takes long shows its progress there
  DiskServices* disk = nullptr;  // the drives' free space; none: the host's, through the drive map
};

/// The operand count of a command that takes any number of operands.
inline constexpr int kAnyOperands = -1;

/// A command of rdtool: one row of the table that dispatch, the usage text and each command's help are
/// made from, so that a new command is one more row.
struct ToolCommand {
  std::string_view name;      // as typed: "check"
  std::string_view operands;  // as the usage shows them: "LIST"
  int operand_count;          // how many operands it takes (at least, with `more_operands`), or kAnyOperands
  std::span<const ToolOption> options;  // besides -h and --help
  std::string_view summary;             // its line in the command list: one line of 63 columns at most
  std::string_view help;                // what `rdtool COMMAND --help` prints after the usage line
  /// Carries out the command on a command line of its operand count; gives the exit status.
  int (*run)(ToolContext& context, const CommandLine& line);
  bool more_operands = false;  // it takes more operands than `operand_count` too
};

/// Every command, in the order the usage lists them.
std::span<const ToolCommand> tool_commands();

/// What `rdtool --help` prints: usage, the commands, LIST, the options and the exit statuses, in lines
/// of at most 80 columns.
std::string usage_text();
/// What `rdtool COMMAND --help` prints.
std::string command_help(const ToolCommand& command);

/// Runs rdtool on the words after its name: gives the exit status (0, 1, or 2; 2 also for a command line
/// rdtool does not take, which is told on `err`).
int run_rdtool(std::span<const std::string> words, ToolContext& context);

}  // namespace rd
