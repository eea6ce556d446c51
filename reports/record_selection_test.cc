#include "reports/record_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_names.h"

namespace rd {
namespace {

// Code page 437 bytes of the letters the cases use.
const std::string kSmallUUmlaut = "\x81";      // ü
const std::string kCapitalUUmlaut = "\x9A";    // Ü
const std::string kSmallEAcute = "\x82";       // é
const std::string kCapitalEAcute = "\x90";     // É
const std::string kSmallCCedilla = "\x87";     // ç
const std::string kCapitalCCedilla = "\x80";   // Ç
const std::string kSmallACircumflex = "\x83";  // â, which has no capital in the code page

struct Criterion {
  int16_t conjunction;
  int16_t item;
  int16_t comparison;
  std::string value;
};

// A list of two items, NAME (10) and ZIP (5), and the block of a report over it.
HandoverBlock report_block(const std::vector<Criterion>& criteria) {
  HandoverBlock block;
  block.item_count = 2;
  block.item_lengths[1] = 10;
  block.item_lengths[2] = 5;
  for (int c = 1; c <= kMaxCriteria; ++c) {
    block.profile[3 * c] = conjunction::kDone;
  }
  for (size_t i = 0; i < criteria.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    block.profile[3 * c] = criteria[i].conjunction;
    block.profile[3 * c + 1] = criteria[i].item;
    block.profile[3 * c + 2] = criteria[i].comparison;
    block.profile_values[c - 1] = criteria[i].value;
  }
  block.profile[33] = conjunction::kDone;
  return block;
}

// A record of that list, its values blank-padded to the item lengths as the data file gives them.
DataRecord record_of(const std::string& name, const std::string& zip = "") {
  DataRecord record;
  record.link = -1;
  record.values[1] = name;
  record.values[1].resize(10, ' ');
  record.values[2] = zip;
  record.values[2].resize(5, ' ');
  return record;
}

bool matches(const std::vector<Criterion>& criteria, const DataRecord& record) {
  return SelectionProfile(report_block(criteria)).MatchRecord(record);
}

// One criterion on the item NAME against one record.
struct ComparisonCase {
  std::string why;
  std::string item;
  int16_t comparison;
  std::string value;
  bool selected;
};

void PrintTo(const ComparisonCase& c, std::ostream* os) {
  *os << c.why << ": item " << printable(c.item) << ", code " << c.comparison << ", value "
      << printable(c.value);
}

class ComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ComparisonTest, SelectsTheRecordOrNot) {
  const ComparisonCase& c = GetParam();
  EXPECT_EQ(matches({{conjunction::kForWhich, 1, c.comparison, c.value}}, record_of(c.item)), c.selected);
}

using namespace comparison;

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, ComparisonTest,
    ::testing::Values(
        // Only the first five characters take part: the item begins with the value.
        ComparisonCase{"SMITHSON equals SMITH", "SMITHSON", kEquals, "SMITH", true},
        ComparisonCase{"SMITHSON is not greater than SMITH", "SMITHSON", kGreaterThan, "SMITH", false},
        ComparisonCase{"SMITHSON is equal or greater than SMITH", "SMITHSON", kEqualOrGreater, "SMITH", true},
        ComparisonCase{"SMITHSON is equal or less than SMITH", "SMITHSON", kEqualOrLess, "SMITH", true},
        ComparisonCase{"SMITHSOM is less than SMITHSON", "SMITHSOM", kLessThan, "SMITHSON", true},
        // Item characters are folded to capitals, value characters are not.
        ComparisonCase{"Smith equals SMITH", "Smith", kEquals, "SMITH", true},
        ComparisonCase{"Smith does not equal Smith", "Smith", kEquals, "Smith", false},
        ComparisonCase{"Smith is less than Smith", "Smith", kLessThan, "Smith", true},
        // Wildcards.
        ComparisonCase{"3 and four wildcards equals 31234", "31234", kEquals, "3????", true},
        ComparisonCase{"3 and four wildcards equals 3", "3", kEquals, "3????", true},
        ComparisonCase{"3 and four wildcards does not equal 41234", "41234", kEquals, "3????", false},
        ComparisonCase{"two wildcards are not less than anything", "ABC", kLessThan, "??", false},
        ComparisonCase{"two wildcards are not greater than anything", "ABC", kGreaterThan, "??", false},
        ComparisonCase{"a wildcard inside matches any character", "SMYTH", kEquals, "SM?TH", true},
        // An empty value makes every record equal.
        ComparisonCase{"an empty value equals", "ANYTHING", kEquals, "", true},
        ComparisonCase{"an empty value is not less", "ANYTHING", kLessThan, "", false},
        // A value longer than the item is compared over the item's length only.
        ComparisonCase{"a longer value equals over the item length", "ABCDEFGHIJ", kEquals, "ABCDEFGHIJKL",
                       true},
        // By character code, no numeric meaning.
        ComparisonCase{"10 is less than 9", "10", kLessThan, "9", true},
        ComparisonCase{"10 is not greater than 9", "10", kGreaterThan, "9", false},
        // The value search.
        ComparisonCase{"JOANNE contains ANN", "JOANNE", kContains, "ANN", true},
        ComparisonCase{"ann arbor contains ANN", "ann arbor", kContains, "ANN", true},
        ComparisonCase{"JOANNE does not exclude ANN", "JOANNE", kExcludes, "ANN", false},
        ComparisonCase{"ann arbor does not exclude ANN", "ann arbor", kExcludes, "ANN", false},
        ComparisonCase{"SMITH excludes ANN", "SMITH", kExcludes, "ANN", true},
        ComparisonCase{"a value in small letters is never found", "ann arbor", kContains, "ann", false},
        ComparisonCase{"contains the empty value", "SMITH", kContains, "", true},
        ComparisonCase{"does not exclude the empty value", "SMITH", kExcludes, "", false},
        ComparisonCase{"an only A in first place is not found after a wildcard", "ABBOTT", kContains, "?A",
                       false},
        ComparisonCase{"an A after one character is found after a wildcard", "BART", kContains, "?A", true},
        ComparisonCase{"a later occurrence is tried after a failed one", "ANNE ANDY", kContains, "AND", true},
        ComparisonCase{"a wildcard inside the searched value", "JOANNE", kContains, "A?NE", true},
        ComparisonCase{"the match must lie inside the item", "ABCDEFGHAN", kContains, "ANN", false},
        ComparisonCase{"a value longer than the item is never contained", "ABCDEFGHIJ", kContains,
                       "ABCDEFGHIJK", false},
        ComparisonCase{"a value of only wildcards longer than the item is contained", "ABC", kContains,
                       "????????????", true},
        // A comparison code that is none of the seven.
        ComparisonCase{"comparison code 0 is never true", "SMITH", 0, "", false},
        ComparisonCase{"comparison code 8 is never true", "SMITH", 8, "", false}),
    NameBy<&ComparisonCase::why>());

// The letter folding for code page 437: the small letters with a capital in the code page fold to it, and
// no other code folds at all.
INSTANTIATE_TEST_SUITE_P(
    CodePage437Letters, ComparisonTest,
    ::testing::Values(
        ComparisonCase{"Muller with small u umlaut equals MULLER with capital", "M" + kSmallUUmlaut + "ller",
                       kEquals, "M" + kCapitalUUmlaut + "LLER", true},
        ComparisonCase{"MULLER with capital u umlaut equals itself", "M" + kCapitalUUmlaut + "LLER", kEquals,
                       "M" + kCapitalUUmlaut + "LLER", true},
        ComparisonCase{"MULLER with capital u umlaut does not fold to a control code",
                       "M" + kCapitalUUmlaut + "LLER", kEquals, std::string("M") + "\x1A" + "LLER", false},
        ComparisonCase{"cafe with small e acute equals CAFE with capital", "caf" + kSmallEAcute, kEquals,
                       "CAF" + kCapitalEAcute, true},
        ComparisonCase{"a letter without a capital compares as itself", kSmallACircumflex + "me", kEquals,
                       kSmallACircumflex + "ME", true},
        ComparisonCase{"an open brace is not an open bracket", "{abc", kEquals, "[ABC", false},
        ComparisonCase{"an open brace equals an open brace", "{abc", kEquals, "{ABC", true},
        ComparisonCase{"a backquote is not folded", "`", kEquals, "`", true},
        ComparisonCase{"DEL is not an underscore", "\x7F", kEquals, "_", false},
        ComparisonCase{"Muller contains the capital u umlaut", "M" + kSmallUUmlaut + "ller", kContains,
                       kCapitalUUmlaut + "LL", true},
        ComparisonCase{"ca va contains the capital c cedilla", kSmallCCedilla + "a va", kContains,
                       kCapitalCCedilla + "A", true},
        ComparisonCase{"an open bracket is not found in an open brace", "x{y", kContains, "[Y", false}),
    NameBy<&ComparisonCase::why>());

TEST(LetterFoldingTest, FoldsExactlyTheSmallLettersThatHaveACapital) {
  const std::vector<std::pair<int, int>> folded = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                                   {0x86, 0x8F}, {0x91, 0x92}, {0xA4, 0xA5}, {0x94, 0x99}};
  for (int code = 0; code < 256; ++code) {
    int expected = code;
    if (code >= 'a' && code <= 'z') expected = code - 'a' + 'A';
    for (const auto& [small, capital] : folded) {
      if (code == small) expected = capital;
    }
    EXPECT_EQ(fold_letter(static_cast<uint8_t>(code)), expected) << "code " << code;
  }
}

TEST(LetterFoldingTest, TheSmallFormIsTheLetterThatFoldsToTheCapital) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t c = static_cast<uint8_t>(code);
    if (fold_letter(c) != c) {
      EXPECT_EQ(small_letter(fold_letter(c)), c)
          << "code " << code << " folds, and is its capital's small form";
    }
    if (small_letter(c) != c) {
      EXPECT_EQ(fold_letter(small_letter(c)), c) << "code " << code << " has a small form that folds to it";
      EXPECT_EQ(fold_letter(c), c) << "code " << code << " is a capital: it stays";
    }
  }
  EXPECT_EQ(small_letter('1'), '1');
  EXPECT_EQ(small_letter('@'), '@') << "not the backquote that code OR 32 would give";
  EXPECT_EQ(small_letter('['), '[') << "not the open brace that code OR 32 would give";
}

TEST(CompareAtTest, ComparesFromAnOffsetInTheField) {
  // Value characters 2 to 3 ("BC") against field characters 3 + 2 to 3 + 3.
  EXPECT_EQ(CompareAt("xxxABCxx", "?BC", 1, 3), Order::kEqual);
  EXPECT_EQ(CompareAt("xxxABDxx", "?BC", 1, 3), Order::kGreater);
  EXPECT_EQ(CompareAt("xxxABAxx", "?BC", 1, 3), Order::kLess);
}

// Two levels of conjunctions, each evaluated from left to right. A criterion is made true or false by
// comparing NAME (YES) with YES or NO.
Criterion truth(int16_t conjunction, bool value) {
  return Criterion{conjunction, 1, kEquals, value ? "YES" : "NO"};
}

struct ProfileCase {
  std::string why;
  std::vector<Criterion> criteria;
  bool selected;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.why; }

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, SelectsTheRecordOrNot) {
  EXPECT_EQ(matches(GetParam().criteria, record_of("YES")), GetParam().selected);
}

using namespace conjunction;

INSTANTIATE_TEST_SUITE_P(
    Conjunctions, ProfileTest,
    ::testing::Values(
        ProfileCase{"an empty profile selects every record", {}, true},
        ProfileCase{"one false criterion", {truth(kForWhich, false)}, false},
        // A and B or C AND D is (((A and B) or C) AND D).
        ProfileCase{"A and B or C AND D with D true",
                    {truth(kForWhich, false), truth(kAnd, false), truth(kOr, true), truth(kGroupAnd, true)},
                    true},
        ProfileCase{"A and B or C AND D with D false",
                    {truth(kForWhich, false), truth(kAnd, false), truth(kOr, true), truth(kGroupAnd, false)},
                    false},
        // A or B and C is (A or B) and C: no precedence of and over or.
        ProfileCase{"A or B and C with A true",
                    {truth(kForWhich, true), truth(kOr, false), truth(kAnd, false)},
                    false},
        // (((A and B) or C) AND D) OR E.
        ProfileCase{"A and B or C AND D OR E with only E true",
                    {truth(kForWhich, false), truth(kAnd, false), truth(kOr, false), truth(kGroupAnd, false),
                     truth(kGroupOr, true)},
                    true},
        // (A OR B) AND C: the groups too are joined from left to right.
        ProfileCase{"A OR B AND C with A true and C false",
                    {truth(kForWhich, true), truth(kGroupOr, false), truth(kGroupAnd, false)},
                    false},
        ProfileCase{"A OR B and C with A true and B false",
                    {truth(kForWhich, true), truth(kGroupOr, false), truth(kAnd, true)},
                    true},
        // Criterion 1's stored code only chooses the words on the screen.
        ProfileCase{"criterion 1 stored with code OR still starts the profile",
                    {truth(kGroupOr, false), truth(kOr, true)},
                    true},
        ProfileCase{"ten criteria all true", std::vector<Criterion>(10, truth(kAnd, true)), true},
        ProfileCase{"ten criteria with the tenth false",
                    [] {
                      std::vector<Criterion> ten(10, truth(kAnd, true));
                      ten[9] = truth(kAnd, false);
                      return ten;
                    }(),
                    false}),
    NameBy<&ProfileCase::why>());

TEST(SelectionProfileTest, TheProfileEndsAtTheFirstDone) {
  // Criterion 2 is DONE: criterion 3, false, is not part of the profile.
  const std::vector<Criterion> criteria = {truth(kForWhich, true), truth(kDone, false), truth(kAnd, false)};
  const SelectionProfile profile(report_block(criteria));
  EXPECT_EQ(profile.criterion_count(), 1);
  EXPECT_TRUE(profile.MatchRecord(record_of("YES")));
}

TEST(SelectionProfileTest, ACriterionReadsItsOwnItem) {
  const DataRecord record = record_of("SMITH", "12345");
  EXPECT_TRUE(matches({{kForWhich, 2, kEquals, "123"}}, record));
  EXPECT_FALSE(matches({{kForWhich, 2, kEquals, "SMI"}}, record));
}

TEST(SelectionProfileTest, AnItemOutsideTheListComparesAsEmpty) {
  // Item 3 of a two-item list, and item 0: an empty item, equal to every value, containing none.
  for (int16_t item : {0, 3, -1, 15}) {
    EXPECT_TRUE(matches({{kForWhich, item, kEquals, "ABC"}}, record_of("ABC"))) << "item " << item;
    EXPECT_FALSE(matches({{kForWhich, item, kContains, "ABC"}}, record_of("ABC"))) << "item " << item;
  }
}

}  // namespace
}  // namespace rd
