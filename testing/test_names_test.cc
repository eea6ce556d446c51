/*
 * Pins the exact names and escaped text that the test-name helpers produce, including empty input,
 * control characters and bytes above 0x7F. The helpers are pure functions, so each test compares
 * literals and needs no fixture.
 */
#include "testing/test_names.h"

#include <gtest/gtest.h>

namespace rd {
namespace {

TEST(TestNameTest, MakesAValidReadableName) {
  // In "FU{RET}" the brace ends the word FU, and RET is lowered after its first letter, giving
  // FURet.
  const struct {
    const char* text;
    const char* name;
  } kCases[] = {
      {"F at the last record shows it again", "FAtTheLastRecordShowsItAgain"},
      {"found at position 2: even", "FoundAtPosition2Even"},
      {"\"S \" is no code", "SIsNoCode"},
      {"the variable's length", "TheVariablesLength"},
      {"FU{RET}", "FURet"},  // a key of the key script becomes its word
      {"{ESC}{F1}{HOME}", "EscF1Home"},
      {"{{not a key}", "NotAKey"},  // braces around more than one word are punctuation
      {"\x1B", "Char27"},           // a byte that is not printable by its code: never the same as {ESC}
      {"a\rb\x7F", "AChar13BChar127"},
      {"caf\xC3\xA9", "CafChar195Char169"},
      {"", "Empty"},
      {"  !?", "Empty"},
  };
  for (const auto& c : kCases) EXPECT_EQ(test_name(c.text), c.name) << printable(c.text);
}

TEST(TestNameTest, SpellsEveryCharacterOfAFileName) {
  EXPECT_EQ(spelled_test_name("B:MEM.DAT"), "BColonMEMDotDAT");
  EXPECT_EQ(spelled_test_name("A\\B A\"B A*/~"), "ABackslashBBlankAQuoteBBlankAStarSlashTilde");
  // A tab has no spelled word, so it falls back to its decimal code, 9.
  EXPECT_EQ(spelled_test_name("A\tB"), "AChar9B");
  EXPECT_EQ(spelled_test_name(""), "Empty");
}

TEST(TestNameTest, JoinsPartsWithUnderscores) {
  EXPECT_EQ(test_name({"text field", "{DEL} at the end"}), "TextField_DelAtTheEnd");
}

TEST(TestNameTest, NameByTakesAFieldOrTheCaseItself) {
  struct Case {
    int number;
    const char* why;
  };
  const Case c{7, "the seventh case"};
  // The index, 0 here and 3 below, plays no part in the name.
  EXPECT_EQ(NameBy<&Case::why>()(::testing::TestParamInfo<Case>(c, 0)), "TheSeventhCase");
  EXPECT_EQ(NameBy<>()(::testing::TestParamInfo<const char*>("{RET}", 3)), "Ret");
}

TEST(PrintableTest, EscapesWhatIsNotPrintable) {
  EXPECT_EQ(printable("AB{RET}"), "\"AB{RET}\"");
  // Each byte is widened as unsigned, so 0xC3 prints as two hex digits even where char is signed.
  EXPECT_EQ(printable("\x1B\r\xC3\xA9"), "\"\\x1B\\x0D\\xC3\\xA9\"");
  EXPECT_EQ(printable("say \"hi\"\\"), "\"say \\\"hi\\\"\\\\\"");
}

}  // namespace
}  // namespace rd
