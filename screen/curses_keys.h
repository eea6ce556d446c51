#pragma once

#include <cstdint>
#include <optional>

#include "screen/terminal.h"

namespace rd {

/// One input as wide-character curses reports it: a function key code (get_wch returned KEY_CODE_YES,
/// `code` is a KEY_ value) or a Unicode character.
struct CursesInput {
  bool function_key = false;
  uint32_t code = 0;
};

/// The PC keystroke for one curses input, or nothing when the input is no key the system knows: a
/// function key without a PC scan code here, a control character other than RETURN, ESC, Backspace and
/// Tab, or a character that code page 437 lacks. Characters whose code page 437 byte is a control code
/// (the glyphs of bytes 1 to 31 and 127) are refused too, so that typing such a glyph cannot act as
/// RETURN, ESC or another control key. KEY_RESIZE is the caller's business and gives nothing here.
std::optional<KeyStroke> decode_curses_input(CursesInput input);

/// The code page 437 byte for one character of a paste: printable characters as typed; a line end (CR
/// or LF) as 13, where a paste ends for a field; any other character, one the code page lacks or a
/// control character, as 0, which no field takes.
uint8_t pasted_character(uint32_t code);

}  // namespace rd
