#pragma once

#include <memory>
#include <optional>
#include <string>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"

namespace rd {

/// The list name of an operand as the system takes it: "NAME" or "D:NAME", a name of one to eight
/// characters (no blank, ".", "/", "\", ":" or control character), in capitals as the DOS file system
/// keeps names. None, with `error` saying why, for any other operand.
std::optional<std::string> list_name_of(const std::string& operand, std::string* error);

/// The list name of `operand` for command `command`; none, told on `err`, when it is not one.
std::optional<std::string> list_operand(ToolContext& context, const std::string& command,
                                        const std::string& operand);

/// Tells on `err` that another process holds the lock of list `name` (Roster Desk has it current), and
/// gives exit status 2: a command never reads or writes a list in use.
int in_use(ToolContext& context, const std::string& command, const std::string& name);

/// Takes the lock of list `name` for command `command` and undoes a change of it cut short (told on
/// `err`) before the list is read. None, told, when another process has the list in use; a drive that
/// cannot be reached is left for reading the list to tell.
std::optional<std::unique_ptr<FileLock>> take_list(ToolContext& context, const std::string& command,
                                                   const std::string& name);

/// `rdtool check LIST`: prints each fault of the list in words, then a line saying what was found and
/// what mends it. 0 clean, 1 damaged, 2 could not read.
int run_check(ToolContext& context, const CommandLine& line);

/// `rdtool rebuild LIST`: prints the faults found, what was written and how the list checks after. 0
/// rebuilt and clean, 1 damage a rebuild cannot mend, 2 could not read or write.
int run_rebuild(ToolContext& context, const CommandLine& line);

}  // namespace rd
