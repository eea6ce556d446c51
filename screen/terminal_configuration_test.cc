/*
 * Checks the parser's fault count and the matching of keystrokes against the built-in
 * configuration. The fault cases each start from the valid built-in text, change it and compare
 * the exact count, so a change that sets off a second check by accident fails too.
 */
#include "screen/terminal_configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/test_names.h"

namespace rd {
namespace {

TEST(TerminalConfiguration, BuiltInIsValid) {
  std::string text = TerminalConfiguration::built_in_text();
  EXPECT_EQ(text.size(), 68u);
  EXPECT_EQ(text[0], '.');
  // Starts at a value parse cannot produce, so a parse that left the count unset would fail the
  // test.
  int errors = -1;
  TerminalConfiguration config = TerminalConfiguration::parse(text, errors);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(config.decimal_point(), '.');
  EXPECT_EQ(config.minus(), '-');
  EXPECT_EQ(config.yes_letter(), 'Y');
  EXPECT_EQ(config.no_letter(), 'N');
}

struct FaultCase {
  const char* comment;
  std::function<void(std::string&)> damage;
  int errors;
};

// Offsets follow 16 + 4k. Giving F9 to the spare key writes 67 at 16 + 24 + 1 = 41; key 4 already
// has that scan code at 33, so the pair 4 and 6 counts one fault. Clearing offset 16 is enough to
// lose RETURN because its second alternative is already (0, 0).
const FaultCase kFaultCases[] = {
    {"one character short", [](std::string& t) { t.pop_back(); }, 1},
    {"one character long", [](std::string& t) { t += ' '; }, 1},
    {"empty", [](std::string& t) { t.clear(); }, 1},
    {"yes letter a digit", [](std::string& t) { t[11] = '1'; }, 1},
    {"no letter a blank", [](std::string& t) { t[12] = ' '; }, 1},
    {"yes and no the same letter in either case", [](std::string& t) { t[12] = 'y'; }, 1},
    {"decimal point a digit", [](std::string& t) { t[0] = '5'; }, 1},
    {"minus a control character", [](std::string& t) { t[9] = 0; }, 1},
    {"decimal point and minus the same", [](std::string& t) { t[9] = '.'; }, 1},
    {"no RETURN key", [](std::string& t) { t[16] = 0; }, 1},
    {"no ESC key", [](std::string& t) { t[16 + 4 * 7] = 0; }, 1},
    {"F9 given to the spare key as well", [](std::string& t) { t[16 + 4 * 6 + 1] = 67; }, 1},
    {"RETURN given to Home as well", [](std::string& t) { t[16 + 4 * 1] = 13; }, 1},
    {"yes and no exchanged", [](std::string& t) { std::swap(t[11], t[12]); }, 0},
    {"other letters", [](std::string& t) { t[11] = 'J'; }, 0},
    {"a character alternative with a scan code after it", [](std::string& t) { t[16 + 1] = 28; }, 0},
    {"unused general characters are not checked",
     [](std::string& t) {
       // Of the 16 general characters parse reads offsets 0, 9, 11 and 12, so zeros at 1 and 13 go
       // unnoticed.
       t[1] = 0;
       t[13] = 0;
     },
     0},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, CountsFaults) {
  std::string text = TerminalConfiguration::built_in_text();
  GetParam().damage(text);
  int errors = -1;
  TerminalConfiguration::parse(text, errors);
  EXPECT_EQ(errors, GetParam().errors);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaultCases), NameBy<&FaultCase::comment>());

// The pairs are character, then scan code. The same 71 is tried in both places to show that
// neither is taken for the other, and (0, 0) must not match the empty alternatives that many keys
// have.
TEST(TerminalConfiguration, CharacterAndExtendedAlternativesAreToldApart) {
  TerminalConfiguration config = TerminalConfiguration::built_in();
  EXPECT_EQ(config.match({13, 28}),
            TerminalConfiguration::kReturn);  // the scan of a character key is ignored
  EXPECT_EQ(config.match({0, 71}), TerminalConfiguration::kHome);
  EXPECT_EQ(config.match({71, 0}), TerminalConfiguration::kNoKey);  // "G" is not Home
  EXPECT_EQ(config.match({0, 0}), TerminalConfiguration::kNoKey);   // the spare key (0, 0) matches nothing
}

}  // namespace
}  // namespace rd
