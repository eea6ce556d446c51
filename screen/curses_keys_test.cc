#include "screen/curses_keys.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

namespace rd {
namespace {

struct KeyCase {
  const char* what;
  CursesInput input;
  std::optional<KeyStroke> expected;
};

KeyCase key_code(const char* what, uint32_t code, std::optional<KeyStroke> expected) {
  return {what, {true, code}, expected};
}
KeyCase character(const char* what, uint32_t code, std::optional<KeyStroke> expected) {
  return {what, {false, code}, expected};
}

constexpr KeyStroke pc(uint8_t byte) { return {byte, 0}; }
constexpr KeyStroke scan(uint8_t code) { return {0, code}; }

const KeyCase kCases[] = {
    // RETURN arrives in three forms, all one key.
    key_code("keypad Enter", KEY_ENTER, pc(13)),
    character("carriage return", '\r', pc(13)),
    character("line feed", '\n', pc(13)),
    character("ESC", 27, pc(27)),
    // Backspace as a key code, as DEL and as Ctrl-H.
    key_code("KEY_BACKSPACE", KEY_BACKSPACE, pc(8)),
    character("DEL byte", 127, pc(8)),
    character("Ctrl-H", 8, pc(8)),
    character("Tab", '\t', pc(9)),
    // Extended keys: character 0 and the PC scan code.
    key_code("Del", KEY_DC, scan(83)),
    key_code("Up", KEY_UP, scan(72)),
    key_code("Down", KEY_DOWN, scan(80)),
    key_code("Left", KEY_LEFT, scan(75)),
    key_code("Right", KEY_RIGHT, scan(77)),
    key_code("Home", KEY_HOME, scan(71)),
    key_code("F1", KEY_F(1), scan(59)),
    key_code("F2", KEY_F(2), scan(60)),
    key_code("F3", KEY_F(3), scan(61)),
    key_code("F4", KEY_F(4), scan(62)),
    key_code("F9", KEY_F(9), scan(67)),
    // Function keys the system has no use for.
    key_code("F5", KEY_F(5), std::nullopt),
    key_code("Page Down", KEY_NPAGE, std::nullopt),
    key_code("resize", KEY_RESIZE, std::nullopt),
    // Printable characters become their code page 437 bytes.
    character("letter", 'A', pc('A')),
    character("blank", ' ', pc(' ')),
    character("tilde, last ASCII", '~', pc('~')),
    character("e acute", 0x00E9, pc(0x82)),
    character("capital C cedilla, first upper byte", 0x00C7, pc(0x80)),
    character("u umlaut", 0x00FC, pc(0x81)),
    character("sharp s", 0x00DF, pc(0xE1)),
    character("pound sign", 0x00A3, pc(0x9C)),
    character("no-break space, last byte", 0x00A0, pc(0xFF)),
    // Characters the code page lacks are dropped.
    character("euro sign", 0x20AC, std::nullopt),
    character("CJK ideograph", 0x4E2D, std::nullopt),
    character("emoji beyond the BMP", 0x1F600, std::nullopt),
    // Other control characters are no keys of the system.
    character("Ctrl-A", 1, std::nullopt),
    character("NUL", 0, std::nullopt),
    // Glyphs of control bytes must not pose as control keys: the eighth note is byte 13 (RETURN).
    character("eighth note, byte 13", 0x266A, std::nullopt),
    character("left arrow glyph, byte 27", 0x2190, std::nullopt),
    character("house glyph, byte 127", 0x2302, std::nullopt),
};

TEST(CursesKeysTest, DecodesEachInput) {
  for (const KeyCase& c : kCases) {
    std::optional<KeyStroke> got = decode_curses_input(c.input);
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got && c.expected) {
      EXPECT_EQ(got->character, c.expected->character) << c.what;
      EXPECT_EQ(got->scan, c.expected->scan) << c.what;
    }
  }
}

// A key code and a character with the same number are different inputs: KEY_DOWN is 0402, which as a
// character is U+0102 (not in the code page).
TEST(CursesKeysTest, KeyCodeAndCharacterOfTheSameNumberDiffer) {
  EXPECT_EQ(decode_curses_input({true, KEY_DOWN}), scan(80));
  EXPECT_EQ(decode_curses_input({false, KEY_DOWN}), std::nullopt);
}

TEST(CursesKeysTest, PastedCharacters) {
  struct Case {
    const char* what;
    uint32_t code;
    uint8_t byte;
  } cases[] = {
      {"letter", 'A', 'A'},
      {"blank", ' ', ' '},
      {"e acute", 0x00E9, 0x82},
      {"carriage return ends the line", '\r', 13},
      {"line feed ends the line", '\n', 13},
      {"Tab is no character of a field", '\t', 0},
      {"ESC", 27, 0},
      {"DEL", 127, 0},
      {"euro sign, not in the code page", 0x20AC, 0},
      {"eighth note, the glyph of byte 13, is not a line end", 0x266A, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pasted_character(c.code), c.byte) << c.what;
}

}  // namespace
}  // namespace rd
