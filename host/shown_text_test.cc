/*
 * Runs shown_text over a table of texts, limits and expected results, then over one large input
 * with the default limit. The rows share a single parameterised test and take their names from
 * `why`. In the expected strings a backslash of the output is written doubled, so "\\x1B" is four
 * visible characters where "\x1B" is one byte.
 */
#include "host/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_names.h"

namespace rd {
namespace {

struct ShownCase {
  const char* why;
  std::string text;
  // Counts pieces of the input, not bytes of the output: an escaped byte, a doubled backslash and
  // a multi-byte character are one each.
  size_t most;
  std::string shown;
};

class ShownTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, ShowsTheTextSafely) {
  EXPECT_EQ(shown_text(GetParam().text, GetParam().most), GetParam().shown);
}

// The text with a NUL inside is built with its length, 9, because a plain literal would end at the
// NUL. The C1 row splits its literal because a hex escape takes in every hex digit that follows
// and would swallow the 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTextTest,
    ::testing::Values(
        ShownCase{"plain text as it is", "Street", 60, "Street"},
        ShownCase{"accented letters of UTF-8 as they are", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\xAE", 60,
                  "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\xAE"},
        ShownCase{"an escape sequence cannot reach the terminal", "\x1B[2Jname", 60, "\\x1B[2Jname"},
        ShownCase{"line ends, tab, NUL and DEL are escaped", std::string("a\r\nb\tc\0d\x7F", 9), 60,
                  "a\\x0D\\x0Ab\\x09c\\x00d\\x7F"},
        ShownCase{"a backslash is doubled, so an escape is never ambiguous", "a\\x1B", 60, "a\\\\x1B"},
        ShownCase{"a byte that is no UTF-8 (code page 437) is escaped", "M\x9ALLER", 60, "M\\x9ALLER"},
        ShownCase{"a C1 control in UTF-8 is escaped byte by byte",
                  "a\xC2\x9B"
                  "2J",
                  60, "a\\xC2\\x9B2J"},
        ShownCase{"an overlong form is escaped", "\xC0\xAF", 60, "\\xC0\\xAF"},
        ShownCase{"a surrogate is escaped", "\xED\xA0\x80", 60, "\\xED\\xA0\\x80"},
        ShownCase{"a character cut short at the end is escaped", "ab\xE2\x82", 60, "ab\\xE2\\x82"},
        ShownCase{"past the most characters the rest is cut", "abcdefgh", 5, "abcde..."},
        ShownCase{"a text of just the most characters is whole", "abcde", 5, "abcde"},
        ShownCase{"an escaped byte counts as one character", std::string(10, '\0'), 3, "\\x00\\x00\\x00..."},
        ShownCase{"a character of several bytes counts as one", "\xC3\xBC\xC3\xBC\xC3\xBC", 2,
                  "\xC3\xBC\xC3\xBC..."},
        ShownCase{"an empty text stays empty", "", 60, ""}),
    NameBy<&ShownCase::why>());

TEST(ShownTextTest, AMegabyteOfNulBytesShowsAsOneShortPiece) {
  const std::string shown = shown_text(std::string(1 << 20, '\0'));
  EXPECT_EQ(shown, [] {
    // Sixty escapes of four characters and the dots: 243 characters for 1,048,576 bytes of input.
    std::string expected;
    for (size_t i = 0; i < kShownTextLength; ++i) expected += "\\x00";
    return expected + "...";
  }());
}

}  // namespace
}  // namespace rd
