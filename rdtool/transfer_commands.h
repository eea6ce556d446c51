#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"

namespace rd {

/// The options of `rdtool export`: -o FILE, --order WAY.
std::span<const ToolOption> export_options();
/// The options of `rdtool import`: --map, --truncate, --dry-run.
std::span<const ToolOption> import_options();

/// `rdtool export LIST`: the list's records in use as CSV (list_export.h) on standard output, or into
/// the host file that -o names, in the order --order asks (index, the default, or record). 0 written,
/// 2 the list could not be read, the file could not be written, or the command line is wrong.
int run_export(ToolContext& context, const CommandLine& line);

/// `rdtool import LIST FILE`: the rows of the CSV host file FILE checked against the list as a whole
/// (list_import.h) and, when none has a fault, added to it as one change; with --dry-run only checked.
/// Faults are printed one a line with their line and column, then what became of the file. 0 imported
/// (or, with --dry-run, found sound), 1 the file was refused and nothing imported, 2 the list or the
/// file could not be read, the list could not be written (it is then as it was), or the command line
/// is wrong.
int run_import(ToolContext& context, const CommandLine& line);

}  // namespace rd
