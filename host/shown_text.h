#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rd {

/// The longest piece of a file's text that a message shows, in characters.
inline constexpr size_t kShownTextLength = 60;

/// A text read from a file (a CSV cell, a name in a directory entry) as a message may show it on a
/// terminal: each control character, and each byte that is not part of a UTF-8 character, as "\xHH"
/// (a backslash as "\\"), so that no escape sequence of the file reaches the terminal and a message
/// stays one line; and past `most` characters the rest cut and "..." put in its place.
std::string shown_text(std::string_view text, size_t most = kShownTextLength);

}  // namespace rd
