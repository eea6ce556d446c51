#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"

namespace rd {

/// The items records are compared on (1 to n, in the order compared) and the place among them of the
/// item that blocks the comparisons (duplicate_finder.h).
struct ComparedItems {
  std::vector<int> items;
  std::optional<size_t> block_item;
};

/// The items whose names (`columns`, list_columns.h) suggest a name, a street, and a zip or (when no
/// item suggests a zip) a city, in item order: those rdtool duplicates compares by default.
ComparedItems suggested_items(const std::vector<std::string>& columns);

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
