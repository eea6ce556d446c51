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

KeyCase Key(const char* what, uint32_t code, std::optional<KeyStroke> expected) {
  return {what, {true, code}, expected};
}
KeyCase Char(const char* what, uint32_t code, std::optional<KeyStroke> expected) {
  return {what, {false, code}, expected};
}

constexpr KeyStroke Pc(uint8_t character) { return {character, 0}; }
constexpr KeyStroke Scan(uint8_t scan) { return {0, scan}; }

const KeyCase kCases[] = {
    // RETURN arrives in three forms, all one key.
    Key("keypad Enter", KEY_ENTER, Pc(13)),
    Char("carriage return", '\r', Pc(13)),
    Char("line feed", '\n', Pc(13)),
    Char("ESC", 27, Pc(27)),
    // Backspace as a key code, as DEL and as Ctrl-H.
    Key("KEY_BACKSPACE", KEY_BACKSPACE, Pc(8)),
    Char("DEL byte", 127, Pc(8)),
    Char("Ctrl-H", 8, Pc(8)),
    Char("Tab", '\t', Pc(9)),
    // Extended keys: character 0 and the PC scan code.
    Key("Del", KEY_DC, Scan(83)),
    Key("Up", KEY_UP, Scan(72)),
    Key("Down", KEY_DOWN, Scan(80)),
    Key("Left", KEY_LEFT, Scan(75)),
    Key("Right", KEY_RIGHT, Scan(77)),
    Key("Home", KEY_HOME, Scan(71)),
    Key("F1", KEY_F(1), Scan(59)),
    Key("F2", KEY_F(2), Scan(60)),
    Key("F3", KEY_F(3), Scan(61)),
    Key("F4", KEY_F(4), Scan(62)),
    Key("F9", KEY_F(9), Scan(67)),
    // Function keys the system has no use for.
    Key("F5", KEY_F(5), std::nullopt),
    Key("Page Down", KEY_NPAGE, std::nullopt),
    Key("resize", KEY_RESIZE, std::nullopt),
    // Printable characters become their code page 437 bytes.
    Char("letter", 'A', Pc('A')),
    Char("blank", ' ', Pc(' ')),
    Char("tilde, last ASCII", '~', Pc('~')),
    Char("e acute", 0x00E9, Pc(0x82)),
    Char("capital C cedilla, first upper byte", 0x00C7, Pc(0x80)),
    Char("u umlaut", 0x00FC, Pc(0x81)),
    Char("sharp s", 0x00DF, Pc(0xE1)),
    Char("pound sign", 0x00A3, Pc(0x9C)),
    Char("no-break space, last byte", 0x00A0, Pc(0xFF)),
    // Characters the code page lacks are dropped.
    Char("euro sign", 0x20AC, std::nullopt),
    Char("CJK ideograph", 0x4E2D, std::nullopt),
    Char("emoji beyond the BMP", 0x1F600, std::nullopt),
    // Other control characters are no keys of the system.
    Char("Ctrl-A", 1, std::nullopt),
    Char("NUL", 0, std::nullopt),
    // Glyphs of control bytes must not pose as control keys: the eighth note is byte 13 (RETURN).
    Char("eighth note, byte 13", 0x266A, std::nullopt),
    Char("left arrow glyph, byte 27", 0x2190, std::nullopt),
    Char("house glyph, byte 127", 0x2302, std::nullopt),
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
  EXPECT_EQ(decode_curses_input({true, KEY_DOWN}), Scan(80));
  EXPECT_EQ(decode_curses_input({false, KEY_DOWN}), std::nullopt);
}

}  // namespace
}  // namespace rd
