#pragma once

#include <string>
#include <string_view>

namespace rd {

/// A text the user typed (a list title, an item name), made safe to build into a screen text: "[" and "<"
/// would begin a code group or the field list, so they are written as V codes ("[V5B]", "[V3C]") and show
/// as themselves.
std::string markup_literal(std::string_view text);

}  // namespace rd
