#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rd {

/// List files, screens and the printer hold one byte per character in code page 437, as the DOS system
/// kept them; the terminal, the printer and host file names use Unicode (UTF-8).

/// The Unicode code point of a code page 437 byte. Bytes 1 to 31 and 127 map to their graphic glyphs;
/// byte 0 maps to U+0020 for display.
char32_t cp437_to_unicode(uint8_t byte);

/// The code page 437 byte of a code point, if the code page has it.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

/// A code page 437 text as UTF-8. Control bytes below 32 pass through as themselves when
/// `keep_controls` (printer output: CR, LF and form feed keep their meaning).
std::string cp437_to_utf8(std::string_view bytes, bool keep_controls = false);

/// A UTF-8 text as code page 437; characters the code page lacks become "?".
std::string utf8_to_cp437(std::string_view utf8);

}  // namespace rd
