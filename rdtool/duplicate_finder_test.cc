// The normalising of a list's texts, the Jaro-Winkler similarity and the grouping of records that are
// likely one addressee.

#include "rdtool/duplicate_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/test_names.h"

namespace rd {
namespace {

// Checks duplicate matching from the bottom up: single texts, then pairs of texts, then lists of
// keys, then whole record lists and a matcher asked row by row. The text and similarity checks are
// tables of cases run through parameterised fixtures, so a new case is one more row. The grouping
// tests start from raw values, which pass through compare_keys first, so their results depend on
// the normalising as well. Their expected similarities are taken from jaro_winkler itself, which
// the table of similarities pins to numbers.
struct NormalisedCase {
  const char* why;
  std::string text;  // code page 437
  std::string normalised;
};

class NormalisedTextTest : public ::testing::TestWithParam<NormalisedCase> {};

TEST_P(NormalisedTextTest, Normalises) { EXPECT_EQ(normalised_text(GetParam().text), GetParam().normalised); }

// Some literals are split because a hex escape takes in every hex digit after it: "\xE1e" would be
// read as one character too large for a char, so the "e" starts a new literal. The same goes for
// the "B" after "\xC4".
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisedTextTest,
    ::testing::Values(NormalisedCase{"capitals in small letters", "SMITH John", "smithjohn"},
                      NormalisedCase{"accented small letters folded", "\x82\x81\xA4\x87\x86\x94",
                                     "eunc"
                                     "ao"},
                      NormalisedCase{"accented capitals folded", "\x90\x9A\xA5\x80\x8F\x99",
                                     "eunc"
                                     "ao"},
                      NormalisedCase{"sharp s and ae as two letters",
                                     "Stra\xE1"
                                     "e \x91\x92",
                                     "strasseaeae"},
                      NormalisedCase{"Greek letters stay", "\xE0\xE3", "\xE0\xE3"},
                      NormalisedCase{"punctuation dropped", "O'Brien-Smith, Jr.", "obriensmithjr"},
                      NormalisedCase{"runs of blanks dropped", "  Ann   Lee  ", "annlee"},
                      NormalisedCase{"box drawing and control bytes end a word",
                                     "A\xC4"
                                     "B\x01"
                                     "C",
                                     "abc"},
                      NormalisedCase{"Street as St", "12 Main Street", "12mainst"},
                      NormalisedCase{"St stays St", "12 Main St.", "12mainst"},
                      NormalisedCase{"Avenue and Ave as Ave", "Park Avenue / Park Ave", "parkaveparkave"},
                      NormalisedCase{"Apartment Apt and # as Apt", "Apartment 4 Apt. 4 #4", "apt4apt4apt4"},
                      NormalisedCase{"a street word inside a word stays", "Streetly Stavenue",
                                     "streetlystavenue"},
                      NormalisedCase{"other street words", "Road Drive Boulevard Lane Court Place Suite",
                                     "rddrblvdlnctplste"},
                      NormalisedCase{"blank text", "     ", ""}),
    NameBy<&NormalisedCase::why>());

// The texts go to jaro_winkler as they stand, without normalised_text, so the cases are written in
// normalised form already.
struct SimilarityCase {
  const char* why;
  const char* a;
  const char* b;
  double similarity;  // to three places
  bool near;          // at or above kNearSimilarity
};

class JaroWinklerTest : public ::testing::TestWithParam<SimilarityCase> {};

TEST_P(JaroWinklerTest, GivesTheSimilarity) {
  const SimilarityCase& c = GetParam();
  // The tolerance is half a unit of the third decimal place, to which the expected values are
  // rounded.
  EXPECT_NEAR(jaro_winkler(c.a, c.b), c.similarity, 0.0005);
  EXPECT_NEAR(jaro_winkler(c.b, c.a), c.similarity, 0.0005) << "either way round";
  EXPECT_EQ(jaro_winkler(c.a, c.b) >= kNearSimilarity, c.near);
}

// Worked for "12mainst" and "12mainstapt4": all 8 characters match, so Jaro is (8/8 + 8/12 + 1) /
// 3 = 0.889, and the four common first characters raise it by 0.4 of the remaining 0.111 to 0.933.
// For "john" and "joan" three characters match, giving 0.833, and two common first characters
// bring it only to 0.867, below the near limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, JaroWinklerTest,
    ::testing::Values(SimilarityCase{"equal", "smith", "smith", 1.0, true},
                      SimilarityCase{"both empty", "", "", 1.0, true},
                      SimilarityCase{"one empty", "smith", "", 0.0, false},
                      SimilarityCase{"nothing alike", "abc", "xyz", 0.0, false},
                      SimilarityCase{"a transposition", "martha", "marhta", 0.961, true},
                      SimilarityCase{"a letter left out", "johnson", "jonson", 0.962, true},
                      SimilarityCase{"a letter more at the end", "ann", "anne", 0.942, true},
                      SimilarityCase{"a common beginning counts", "dwayne", "duane", 0.840, false},
                      SimilarityCase{"another name", "john", "joan", 0.867, false},
                      SimilarityCase{"a longer street", "12mainst", "12mainstapt4", 0.933, true},
                      SimilarityCase{"another house number", "12mainst", "14mainst", 0.925, true},
                      SimilarityCase{"another street", "12mainst", "12elmst", 0.824, false}),
    NameBy<&SimilarityCase::why>());

TEST(LeastSimilarityTest, IsTheLeastItemAndStopsBelowTheThreshold) {
  const CompareKeys a = {"johnson", "john", "12mainst"};
  const CompareKeys b = {"jonson", "joan", "12mainst"};
  // The names give about 0.962 and 0.867 and the street 1, so the middle item decides: the result
  // is neither the first item's value nor an average.
  EXPECT_NEAR(least_similarity(a, b), jaro_winkler("john", "joan"), 1e-9);
  EXPECT_EQ(least_similarity(a, a), 1.0);
}

// Gives the rows record numbers from 3 upwards, so the row at index i is record i + 3; the
// expected groups below rely on this.
std::vector<ComparedRecord> records_of(const std::vector<std::vector<std::string>>& values) {
  std::vector<ComparedRecord> records;
  int number = 3;
  for (const auto& row : values) records.push_back({number++, compare_keys(row)});
  return records;
}

// Items: name, street, zip (the block item, place 2).
TEST(FindDuplicatesTest, ExactNearAndNoGroups) {
  // Records 4 and 9 share a block (zip 12345, "bro") and are compared, but "brownann" and
  // "brownbob" reach only 0.85: five of eight characters match for 0.75, raised by 0.4 of the
  // remaining 0.25.
  const std::vector<ComparedRecord> records = records_of({
      {"SMITH John", "12 Main Street", "12345"},   // 3
      {"Brown Ann", "1 Elm Rd", "12345"},          // 4
      {"smith, john", "12 MAIN ST.", "12345"},     // 5: exact with 3
      {"Johnson Mary", "7 Park Ave", "54321"},     // 6
      {"Johnsen Mary", "7 Park Avenue", "54321"},  // 7: near 6
      {"Smith John", "12 Main St", "99999"},       // 8: another zip, not near 3
      {"Brown Bob", "1 Elm Road", "12345"},        // 9: another first name, no group
      {"Johnson Mary", "7 Park Avenue", "54321"},  // 10: exact with 6, so in 6's near group too
  });
  const std::vector<DuplicateGroup> groups = find_duplicates(records, 2);
  // An assertion that ends the test, since the lines below index three groups.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].kind, DuplicateGroup::Kind::kExact);
  EXPECT_EQ(groups[0].records, (std::vector<int>{3, 5}));
  EXPECT_EQ(groups[1].kind, DuplicateGroup::Kind::kExact);
  EXPECT_EQ(groups[1].records, (std::vector<int>{6, 10}));
  EXPECT_EQ(groups[2].kind, DuplicateGroup::Kind::kNear);
  EXPECT_EQ(groups[2].records, (std::vector<int>{6, 7, 10}));
  // The street and zip keys of the linked records are equal, so the name alone sets the group's
  // similarity, about 0.964.
  EXPECT_NEAR(groups[2].similarity, jaro_winkler("johnsonmary", "johnsenmary"), 1e-9);

  EXPECT_TRUE(find_duplicates(records_of({{"Smith", "1 A St", "1"}, {"Brown", "1 A St", "1"}}), 2).empty());
}

TEST(FindDuplicatesTest, BlockingNeverMissesAnExactGroup) {
  // Equal keys share every block, whatever the blocking item; records far apart in the list, with many
  // others of other blocks between them, still make their group.
  // Records n and n + 250 are equal so, 250 records apart, with a different name in every block
  // between them.
  std::vector<std::vector<std::string>> values;
  for (int n = 0; n < 500; ++n) {
    // Both spellings normalise alike: "Name 7" and "NAME7" give "name7". The zip comes from the
    // same number, so the two records of a pair agree on every item.
    const int same = n % 250;
    values.push_back(
        {(n < 250 ? "Name " : "NAME") + std::to_string(same), "Street", std::to_string(same % 37)});
  }
  const std::vector<ComparedRecord> records = records_of(values);
  for (const std::optional<size_t> block_item : {std::optional<size_t>(2), std::optional<size_t>()}) {
    // Only exact groups are counted because near ones can arise as well: "name10" and "name121"
    // both have zip 10 and reach about 0.91.
    size_t exact_records = 0;
    for (const DuplicateGroup& group : find_duplicates(records, block_item))
      if (group.kind == DuplicateGroup::Kind::kExact) exact_records += group.records.size();
    // Every set of equal keys, counted by brute force.
    size_t expected = 0;
    for (size_t a = 0; a < records.size(); ++a) {
      for (size_t b = 0; b < records.size(); ++b) {
        if (a != b && records[a].keys == records[b].keys) {
          ++expected;
          // One equal partner is enough: each record counts once, which matches the sum of the
          // group sizes.
          break;
        }
      }
    }
    EXPECT_EQ(exact_records, expected) << (block_item ? "by zip" : "by first letters");
    // Keeps the comparison above from passing with nothing found on either side: all 500 records
    // must have a partner.
    EXPECT_EQ(expected, 500u);
  }
}

TEST(DuplicateMatcherTest, FindsARowBeforeItIsAdded) {
  DuplicateMatcher matcher(2);
  matcher.add(3, compare_keys(std::vector<std::string>{"Smith John", "12 Main Street", "12345"}));
  EXPECT_EQ(matcher.exact(compare_keys(std::vector<std::string>{"SMITH JOHN", "12 Main St", "12345"})), 3);
  EXPECT_EQ(matcher.exact(compare_keys(std::vector<std::string>{"Smith Jon", "12 Main St", "12345"})),
            std::nullopt);
  // "smithjon" and "smithjohn" reach about 0.978 and the other items are equal, so the row is near
  // record 3 although exact finds nothing.
  const auto near = matcher.near(compare_keys(std::vector<std::string>{"Smith Jon", "12 Main St", "12345"}));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].record, 3);
  // "12345" and "12346" are themselves 0.92 alike, above the near limit, so similarity alone would
  // accept this row; it is the block item, which must be equal, that keeps record 3 out.
  EXPECT_TRUE(
      matcher.near(compare_keys(std::vector<std::string>{"Smith Jon", "12 Main St", "12346"})).empty())
      << "another zip is another block";
}

}  // namespace
}  // namespace rd
