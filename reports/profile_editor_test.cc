#include "reports/profile_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reports/profile_screen_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using namespace conjunction;
using namespace comparison;

// Items are numbered from 1 in this order, so State is 5 and Zip is 6. The item without a name
// appears in the legend as "Address/2", and the lengths 2 and 5 set the value fields of State and
// Zip.
const std::vector<TestItem> kAddressList = {
    {"Name", 20}, {"Address", 25}, {"", 25}, {"City", 15}, {"State", 2}, {"Zip", 5},
};

/// The keys that answer the Item, Comparison and Value prompts of one criterion.
std::string criterion(int item, int code, const std::string& value) {
  // An empty value leaves just the {RET}, which accepts the blank field. A value longer than its
  // field may be typed too: the surplus characters are dropped and the {RET} still ends the
  // prompt.
  return std::to_string(item) + "{RET}" + std::to_string(code) + "{RET}" + value + "{RET}";
}
/// The keys that answer a Conjunction prompt.
std::string joined_by(int code) { return std::to_string(code) + "{RET}"; }

// Text presets are recorded in quotation marks, which keeps their trailing blanks visible; number
// presets such as 0 are recorded without them.
std::string text_preset(const std::string& text) { return "\"" + text + "\""; }

/// The rows `first` to `last` of `screen`, trailing blanks removed.
std::vector<std::string> rows_of(const VirtualScreen& screen, int first, int last) {
  // Both ends count, so rows 5 to 8 give four strings and an expected list needs an entry for each
  // blank row.
  std::vector<std::string> out;
  for (int row = first; row <= last; ++row)
    out.push_back(ProfileScreenFixture::trimmed(screen.row_text(row)));
  return out;
}

/// The profile entries 3 to 33 as a list of criteria up to the end of the profile, for comparing.
struct EnteredCriterion {
  // The conjunction is the code that joins this criterion to the one before it, so the first
  // criterion of a list carries kForWhich.
  int16_t conjunction, item, comparison;
  std::string value;
  // Lets a whole list of criteria be compared in one EXPECT_EQ.
  bool operator==(const EnteredCriterion&) const = default;
};
// GoogleTest finds this function by its argument's type and uses it to show the criteria when a
// comparison fails.
void PrintTo(const EnteredCriterion& c, std::ostream* os) {
  *os << "{" << c.conjunction << ", " << c.item << ", " << c.comparison << ", " << printable(c.value) << "}";
}
// Stops at the length of the profile, so the code that ends the profile is not in the list and has
// to be checked on its own.
std::vector<EnteredCriterion> criteria_of(const ReportDefinition& report) {
  std::vector<EnteredCriterion> out;
  for (int c = 1; c <= profile_length(report.profile); ++c)
    out.push_back({report.conjunction(c), report.item(c), report.comparison(c), report.value(c)});
  return out;
}

// --- Entering a profile -----------------------------------------------------------------------------

TEST(ProfileEntryTest, TheSentenceGrowsWithEveryAnswer) {
  ProfileScreenFixture fixture(kAddressList);
  // The sort items lie in the same array as the criteria; they are set beforehand to show that
  // clearing and entering a profile leaves them alone.
  fixture.report.profile[sort_item_entry(1)] = 4;
  fixture.report.profile[sort_item_entry(2)] = 2;
  // The keys are typed before the editor runs, and each prompt takes its share up to the {RET}.
  fixture.terminal.type(criterion(5, kEquals, "GA") + joined_by(kAnd) + criterion(6, kGreaterThan, "30000") +
                        joined_by(kDone));
  fixture.editor().enter_profile();

  EXPECT_EQ(fixture.prompt_names(), (std::vector<std::string>{"Item", "Comparison", "Value", "Conjunction",
                                                              "Item", "Comparison", "Value", "Conjunction"}));
  EXPECT_EQ(criteria_of(fixture.report),
            (std::vector<EnteredCriterion>{{kForWhich, 5, kEquals, "GA"}, {kAnd, 6, kGreaterThan, "30000"}}));
  // Slot 3 got its 5 when the second value was accepted, and the DONE answer confirms it.
  EXPECT_EQ(fixture.report.conjunction(3), kDone);
  EXPECT_EQ(fixture.report.sort_item(1), 4);
  EXPECT_EQ(fixture.report.sort_item(2), 2);

  // The profile screen follows: heading and sentence, nothing below.
  EXPECT_EQ(rows_of(fixture.screen.screen(), 5, 8),
            (std::vector<std::string>{"Profile: Include all records for which", "  State equals GA",
                                      "  and Zip is greater than 30000", ""}));
  // The prompt area is blank again, because the entry ends by showing the profile screen anew.
  EXPECT_EQ(rows_of(fixture.screen.screen(), 20, 24), std::vector<std::string>(5, ""));

  // Each prompt stands under the sentence as far as it has been answered.
  const std::vector<AskedPrompt>& p = fixture.prompts;
  // The heading already ends in "for which" although nothing has been answered, because the slot
  // of criterion 1 holds 0 and not 5.
  EXPECT_EQ(rows_of(p[0].screen, 5, 6),
            (std::vector<std::string>{"Profile: Include all records for which", ""}));
  EXPECT_EQ(rows_of(p[0].screen, 20, 21),
            (std::vector<std::string>{"Item: 5", " 1-Name, 2-Address, 3-Address/2, 4-City, 5-State, 6-Zip"}));
  // Each recorded screen shows the sentence as the preceding answer left it: here the item alone,
  // then the item with its comparison, then with its value.
  EXPECT_EQ(rows_of(p[1].screen, 6, 6), (std::vector<std::string>{"  State"}));
  EXPECT_EQ(
      rows_of(p[1].screen, 20, 23),
      (std::vector<std::string>{"Comparison: 2", "",
                                "(1 - less than, 2 - equals, 3 - greater than, 4 - equal or greater than",
                                "   5 - equal or less than, 6 - contains, 7 - excludes)"}));
  EXPECT_EQ(rows_of(p[2].screen, 6, 6), (std::vector<std::string>{"  State equals"}));
  EXPECT_EQ(rows_of(p[2].screen, 20, 22), (std::vector<std::string>{"Value: GA", "", ""}));
  EXPECT_EQ(rows_of(p[3].screen, 6, 7), (std::vector<std::string>{"  State equals GA", ""}));
  EXPECT_EQ(rows_of(p[3].screen, 20, 22),
            (std::vector<std::string>{"Conjunction: 1", "",
                                      "                    (1 - and, 2 - or, 3 - AND, 4 - OR, 5 - DONE)"}));
  // Prompt 4 asks for the second item, so its row holds just the conjunction chosen a moment
  // before.
  EXPECT_EQ(rows_of(p[4].screen, 6, 8), (std::vector<std::string>{"  State equals GA", "  and", ""}));
  EXPECT_EQ(rows_of(p[7].screen, 7, 8), (std::vector<std::string>{"  and Zip is greater than 30000", ""}));
}

TEST(ProfileEntryTest, DiscardsTheOldProfileAtOnce) {
  ProfileScreenFixture fixture(kAddressList);
  // Fills all ten criteria and, below, the closing code, so that an entry missed by the clearing
  // shows up in the comparison.
  for (int c = 1; c <= kMaxCriteria; ++c) {
    fixture.report.profile[conjunction_entry(c)] = c == 1 ? kForWhich : kOr;
    fixture.report.profile[item_entry(c)] = 1;
    fixture.report.profile[comparison_entry(c)] = kContains;
    fixture.report.values[c - 1] = "OLD";
  }
  fixture.report.profile[kClosingEntry] = kDone;
  fixture.report.profile[sort_item_entry(1)] = 3;
  // ESC at the first Item prompt ends the entry with nothing new entered, so whatever is left in
  // the report comes from the clearing.
  fixture.terminal.type("{ESC}");
  fixture.editor().enter_profile();

  // Starts from all zeros and adds the three entries that may differ: the sort item set above, the
  // 5 that ESC puts into slot 1 and the 5 that slot 2 gets before the first prompt.
  Profile expected{};
  expected[sort_item_entry(1)] = 3;
  expected[conjunction_entry(1)] = kDone;
  expected[conjunction_entry(2)] = kDone;
  EXPECT_EQ(fixture.report.profile, expected);
  EXPECT_EQ(fixture.report.values, (std::array<std::string, kMaxCriteria>{}));
  // The old item 1 is not offered, which shows that the clearing comes before the first prompt and
  // not after the first answer.
  EXPECT_EQ(fixture.prompts[0].preset, "0");
  EXPECT_EQ(rows_of(fixture.screen.screen(), 5, 6),
            (std::vector<std::string>{"Profile: Include all records", ""}));
}

// Where the entry ends by itself: after ten criteria, once a criterion stands on row 18 or below, once the
// value bytes are used up. It then ends without a Conjunction prompt and the profile screen follows.
struct EndCase {
  // Names the case in the test list and in failure messages.
  const char* what;
  std::vector<TestItem> items;
  // Must end with the value that uses up the limit: no DONE follows, as no prompt would be left to
  // read it.
  std::string keys;
  int criteria;                                   // in the profile afterwards
  std::vector<std::pair<int, std::string>> rows;  // rows of the profile screen
};
void PrintTo(const EndCase& the, std::ostream* os) { *os << the.what; }

class EntryEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EntryEndTest, EndsWithoutAConjunctionPrompt) {
  const EndCase& the = GetParam();
  ProfileScreenFixture fixture(the.items);
  fixture.terminal.type(the.keys);
  fixture.editor().enter_profile();

  // Together with the next checks this pins the end from both sides: unread keys would mean the
  // entry stopped too soon, and a last prompt other than Value would mean it went on too long.
  EXPECT_EQ(fixture.terminal.keys_left(), 0u);
  // Stops the test here if no prompt was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(fixture.prompts.empty());
  EXPECT_EQ(fixture.prompts.back().name, "Value");
  EXPECT_EQ(profile_length(fixture.report.profile), the.criteria);
  // The slot after the last criterion ends the profile: with ten criteria it is the closing code.
  EXPECT_EQ(fixture.report.profile[conjunction_entry(the.criteria + 1)], kDone);
  for (const auto& [row, text] : the.rows) EXPECT_EQ(fixture.row(row), text) << "row " << row;
  // Row 20 is where the prompts stand; it is blank once the profile screen has been shown again.
  EXPECT_EQ(fixture.row(20), "");
}

// The values run from 0 to 9, so criterion c shows c - 1 on row c + 5. The tenth stands on row 15
// and the values cost 20 bytes, which leaves the count of criteria as the limit that ends the
// entry.
std::string ten_and_criteria() {
  std::string keys;
  for (int c = 1; c <= 10; ++c)
    keys += (c > 1 ? joined_by(kAnd) : "") + criterion(1, kEquals, std::to_string(c - 1));
  return keys;
}
// With kGroupAnd or kGroupOr criterion c stands on row 6 + 2 * (c - 1), which makes 18 for the
// seventh. The first criterion is not preceded by a conjunction answer.
std::string groups_of_one(int16_t code, int count) {
  std::string keys;
  for (int c = 1; c <= count; ++c)
    keys += (c > 1 ? joined_by(code) : "") + criterion(1, kEquals, std::to_string(c));
  return keys;
}
// Costs 61 bytes as a value. It also just fits after "and": 72 columns less "Note" and " equals "
// leave 60, so the row does not cut it.
const std::string k60(60, 'X');

// In each case one limit ends the entry while the others still have room. The byte cases reach the
// end from both sides: "ABC" brings the count to exactly 0, while "ABCD" and the final "Z" bring
// it to -1, because the last value may fill what is left without keeping its extra byte.
const EndCase kEndCases[] = {
    {"ten criteria joined by and",
     {{"Name", 10}},
     ten_and_criteria(),
     10,
     {{5, "Profile: Include all records for which"},
      {6, "  Name equals 0"},
      {7, "  and Name equals 1"},
      {15, "  and Name equals 9"},
      {16, ""}}},
    {"seven criteria joined by AND reach row 18",
     {{"Name", 10}},
     groups_of_one(kGroupAnd, 7),
     7,
     {{6, "  Name equals 1"},
      {7, "        AND"},
      {8, "  Name equals 2"},
      {16, "  Name equals 6"},
      {17, "        AND"},
      {18, "  Name equals 7"},
      {19, ""}}},
    {"seven criteria joined by OR reach row 18",
     {{"Name", 10}},
     groups_of_one(kGroupOr, 7),
     7,
     {{15, "        OR"}, {16, "  Name equals 6"}, {17, "        OR"}, {18, "  Name equals 7"}}},
    // Rows 6, 8, 10, 12, 14, then "and" to 15, "AND" to 17, which is not yet the last row, "and" to 18.
    {"a criterion on row 17 is not the last one",
     {{"Name", 10}},
     criterion(1, kEquals, "1") + joined_by(kGroupAnd) + criterion(1, kEquals, "2") + joined_by(kGroupAnd) +
         criterion(1, kEquals, "3") + joined_by(kGroupAnd) + criterion(1, kEquals, "4") +
         joined_by(kGroupAnd) + criterion(1, kEquals, "5") + joined_by(kAnd) + criterion(1, kEquals, "6") +
         joined_by(kGroupAnd) + criterion(1, kEquals, "7") + joined_by(kAnd) + criterion(1, kEquals, "8"),
     8,
     {{14, "  Name equals 5"},
      {15, "  and Name equals 6"},
      {16, "        AND"},
      {17, "  Name equals 7"},
      {18, "  and Name equals 8"}}},
    // Three values of 60 cost 183 of the 187 bytes: the fourth field is four wide and uses up the rest.
    {"the value bytes run out",
     {{"Note", 60}},
     criterion(1, kEquals, k60) + joined_by(kGroupAnd) + criterion(1, kEquals, k60) + joined_by(kGroupAnd) +
         criterion(1, kEquals, k60) + joined_by(kGroupAnd) + criterion(1, kEquals, "ABCDEFG"),
     4,
     {{6, "  Note equals " + k60}, {12, "  Note equals ABCD"}}},
    // 183 bytes, then a value of three costs the last four: none are left.
    {"the value bytes end at exactly none left",
     {{"Note", 60}},
     criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, k60) + joined_by(kAnd) +
         criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, "ABC"),
     4,
     {{9, "  and Note equals ABC"}}},
    // An empty value costs one byte too: 183 + 1 leave three, the fifth value of one leaves one.
    {"empty values cost a byte",
     {{"Note", 60}},
     criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, k60) + joined_by(kAnd) +
         criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, "") + joined_by(kAnd) +
         criterion(1, kEquals, "A") + joined_by(kAnd) + criterion(1, kEquals, "Z"),
     6,
     {{9, "  and Note equals"}, {10, "  and Note equals A"}, {11, "  and Note equals Z"}}},
};
// The test names are made from `what`, and GoogleTest needs them to be distinct, so two cases may
// not share a text.
INSTANTIATE_TEST_SUITE_P(Limits, EntryEndTest, ::testing::ValuesIn(kEndCases), NameBy<&EndCase::what>());

TEST(ProfileEntryTest, AProfileThatUsesTheWholeBudgetIsStoredAndReadBackWhole) {
  ProfileScreenFixture fixture({{"Note", 60}});
  fixture.terminal.type(criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, k60) +
                        joined_by(kAnd) + criterion(1, kEquals, k60) + joined_by(kAnd) +
                        criterion(1, kEquals, "ABCDEFG"));
  fixture.editor().enter_profile();
  // Makes sure the budget really is used up before the round trip: three values at 61 bytes and
  // these 4 make 187.
  ASSERT_EQ(fixture.report.value(4), "ABCD");

  const LibraryRecordBytes bytes = encode_report_record(fixture.report);
  ReportDamage damage;
  const ReportDefinition read = decode_report_record(
      std::span<const uint8_t, kMappedRecordBytes>(bytes.data(), kMappedRecordBytes), 1, &damage);
  // The message is put together only when the check fails, so front() is not reached for an empty
  // list of findings.
  EXPECT_TRUE(damage.empty()) << damage.findings.front();
  // Profile codes and values are compared apart, so a failure tells which half of the record was
  // changed.
  EXPECT_EQ(read.profile, fixture.report.profile);
  EXPECT_EQ(read.values, fixture.report.values);
}

// The value field is as wide as the smallest of the item, the columns left on its row and the value bytes
// left, and its text is cut at the first run of twelve blanks.
struct ValueCase {
  const char* what;
  std::vector<TestItem> items;
  // The test adds the DONE answer itself. In the case "the value bytes left" the entry has ended
  // by then and that answer stays unread, which is why the number of keys left is not checked
  // here.
  std::string keys;  // up to and with the last Value prompt
  int width;         // of the last value field
  std::string value;
};
void PrintTo(const ValueCase& the, std::ostream* os) { *os << the.what; }

class ValueFieldTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueFieldTest, IsNoWiderThanItsBudgets) {
  const ValueCase& the = GetParam();
  ProfileScreenFixture fixture(the.items);
  fixture.terminal.type(the.keys + joined_by(kDone));
  fixture.editor().enter_profile();

  const AskedPrompt* last_value = nullptr;
  // Keeps overwriting the pointer so that the last Value prompt remains; the earlier ones belong
  // to criteria that merely prepare the row or use up bytes.
  for (const AskedPrompt& asked : fixture.prompts) {
    if (asked.name == "Value") last_value = &asked;
  }
  // Has to stop the test, because the next line follows the pointer.
  ASSERT_NE(last_value, nullptr);
  // The last criterion has no value yet when this prompt comes up, so its preset is nothing but
  // blanks and their number is the width.
  EXPECT_EQ(last_value->preset, text_preset(std::string(the.width, ' ')));
  const int c = profile_length(fixture.report.profile);
  EXPECT_EQ(fixture.report.value(c), the.value);
}

const std::string kLong = "Correspondence";  // 14, the longest name
// Longer than any field in the table, so the stored value shows where the field cut it.
const std::string k70(70, 'Q');

const ValueCase kValueCases[] = {
    {"a 2 character item on an empty row", {{"State", 2}}, criterion(1, kEquals, "GAX"), 2, "GA"},
    {"the item is narrower than the row", {{"Note", 60}}, criterion(1, kEquals, k70), 60, k70.substr(0, 60)},
    // 76 - 14 - 27 (" equals or is greater than ").
    {"the row is narrower than the item",
     {{kLong, 70}},
     criterion(1, kEqualOrGreater, k70),
     35,
     k70.substr(0, 35)},
    {"contains", {{kLong, 70}}, criterion(1, kContains, ""), 52, ""},
    {"after and",
     {{kLong, 70}},
     criterion(1, kEquals, "A") + joined_by(kAnd) + criterion(1, kEqualOrGreater, ""),
     31,
     ""},
    {"after or",
     {{kLong, 70}},
     criterion(1, kEquals, "A") + joined_by(kOr) + criterion(1, kEqualOrGreater, ""),
     32,
     ""},
    {"after AND",
     {{kLong, 70}},
     criterion(1, kEquals, "A") + joined_by(kGroupAnd) + criterion(1, kEqualOrGreater, ""),
     35,
     ""},
    // Going back over a conjunction and choosing another gives the row of the new one.
    {"and taken back for AND",
     {{kLong, 70}},
     criterion(1, kEquals, "A") + joined_by(kAnd) + "{ESC}" + joined_by(kGroupAnd) +
         criterion(1, kEqualOrGreater, ""),
     35,
     ""},
    {"AND taken back for and",
     {{kLong, 70}},
     criterion(1, kEquals, "A") + joined_by(kGroupAnd) + "{ESC}" + joined_by(kAnd) +
         criterion(1, kEqualOrGreater, ""),
     31,
     ""},
    // Going back from a comparison gives its phrase back: the field is as wide as the new phrase allows.
    {"another comparison after going back",
     {{kLong, 70}},
     "1{RET}4{RET}{ESC}7{RET}" + k70 + "{RET}",
     52,
     k70.substr(0, 52)},
    // One byte left: a field of one character, where each character typed replaces the one before.
    {"the value bytes left",
     {{"Note", 60}},
     criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, k60) + joined_by(kAnd) +
         criterion(1, kEquals, k60) + joined_by(kAnd) + criterion(1, kEquals, "AB") + joined_by(kAnd) +
         criterion(1, kEquals, "XYZ"),
     1,
     "Z"},
    {"a run of twelve blanks ends the value",
     {{"Note", 40}},
     criterion(1, kEquals, "AB            CD"),
     40,
     "AB"},
    {"eleven blanks stay in the value",
     {{"Note", 40}},
     criterion(1, kEquals, "AB           CD"),
     40,
     "AB           CD"},
    {"trailing blanks go", {{"Note", 40}}, criterion(1, kEquals, "ABC   "), 40, "ABC"},
    {"leading blanks stay", {{"Note", 40}}, criterion(1, kEquals, "  ABC"), 40, "  ABC"},
    {"an empty value", {{"Note", 40}}, criterion(1, kEquals, ""), 40, ""},
    {"values are typed in capitals", {{"Note", 40}}, criterion(1, kContains, "ann"), 40, "ANN"},
};
INSTANTIATE_TEST_SUITE_P(Budgets, ValueFieldTest, ::testing::ValuesIn(kValueCases),
                         NameBy<&ValueCase::what>());

TEST(ProfileEntryTest, ValuesAreShownAsTextNeverAsMarkup) {
  // Both the item name and the values contain brackets like those in the prompt texts; taken as
  // markup they would vanish from the sentence or change the screen.
  ProfileScreenFixture fixture({{"Name", 20}, {"[C]<x>", 10}});
  fixture.terminal.type(criterion(1, kEquals, "[C]") + joined_by(kAnd) + criterion(2, kContains, "<>[K]") +
                        joined_by(kDone));
  fixture.editor().enter_profile();
  EXPECT_EQ(rows_of(fixture.screen.screen(), 5, 7),
            (std::vector<std::string>{"Profile: Include all records for which", "  Name equals [C]",
                                      "  and [C]<x> contains <>[K]"}));
  EXPECT_EQ(fixture.report.value(1), "[C]");
  EXPECT_EQ(fixture.report.value(2), "<>[K]");
  // Prompt 4 is the Item prompt of the second criterion; the legend must show the bracketed name
  // literally too.
  EXPECT_EQ(rows_of(fixture.prompts[4].screen, 21, 21), (std::vector<std::string>{" 1-Name, 2-[C]<x>"}));
}

TEST(ProfileEntryTest, AnswersOutOfRangeAskAgainWithoutAMessage) {
  ProfileScreenFixture fixture(kAddressList);
  // One line of keys for each prompt. With six items 0, 7 and 99 are refused and 6 is taken;
  // comparison 0 and 8 fall on either side of 1 to 7; the conjunctions 0, 6 and 9 lie outside 1 to
  // 5.
  fixture.terminal.type(
      "0{RET}7{RET}99{RET}6{RET}"
      "0{RET}8{RET}1{RET}"
      "1{RET}"
      "0{RET}6{RET}9{RET}5{RET}");
  fixture.editor().enter_profile();
  EXPECT_EQ(
      fixture.prompt_names(),
      (std::vector<std::string>{"Item", "Item", "Item", "Item", "Comparison", "Comparison", "Comparison",
                                "Value", "Conjunction", "Conjunction", "Conjunction", "Conjunction"}));
  // In contrast to the accept prompt, a refused number here brings the same prompt back silently.
  EXPECT_EQ(fixture.terminal.bells(), 0);
  EXPECT_EQ(criteria_of(fixture.report), (std::vector<EnteredCriterion>{{kForWhich, 6, kLessThan, "1"}}));
  // The refused answers are not kept: each prompt offers what was last accepted.
  EXPECT_EQ(fixture.prompts[1].preset, "0");
  // This is the second Conjunction prompt, after the refused 0: it still offers the 5 that was
  // stored when the value was accepted.
  EXPECT_EQ(fixture.prompts[9].preset, "5");
}

// ESC steps back one prompt at a time, each offering what it held, down to an empty profile.
TEST(ProfileEntryTest, EscapeGoesBackStepByStep) {
  ProfileScreenFixture fixture(kAddressList);
  // clang-format off
  const std::vector<std::pair<std::string, std::string>> walk = {  // prompt and preset, then the keys
      {"Item 0", "5{RET}"},
      {"Comparison 0", "{ESC}"},         // comparison code back to 0
      {"Item 5", "{RET}"},
      {"Comparison 0", "2{RET}"},
      {"Value \"  \"", "GA{RET}"},
      {"Conjunction 5", "3{RET}"},
      {"Item 0", "6{RET}"},
      {"Comparison 0", "4{RET}"},
      {"Value \"     \"", "123{RET}"},
      {"Conjunction 5", "{ESC}"},        // back to the value of criterion 2
      {"Value \"123  \"", "{ESC}"},      // the value is blanked
      {"Comparison 4", "{ESC}"},
      {"Item 6", "{ESC}"},               // item back to 0, the conjunction asked again
      {"Conjunction 3", "{ESC}"},        // back to the value of criterion 1
      {"Value \"GA\"", "{ESC}"},
      {"Comparison 2", "{ESC}"},
      {"Item 5", "{ESC}"},               // the profile is left empty
  };
  // clang-format on
  std::vector<std::string> expected;
  // Types the keys of the whole walk in advance and collects the expected prompts in the same
  // pass, so each entry of the walk stands for exactly one prompt.
  for (const auto& [prompt, keys] : walk) {
    expected.push_back(prompt);
    fixture.terminal.type(keys);
  }
  fixture.editor().enter_profile();

  std::vector<std::string> asked;
  // Joins name and preset as the walk writes them: numbers bare, text in quotation marks and
  // padded to the field, such as "123" with two blanks for the five characters of Zip.
  for (const AskedPrompt& p : fixture.prompts) asked.push_back(p.name + " " + p.preset);
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(fixture.report.conjunction(1), kDone);
  // A 5 in slot 1 makes the length 0, whatever the later slots hold.
  EXPECT_EQ(profile_length(fixture.report.profile), 0);
  EXPECT_EQ(rows_of(fixture.screen.screen(), 5, 6),
            (std::vector<std::string>{"Profile: Include all records", ""}));

  // The sentence follows every step back.
  const std::vector<AskedPrompt>& p = fixture.prompts;
  // The indexes below are positions in the walk, so they are used only if the number of prompts
  // agrees.
  ASSERT_EQ(p.size(), walk.size());
  // Prompt 10 returns to the value of criterion 2, which is still in the sentence; it goes only
  // when that prompt is left with ESC, as prompt 11 shows.
  EXPECT_EQ(rows_of(p[10].screen, 6, 9),
            (std::vector<std::string>{"  State equals GA", "        AND",
                                      "  Zip equals or is greater than 123", ""}));
  EXPECT_EQ(rows_of(p[11].screen, 8, 8), (std::vector<std::string>{"  Zip equals or is greater than"}));
  EXPECT_EQ(rows_of(p[12].screen, 8, 8), (std::vector<std::string>{"  Zip"}));
  // The Conjunction prompt is asked again while its old code is still stored, so the "AND" row
  // remains although nothing follows it.
  EXPECT_EQ(rows_of(p[13].screen, 6, 9),
            (std::vector<std::string>{"  State equals GA", "        AND", "", ""}));
  // Leaving that prompt with ESC puts 5 back into slot 2, and the "AND" row disappears with it.
  EXPECT_EQ(rows_of(p[14].screen, 6, 7), (std::vector<std::string>{"  State equals GA", ""}));
}

// Going back over a conjunction and answering it again puts the criterion on the row that answer gives,
// however often it is done: the rows are never counted twice.
TEST(ProfileEntryTest, GoingBackOverAConjunctionKeepsTheRows) {
  ProfileScreenFixture fixture({{"Name", 10}});
  std::string keys = groups_of_one(kGroupAnd, 5);  // rows 6 to 14
  // Each round answers the conjunction of criterion 6 and steps back from its Item prompt. If the
  // rows were added up along the way, three rounds would push criterion 6 past row 17 and end the
  // entry too early.
  for (int again = 0; again < 3; ++again) keys += joined_by(kGroupAnd) + "{ESC}";
  // Criterion 6 comes to stand on row 16, which is not yet the last, and criterion 7 on row 18,
  // which ends the entry without a DONE.
  keys +=
      joined_by(kGroupAnd) + criterion(1, kEquals, "6") + joined_by(kGroupAnd) + criterion(1, kEquals, "7");
  fixture.terminal.type(keys);
  fixture.editor().enter_profile();

  EXPECT_EQ(fixture.terminal.keys_left(), 0u);
  EXPECT_EQ(profile_length(fixture.report.profile), 7);
  EXPECT_EQ(rows_of(fixture.screen.screen(), 14, 19),
            (std::vector<std::string>{"  Name equals 5", "        AND", "  Name equals 6", "        AND",
                                      "  Name equals 7", ""}));
}

// --- The profile screen and its accept prompt -------------------------------------------------------

struct AcceptCase {
  // Describes one way through run(): the keys, what it returns, the prompts it passes, and the
  // profile left in the report.
  const char* what;
  std::string keys;
  ProfileEditor::Outcome outcome;
  std::vector<std::string> prompts;
  int bells;
  // Also checked when the editor is left with ESC or for deletion, since run() itself changes the
  // profile only through "N".
  std::vector<EnteredCriterion> criteria;  // the profile afterwards
};
void PrintTo(const AcceptCase& the, std::ostream* os) { *os << the.what; }

// Serves both as the profile each case starts with and as the expected result wherever the answer
// must leave it alone.
const std::vector<EnteredCriterion> kStoredProfile = {{kForWhich, 5, kEquals, "GA"},
                                                      {kAnd, 6, kGreaterThan, "30000"}};

class AcceptPromptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptPromptTest, LeavesWithTheAnswer) {
  const AcceptCase& the = GetParam();
  ProfileScreenFixture fixture(kAddressList);
  for (size_t k = 0; k < kStoredProfile.size(); ++k) {
    // Criteria count from 1 in the profile entries, while the list and the values count from 0.
    const int c = static_cast<int>(k) + 1;
    fixture.report.profile[conjunction_entry(c)] = kStoredProfile[k].conjunction;
    fixture.report.profile[item_entry(c)] = kStoredProfile[k].item;
    fixture.report.profile[comparison_entry(c)] = kStoredProfile[k].comparison;
    fixture.report.values[k] = kStoredProfile[k].value;
  }
  // Ends the stored profile after its two criteria; the zero already in that slot would not mark
  // an end.
  fixture.report.profile[conjunction_entry(3)] = kDone;
  fixture.terminal.type(the.keys);

  EXPECT_EQ(fixture.editor().run(), the.outcome);
  // No key may be left over, so an answer that leaves the screen one prompt too soon is noticed.
  EXPECT_EQ(fixture.terminal.keys_left(), 0u);
  EXPECT_EQ(fixture.prompt_names(), the.prompts);
  EXPECT_EQ(fixture.terminal.bells(), the.bells);
  EXPECT_EQ(criteria_of(fixture.report), the.criteria);
  // The first prompt stands under the profile as it was.
  EXPECT_EQ(rows_of(fixture.prompts[0].screen, 5, 8),
            (std::vector<std::string>{"Profile: Include all records for which", "  State equals GA",
                                      "  and Zip is greater than 30000", ""}));
  EXPECT_EQ(fixture.prompts[0].preset, "\"Y\"");
}

using Outcome = ProfileEditor::Outcome;

// A bare {RET} takes the preset: it accepts at the first prompt but declines at the Delete prompt,
// which is preset to no. The cases with "N" and ESC show that the old profile does not come back:
// the criteria are empty afterwards, even when the screen is then left with ESC.
const AcceptCase kAcceptCases[] = {
    {"Y accepts", "{RET}", Outcome::kAccepted, {"Accept"}, 0, kStoredProfile},
    {"lower case y accepts", "y{RET}", Outcome::kAccepted, {"Accept"}, 0, kStoredProfile},
    {"ESC goes back", "{ESC}", Outcome::kBack, {"Accept"}, 0, kStoredProfile},
    {"D confirmed deletes", "D{RET}Y{RET}", Outcome::kDelete, {"Accept", "Delete"}, 0, kStoredProfile},
    {"D declined asks again",
     "D{RET}{RET}Y{RET}",
     Outcome::kAccepted,
     {"Accept", "Delete", "Accept"},
     0,
     kStoredProfile},
    {"D left with ESC asks again",
     "D{RET}{ESC}{ESC}",
     Outcome::kBack,
     {"Accept", "Delete", "Accept"},
     0,
     kStoredProfile},
    {"another answer sounds the bell",
     "X{RET}Y{RET}",
     Outcome::kAccepted,
     {"Accept", "Accept"},
     1,
     kStoredProfile},
    {"N then ESC leaves an empty profile",
     "N{RET}{ESC}Y{RET}",
     Outcome::kAccepted,
     {"Accept", "Item", "Accept"},
     0,
     {}},
    {"N enters a new profile",
     "N{RET}" + criterion(4, kContains, "ATL") + joined_by(kDone) + "Y{RET}",
     Outcome::kAccepted,
     {"Accept", "Item", "Comparison", "Value", "Conjunction", "Accept"},
     0,
     {{kForWhich, 4, kContains, "ATL"}}},
    {"N then ESC back to the options",
     "N{RET}{ESC}{ESC}",
     Outcome::kBack,
     {"Accept", "Item", "Accept"},
     0,
     {}},
};
INSTANTIATE_TEST_SUITE_P(Answers, AcceptPromptTest, ::testing::ValuesIn(kAcceptCases),
                         NameBy<&AcceptCase::what>());

TEST(AcceptPromptTest, TheNewProfileStandsAboveTheNextPrompt) {
  ProfileScreenFixture fixture(kAddressList);
  // The closing ESC leaves the second accept prompt, so the last recorded screen is the one with
  // the new profile.
  fixture.terminal.type("N{RET}" + criterion(4, kContains, "ATL") + joined_by(kDone) + "{ESC}");
  fixture.editor().run();
  // The old sentence is gone and the new one stands in its place, because enter_profile() shows
  // the profile screen before run() asks again.
  EXPECT_EQ(rows_of(fixture.prompts.back().screen, 5, 7),
            (std::vector<std::string>{"Profile: Include all records for which", "  City contains ATL", ""}));
  // Prompt, preset and hint share row 20, and the preset is "Y" again although the round before
  // was answered with "N".
  EXPECT_EQ(rows_of(fixture.prompts.back().screen, 20, 20),
            (std::vector<std::string>{"Accept (Y/N)? Y                  (D = Delete report)"}));
}

}  // namespace
}  // namespace rd
