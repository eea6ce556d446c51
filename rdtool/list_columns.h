#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/file_definition.h"

namespace rd {

/// The name of the CSV column that holds each record's label copies, after the items.
inline constexpr std::string_view kCopiesColumn = "copies";

/// The CSV column names of the items of `definition`, item 1 first, in code page 437: a named item by
/// its trimmed name; an item with a blank name continues the nearest named item above it and is named
/// by that name, "/" and its place in the run ("Address", "Address/2", "Address/3"). An item with no
/// named item above it (which only a damaged definition has) is "item" and its number.
std::vector<std::string> item_columns(const FileDefinition& definition);

}  // namespace rd
