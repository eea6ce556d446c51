/*
 * Checks the item labels, the legend and the profile sentence as a user would read them. Names go
 * through the fixture into a hand-over block, ItemLegend::of reads that block, and ProfileText
 * joins the legend with a report from report_with. Apart from the label test and the plain legend
 * test, the text is then sent to the screen driver and judged by what stands on the screen, so
 * markup counts by its effect. The sentence tests show the heading first, because the sentence
 * goes on in the heading's row. Each test builds its own fixture, so no screen contents carry
 * over.
 */
#include "reports/profile_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/profile_screen_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Criteria below refer to these items by position, counted from 1: 5 is State and 6 is Zip. The
// blank third name continues item 2 and gets the label "Address/2" (3 - 2 + 1 = 2). Reordering the
// list changes the expected rows of the sentence tests.
const std::vector<TestItem> kAddressList = {
    {"Name", 20}, {"Address", 25}, {"", 25}, {"City", 15}, {"State", 2}, {"Zip", 5},
};

// Draws on the fixture's one screen over whatever earlier calls left there, so the order of calls
// within a test matters. The returned status is dropped; the tests judge by the screen.
void show(ProfileScreenFixture& fixture, const std::string& text) {
  int16_t status = 0;
  const int16_t count = 0;
  fixture.screen.show_screen(TextRun(text), status, {}, count);
}

// Both ends are included: 21 to 24 gives four entries. Trailing blanks are already trimmed, so a
// row of blanks compares equal to "" and a blank written at the end of a row goes unnoticed.
std::vector<std::string> rows(const ProfileScreenFixture& fixture, int first, int last) {
  std::vector<std::string> out;
  for (int row = first; row <= last; ++row) out.push_back(fixture.row(row));
  return out;
}

// --- Item labels and the legend ---------------------------------------------------------------------

struct LabelCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> labels;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// struct. A failure then prints the case's description instead of the raw bytes of the parameter.
void PrintTo(const LabelCase& the, std::ostream* os) { *os << the.what; }

class ItemLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ItemLabelTest, BlankNamesContinueTheNamedItemAbove) {
  std::vector<TestItem> items;
  // The length is a filler: ItemLegend::of reads only the names and the item count.
  for (const std::string& name : GetParam().names) items.push_back({name, 5});
  ProfileScreenFixture fixture(items);
  const ItemLegend legend = ItemLegend::of(fixture.block);
  std::vector<std::string> labels;
  for (int i = 1; i <= legend.item_count; ++i) labels.push_back(legend.label(i));
  EXPECT_EQ(labels, GetParam().labels);
  // Both neighbours of the valid range must be refused before the array is indexed. With a full
  // list, item_count + 1 would already lie past the end of `labels`.
  EXPECT_EQ(legend.label(0), "");
  EXPECT_EQ(legend.label(legend.item_count + 1), "");
}

// The part number counts from the nearest named item, which is itself part 1. In the second case
// item 4 follows "Zip" at item 3, giving 4 - 3 + 1 = 2; in the last, item 10 follows item 1,
// giving 10.
const LabelCase kLabelCases[] = {
    {"two continuations", {"Name", "Address", "", ""}, {"Name", "Address", "Address/2", "Address/3"}},
    {"each named item starts its own parts", {"Name", "", "Zip", ""}, {"Name", "Name/2", "Zip", "Zip/2"}},
    {"a name of blanks is blank", {"Phone", "   "}, {"Phone", "Phone/2"}},
    {"a blank first item has nothing to continue", {"", "City"}, {"", "City"}},
    {"part ten and more",
     {"Notes", "", "", "", "", "", "", "", "", ""},
     {"Notes", "Notes/2", "Notes/3", "Notes/4", "Notes/5", "Notes/6", "Notes/7", "Notes/8", "Notes/9",
      "Notes/10"}},
};
INSTANTIATE_TEST_SUITE_P(Names, ItemLabelTest, ::testing::ValuesIn(kLabelCases), NameBy<&LabelCase::what>());

// The parts add up to 55 columns (7 + 11 + 13 + 8 + 9 + 7), well under 80, so commas alone
// separate them and no "[R]" appears.
TEST(ItemLegendTest, ListsEveryItemByNumberAndLabel) {
  ProfileScreenFixture fixture(kAddressList);
  const ItemLegend legend = ItemLegend::of(fixture.block);
  EXPECT_EQ(legend.text, "[M2101KL] 1-Name, 2-Address, 3-Address/2, 4-City, 5-State, 6-Zip<>");
}

struct WrapCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> rows;  // rows 21 to 24
};
void PrintTo(const WrapCase& the, std::ostream* os) { *os << the.what; }

class LegendWrapTest : public ::testing::TestWithParam<WrapCase> {};

// Fourteen characters: the first item's part " 1-" and its name take 17 columns, every later one 18.
const std::string kA = "AAAAAAAAAAAAAA", kB = "BBBBBBBBBBBBBB", kC = "CCCCCCCCCCCCCC", kD = "DDDDDDDDDDDDDD";

TEST_P(LegendWrapTest, ARowPast80ColumnsStartsANewRowWithoutTheComma) {
  std::vector<TestItem> items;
  for (const std::string& name : GetParam().names) items.push_back({name, 5});
  ProfileScreenFixture fixture(items);
  // Puts a text on row 22 beforehand. A legend that fits on row 21 has to erase it, since the
  // first case expects rows 22 to 24 to be empty.
  show(fixture, "[M2201]below<>");
  show(fixture, ItemLegend::of(fixture.block).text);
  EXPECT_EQ(rows(fixture, 21, 24), GetParam().rows) << fixture.screen.screen().dump();
}

// Four names of fourteen letters take 17 + 3 * 18 = 71 columns. ", 5-EEEEE" adds 9 and reaches 80,
// which still fits; one letter more makes 81 and wraps, and the width restarts at 10 - 1 = 9. The
// third case also fills row 22 to its last column, so it shows that the following "[R]" moves down
// by one row, not two.
const WrapCase kWrapCases[] = {
    {"exactly 80 columns stay on the row",
     {kA, kB, kC, kD, "EEEEE"},
     {" 1-" + kA + ", 2-" + kB + ", 3-" + kC + ", 4-" + kD + ", 5-EEEEE", "", "", ""}},
    {"81 columns wrap",
     {kA, kB, kC, kD, "EEEEEE", "F"},
     {" 1-" + kA + ", 2-" + kB + ", 3-" + kC + ", 4-" + kD, " 5-EEEEEE, 6-F", "", ""}},
    // After a wrap the width starts again with the number part as written, without the comma: " 5-" and
    // 14 characters take 17, so the new row holds four such items and ", 9-XXXXX" up to column 80.
    {"the width starts again after a wrap",
     {kA, kB, kC, kD, kA, kB, kC, kD, "XXXXX", "", "", "", "", "Y"},
     {" 1-" + kA + ", 2-" + kB + ", 3-" + kC + ", 4-" + kD,
      " 5-" + kA + ", 6-" + kB + ", 7-" + kC + ", 8-" + kD + ", 9-XXXXX",
      " 10-XXXXX/2, 11-XXXXX/3, 12-XXXXX/4, 13-XXXXX/5, 14-Y", ""}},
    {"continuations wrap like names",
     {"Correspondence", "", "", "", "", "Y"},
     {" 1-Correspondence, 2-Correspondence/2, 3-Correspondence/3, 4-Correspondence/4",
      " 5-Correspondence/5, 6-Y", "", ""}},
};
INSTANTIATE_TEST_SUITE_P(Rows, LegendWrapTest, ::testing::ValuesIn(kWrapCases), NameBy<&WrapCase::what>());

// Row 1 holds a text outside the legend, so a name that acted as markup on the rest of the screen
// would be caught too. Item 3 shows that a label built from another item's name is protected as
// well.
TEST(ItemLegendTest, NamesAreShownAsTextNeverAsMarkup) {
  ProfileScreenFixture fixture({{"[C]", 5}, {"<Zip>", 5}, {"", 5}});
  show(fixture, "[M0101]kept<>");
  show(fixture, ItemLegend::of(fixture.block).text);
  EXPECT_EQ(fixture.row(1), "kept");
  EXPECT_EQ(fixture.row(21), " 1-[C], 2-<Zip>, 3-<Zip>/2");
}

// --- The sentence -----------------------------------------------------------------------------------

struct Criterion {
  // Initialisers give the codes in this order. An item or comparison of 0 means not yet chosen.
  int16_t conjunction, item, comparison;
  std::string value;
};

struct SentenceCase {
  const char* what;
  std::vector<Criterion> criteria;  // the profile ends after them (conjunction code 5)
  std::vector<std::string> rows;    // from row 5 on; the row after them is blank
};
void PrintTo(const SentenceCase& the, std::ostream* os) { *os << the.what; }

// Criteria count from 1 in the profile, but their values are stored from 0, so criterion c has its
// value at c - 1. At most kMaxCriteria criteria may be passed.
ReportDefinition report_with(const std::vector<Criterion>& criteria) {
  ReportDefinition report;
  for (size_t k = 0; k < criteria.size(); ++k) {
    const int c = static_cast<int>(k) + 1;
    report.profile[conjunction_entry(c)] = criteria[k].conjunction;
    report.profile[item_entry(c)] = criteria[k].item;
    report.profile[comparison_entry(c)] = criteria[k].comparison;
    report.values[k] = criteria[k].value;
  }
  // The end mark goes into the conjunction of the criterion after the last: two criteria put it at
  // criterion 3, none at criterion 1. A full profile has no such criterion, so the mark goes into
  // the separate closing entry.
  if (criteria.size() < kMaxCriteria)
    report.profile[conjunction_entry(static_cast<int>(criteria.size()) + 1)] = conjunction::kDone;
  else
    report.profile[kClosingEntry] = conjunction::kDone;
  return report;
}

class SentenceTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(SentenceTest, ReadsRowByRowUnderTheHeading) {
  ProfileScreenFixture fixture(kAddressList);
  show(fixture, "[M2401]Accept<>");  // what stands below the sentence on the profile screen is kept
  show(fixture, kProfileHeading);
  show(fixture, ProfileText(report_with(GetParam().criteria), ItemLegend::of(fixture.block)));
  std::vector<std::string> expected = GetParam().rows;
  // The row after the sentence must be blank, so a surplus criterion or a stray line fails the
  // comparison.
  expected.push_back("");
  EXPECT_EQ(rows(fixture, 5, 5 + static_cast<int>(expected.size()) - 1), expected)
      << fixture.screen.screen().dump();
  EXPECT_EQ(fixture.row(1), "");
}

using namespace conjunction;
using namespace comparison;

// Row counts differ from criteria counts, because "AND" and "OR" take a row of their own: the five
// criteria of the third case fill eight rows, one for the heading, five for the criteria and two
// for the group conjunctions.
const SentenceCase kSentenceCases[] = {
    {"empty profile", {}, {"Profile: Include all records"}},
    {"one group",
     {{kForWhich, 5, kEquals, "GA"}, {kAnd, 6, kGreaterThan, "30000"}},
     {"Profile: Include all records for which", "  State equals GA", "  and Zip is greater than 30000"}},
    {"groups on rows of their own",
     {{kForWhich, 5, kEquals, "GA"},
      {kOr, 5, kEquals, "FL"},
      {kGroupAnd, 6, kLessThan, "4"},
      {kGroupOr, 1, kContains, "SMITH"},
      {kAnd, 3, kExcludes, "BOX"}},
     {"Profile: Include all records for which", "  State equals GA", "  or State equals FL", "        AND",
      "  Zip is less than 4", "        OR", "  Name contains SMITH", "  and Address/2 excludes BOX"}},
    {"every comparison phrase",
     {{kForWhich, 1, kLessThan, "A"},
      {kAnd, 1, kEquals, "B"},
      {kAnd, 1, kGreaterThan, "C"},
      {kAnd, 1, kEqualOrGreater, "D"},
      {kAnd, 1, kEqualOrLess, "E"},
      {kAnd, 1, kContains, "F"},
      {kAnd, 1, kExcludes, "G"}},
     {"Profile: Include all records for which", "  Name is less than A", "  and Name equals B",
      "  and Name is greater than C", "  and Name equals or is greater than D",
      "  and Name equals or is less than E", "  and Name contains F", "  and Name excludes G"}},
    {"a criterion without its item shows its conjunction only",
     {{kForWhich, 5, kEquals, "GA"}, {kGroupOr, 0, 0, ""}},
     {"Profile: Include all records for which", "  State equals GA", "        OR"}},
    {"a criterion without its comparison shows its item only",
     {{kForWhich, 4, 0, ""}},
     {"Profile: Include all records for which", "  City"}},
    {"an empty value",
     {{kForWhich, 4, kEquals, ""}},
     {"Profile: Include all records for which", "  City equals"}},
    {"values are text never markup",
     {{kForWhich, 1, kEquals, "[C]"}, {kAnd, 2, kContains, "<1>[K]"}},
     {"Profile: Include all records for which", "  Name equals [C]", "  and Address contains <1>[K]"}},
    {"ten criteria",
     {{kForWhich, 6, kEquals, "1"},
      {kAnd, 6, kEquals, "2"},
      {kAnd, 6, kEquals, "3"},
      {kAnd, 6, kEquals, "4"},
      {kAnd, 6, kEquals, "5"},
      {kAnd, 6, kEquals, "6"},
      {kAnd, 6, kEquals, "7"},
      {kAnd, 6, kEquals, "8"},
      {kAnd, 6, kEquals, "9"},
      {kOr, 6, kEquals, "10"}},
     {"Profile: Include all records for which", "  Zip equals 1", "  and Zip equals 2", "  and Zip equals 3",
      "  and Zip equals 4", "  and Zip equals 5", "  and Zip equals 6", "  and Zip equals 7",
      "  and Zip equals 8", "  and Zip equals 9", "  or Zip equals 10"}},
};
INSTANTIATE_TEST_SUITE_P(Profiles, SentenceTest, ::testing::ValuesIn(kSentenceCases),
                         NameBy<&SentenceCase::what>());

TEST(SentenceTest, ValuesStandInHighIntensity) {
  ProfileScreenFixture fixture(kAddressList);
  show(fixture, kProfileHeading);
  show(fixture, ProfileText(report_with({{kForWhich, 5, kEquals, "GA"}}), ItemLegend::of(fixture.block)));
  const VirtualScreen& screen = fixture.screen.screen();
  // Rows and columns count from 1. Row 6 opens with two blanks, so "State" fills columns 3 to 7,
  // "equals" 9 to 14, and the value begins at 16.
  EXPECT_FALSE(screen.at(5, 30).high);  // "for which"
  EXPECT_FALSE(screen.at(6, 3).high);   // "State"
  EXPECT_FALSE(screen.at(6, 9).high);   // "equals"
  EXPECT_TRUE(screen.at(6, 16).high);   // "GA"
  EXPECT_EQ(screen.at(6, 16).character, 'G');
}

// A stored profile is mended on reading, but the sentence is never what lets a stray code move the
// cursor: a criterion after the first whose conjunction code is not 1 to 4 ends it, and criterion 1
// reads "for which" whatever its code but 5.
struct StrayCodeCase {
  const char* what;
  int16_t first_conjunction, second_conjunction;
  std::vector<std::string> rows;
};
void PrintTo(const StrayCodeCase& the, std::ostream* os) { *os << the.what; }

class StrayCodeTest : public ::testing::TestWithParam<StrayCodeCase> {};

TEST_P(StrayCodeTest, EndsTheSentenceOrReadsForWhich) {
  ProfileScreenFixture fixture(kAddressList);
  // The third criterion is valid on purpose: if a stray second code were merely skipped, "and Zip
  // equals 2" would still appear and the case would fail.
  ReportDefinition report = report_with({{GetParam().first_conjunction, 5, kEquals, "GA"},
                                         {GetParam().second_conjunction, 6, kEquals, "1"},
                                         {kAnd, 6, kEquals, "2"}});
  show(fixture, kProfileHeading);
  show(fixture, ProfileText(report, ItemLegend::of(fixture.block)));
  std::vector<std::string> expected = GetParam().rows;
  expected.push_back("");
  EXPECT_EQ(rows(fixture, 5, 5 + static_cast<int>(expected.size()) - 1), expected);
}

// The codes 0, 6 and -1 lie on either side of the accepted range 1 to 4 and end the sentence at
// the second criterion. At the first criterion, 1 and 9 alike read "for which", and the criteria
// after it follow as usual.
const StrayCodeCase kStrayCodeCases[] = {
    {"for which after the first",
     kForWhich,
     kForWhich,
     {"Profile: Include all records for which", "  State equals GA"}},
    {"code 6 after the first", kForWhich, 6, {"Profile: Include all records for which", "  State equals GA"}},
    {"negative after the first",
     kForWhich,
     -1,
     {"Profile: Include all records for which", "  State equals GA"}},
    {"and at the first",
     kAnd,
     kAnd,
     {"Profile: Include all records for which", "  State equals GA", "  and Zip equals 1",
      "  and Zip equals 2"}},
    {"code 9 at the first",
     9,
     kAnd,
     {"Profile: Include all records for which", "  State equals GA", "  and Zip equals 1",
      "  and Zip equals 2"}},
};
INSTANTIATE_TEST_SUITE_P(Codes, StrayCodeTest, ::testing::ValuesIn(kStrayCodeCases),
                         NameBy<&StrayCodeCase::what>());

// Only item 0 makes ProfileText skip the rest of a criterion. Items 15 and -3 go on to an empty
// label, comparisons 8 and -1 to an empty phrase, and the value is still written, which leaves "X"
// and "Y" right behind their conjunction texts.
TEST(SentenceTest, ItemsAndComparisonsOutsideTheirRangesShowNothing) {
  ProfileScreenFixture fixture(kAddressList);
  show(fixture, kProfileHeading);
  show(fixture, ProfileText(report_with({{kForWhich, 15, 8, "X"}, {kAnd, -3, -1, "Y"}}),
                            ItemLegend::of(fixture.block)));
  EXPECT_EQ(rows(fixture, 6, 8), (std::vector<std::string>{"  X", "  and Y", ""}));
}

}  // namespace
}  // namespace rd
