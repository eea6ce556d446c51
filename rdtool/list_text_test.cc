// A list's code page 437 texts as UTF-8 and back: the letters of names from other languages, line
// breaks, the bytes with glyphs, and the characters and bytes a list cannot hold, told with their place.

#include "rdtool/list_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rd {
namespace {

TEST(ListTextTest, ToUtf8) {
  // A hex escape takes in every hexadecimal digit that follows, so a literal is split where a
  // letter such as "e" comes next. The fields are std::string so that a value can hold a zero
  // byte, given with its length.
  const struct {
    std::string bytes;
    std::string utf8;
  } kCases[] = {
      {"Smith", "Smith"},
      {"M\x81ller", "M\xC3\xBCller"},  // ü
      {"\xA5\xA3\xA4"
       "ez",
       "\xC3\x91\xC3\xBA\xC3\xB1"
       "ez"},                                    // Ñúñez
      {"Zo\x89", "Zo\xC3\xAB"},                  // ë
      {"a\r\nb\nc", "a\r\nb\nc"},                // line breaks stay line breaks
      {std::string("a\0b", 3), "a b"},           // byte 0 shows as a blank
      {"\x01\x09", "\xE2\x98\xBA\xE2\x97\x8B"},  // other control bytes are their glyphs
      {"\xFF\xE1", "\xC2\xA0\xC3\x9F"},          // no-break space, sharp s
  };
  for (const auto& c : kCases) EXPECT_EQ(list_text_to_utf8(c.bytes), c.utf8) << c.utf8;
}

// Byte 0 is left out because it goes out as a blank and would come back as 0x20. For the rest, no
// two bytes may share a character, or one of them would not return as itself.
TEST(ListTextTest, FromUtf8GivesBackEveryByteButZero) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    ListTextFault fault;
    const std::optional<std::string> back = utf8_to_list_text(list_text_to_utf8(text), &fault);
    ASSERT_TRUE(back.has_value()) << byte << ": " << fault.text;
    EXPECT_EQ(*back, text) << byte;
  }
}

// An empty `fault` marks a row that must convert. Places count characters, not bytes. The
// surrogate row decodes to 0xD800 and is refused by the decoder, while U+1F600 decodes well and
// fails only at the code page lookup.
TEST(ListTextTest, FromUtf8) {
  const struct {
    const char* why;
    std::string utf8;
    std::string bytes;  // when it converts
    size_t character;   // else the character at fault, from 1
    std::string fault;
  } kCases[] = {
      {"names of other languages",
       "M\xC3\xBCller \xC3\x91\xC3\xBA\xC3\xB1"
       "ez Zo\xC3\xAB",
       "M\x81ller \xA5\xA3\xA4"
       "ez Zo\x89",
       0, ""},
      {"a tab and line breaks are their bytes", "a\tb\r\nc", "a\tb\r\nc", 0, ""},
      {"a character the code page has not", "ab\xE2\x82\xAC", "", 3,
       "\"\xE2\x82\xAC\" (U+20AC) is not a character a list can hold"},
      {"a character beyond the basic plane", "\xF0\x9F\x98\x80", "", 1,
       "\"\xF0\x9F\x98\x80\" (U+1F600) is not a character a list can hold"},
      {"NUL", std::string("a\0", 2), "", 2, "(U+0000) is not a character a list can hold"},
      {"Latin-1 bytes", "M\xFCller", "", 2,
       "byte 0xFC is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
      {"a sequence cut short at the end", "ab\xC3", "", 3,
       "byte 0xC3 is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
      {"a lead byte without its follower",
       "\xC3"
       "a",
       "", 1, "byte 0xC3 is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
      {"an overlong form", "\xC0\xAF", "", 1,
       "byte 0xC0 is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
      {"a surrogate", "\xED\xA0\x80", "", 1,
       "byte 0xED is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
      {"a follower byte alone", "\x80", "", 1,
       "byte 0x80 is not UTF-8 (a file in another encoding is saved as UTF-8 first)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new fault for each row keeps one row's result from passing for the next one's.
    ListTextFault fault;
    const std::optional<std::string> bytes = utf8_to_list_text(c.utf8, &fault);
    if (c.fault.empty()) {
      // Stops the test here on failure, since the next line reads the value.
      ASSERT_TRUE(bytes.has_value()) << fault.text;
      EXPECT_EQ(*bytes, c.bytes);
    } else {
      EXPECT_FALSE(bytes.has_value());
      EXPECT_EQ(fault.character, c.character);
      EXPECT_EQ(fault.text, c.fault);
    }
  }
}

TEST(ListTextTest, CapitalLetters) {
  EXPECT_EQ(capital_letters("Last name"), "LAST NAME");
  // Sharp s is U+00DF, one below the range of small letters that capital_letters looks at, so its
  // byte stays.
  EXPECT_EQ(capital_letters("Stra\xE1"
                            "e"),
            "STRA\xE1"
            "E")
      << "sharp s has no capital in the code page";
  EXPECT_EQ(capital_letters("\x81\x84\xA4\x87\x82"), "\x9A\x8E\xA5\x80\x90");  // üäñçé
  // à is U+00E0 and its capital U+00C0 has no byte, so the lookup gives none and the letter is
  // left as it was.
  EXPECT_EQ(capital_letters("\x85"), "\x85") << "à has no capital in the code page";
  EXPECT_EQ(capital_letters("1/2 #"), "1/2 #");
}

}  // namespace
}  // namespace rd
