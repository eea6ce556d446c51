#pragma once

#include <span>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"

namespace rd {

/// The options of `rdtool duplicates`: --items, --csv, --remove, --dry-run.
std::span<const ToolOption> duplicates_options();

/// `rdtool duplicates LIST`: the groups of records of the list that are likely one addressee
/// (duplicate_finder.h), compared on the items --items names or else on those the item names suggest
/// for name, street and zip (or city); printed with their record numbers and values, or written into
/// the CSV host file that --csv names. With --remove, all but the first record of each exact group are
/// deleted as Update File deletes a record, as one change of the list; with --dry-run as well, only told.
/// 0 done, 2 the list could not be read or written (it is then as it was), the file could not be
/// written, or the command line is wrong.
int run_duplicates(ToolContext& context, const CommandLine& line);

}  // namespace rd
