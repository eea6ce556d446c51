/*
 * Turns curses input into PC keystrokes by way of two separate tables, one for function key codes
 * and one for characters, because the same number can mean different things in each. Pasted text
 * goes through the character table as well, then loses the control keys that typing may produce.
 */
#include "screen/curses_keys.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/code_page_437.h"

namespace rd {

namespace {

std::optional<KeyStroke> decode_function_key(uint32_t code) {
  switch (code) {
    case KEY_ENTER:
      return KeyStroke{13, 0};
    case KEY_BACKSPACE:
      return KeyStroke{8, 0};
    case KEY_DC:
      return KeyStroke{0, scan_code::kDel};
    case KEY_UP:
      return KeyStroke{0, scan_code::kUp};
    case KEY_DOWN:
      return KeyStroke{0, scan_code::kDown};
    case KEY_LEFT:
      return KeyStroke{0, scan_code::kLeft};
    case KEY_RIGHT:
      return KeyStroke{0, scan_code::kRight};
    case KEY_HOME:
      return KeyStroke{0, scan_code::kHome};
    case KEY_F(1):
      return KeyStroke{0, scan_code::kF1};
    case KEY_F(2):
      return KeyStroke{0, scan_code::kF2};
    case KEY_F(3):
      return KeyStroke{0, scan_code::kF3};
    case KEY_F(4):
      return KeyStroke{0, scan_code::kF4};
    case KEY_F(9):
      return KeyStroke{0, scan_code::kF9};
    default:
      return std::nullopt;
  }
}

std::optional<KeyStroke> decode_character(uint32_t code) {
  switch (code) {
    case '\r':
    case '\n':
      return KeyStroke{13, 0};
    case 27:
      return KeyStroke{27, 0};
    case 8:
    case 127:  // what most terminals send for the Backspace key
      return KeyStroke{8, 0};
    case '\t':
      return KeyStroke{9, 0};
    default:
      break;
  }
  // The control characters with a meaning have returned above; the rest stop here, before the code
  // page lookup.
  if (code < 32) return std::nullopt;
  std::optional<uint8_t> byte = unicode_to_cp437(static_cast<char32_t>(code));
  // The check is on the byte, not the code: U+266A maps to 13 and would otherwise pass as RETURN,
  // while U+00E9 maps to 0x82 and is kept.
  if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
  return KeyStroke{*byte, 0};
}

}  // namespace

std::optional<KeyStroke> decode_curses_input(CursesInput input) {
  return input.function_key ? decode_function_key(input.code) : decode_character(input.code);
}

uint8_t pasted_character(uint32_t code) {
  if (code == '\r' || code == '\n') return 13;
  std::optional<KeyStroke> key = decode_character(code);
  // Tab, ESC and Backspace decode to 9, 27 and 8, so they end as 0 here; line ends must be handled
  // before this test.
  if (!key || key->character < 32) return 0;
  return key->character;
}

}  // namespace rd
