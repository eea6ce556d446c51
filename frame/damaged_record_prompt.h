#pragma once

#include <string>
#include <string_view>

namespace rd {

/// The question a program asks on its message row `row` when the stored print format or report a user
/// named cannot be loaded: "KIND NAME is damaged - Delete (Y/N)?" ("Format JUNE is damaged - ..."),
/// the name without its trailing blanks and shown as typed, with a bell and a yes/no field one column
/// after the question mark. The caller presets the answer to no (0).
std::string damaged_record_prompt(int row, std::string_view kind, std::string_view name);

}  // namespace rd
