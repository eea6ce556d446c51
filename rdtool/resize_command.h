#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"
#include "repair/list_resize.h"
#include "storage/file_definition.h"

namespace rd {

/// The options of `rdtool resize`: --truncate.
std::span<const ToolOption> resize_options();

/// The new lengths that the operands ITEM=LENGTH ask of a list of `definition`: ITEM is an item's
/// number or its name as rdtool export names its column (letter case aside), LENGTH a number of
/// characters. None, with `error` saying why, for an operand that is not one.
std::optional<std::vector<ItemLength>> parse_item_lengths(std::span<const std::string> operands,
                                                          const FileDefinition& definition,
                                                          std::string* error);

/// `rdtool resize LIST ITEM=LENGTH...`: the items' lengths changed in place (repair/list_resize.h);
/// prints each value cut (or, without --truncate, each that would be, and then nothing is changed),
/// each print format whose placed item no longer fits, what was resized and how the list checks. 0
/// resized (or nothing to change), 1 refused and nothing written, 2 the list could not be read or
/// written (it is then as it was) or the command line is wrong.
int run_resize(ToolContext& context, const CommandLine& line);

}  // namespace rd
