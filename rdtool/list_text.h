#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rd {

/// The texts of a list (code page 437, one byte a character) as the UTF-8 of CSV, and back.

/// A list's text as UTF-8: each byte its character in code page 437, except CR and LF, which stay
/// themselves so that a value holding a line break keeps it as one, and byte 0, which the screens show
/// as a blank and becomes one.
std::string list_text_to_utf8(std::string_view bytes);

/// Why a UTF-8 text cannot be a list's text, and where: the character (from 1) at fault.
struct ListTextFault {
  size_t character = 0;  // from 1
  size_t offset = 0;     // of its first byte in the UTF-8 text
  std::string text;
};

/// A UTF-8 text as a list's text, each character its code page 437 byte (CR, LF and the other control
/// characters below 32 are the bytes of their codes). None, with `fault` told, at the first bytes that
/// are not UTF-8 or the first character code page 437 has not (NUL counts as one).
std::optional<std::string> utf8_to_list_text(std::string_view utf8, ListTextFault* fault);

/// A list's text with its letters in capitals, for telling names apart without regard to letter case:
/// ASCII letters and the accented letters whose capital code page 437 has (ä and Ä, ñ and Ñ, ...).
std::string capital_letters(std::string_view bytes);

}  // namespace rd
