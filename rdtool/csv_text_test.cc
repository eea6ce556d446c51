// Reading and writing CSV: the fields and lines read from RFC 4180 text with its quoting, the line ends
// and byte order mark of other writers, the faults of rows that cannot be read, and fields written so
// that reading them gives them back.

#include "rdtool/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/generated_text.h"
#include "testing/test_names.h"

namespace rd {
namespace {

struct ReadCase {
  const char* why;
  std::string text;
  std::vector<std::vector<std::string>> rows;  // the fields of each row read
  std::vector<int> lines;                      // the line each row begins on
  std::vector<std::string> faults;             // "line:column: text"
};

// Must stay in the namespace of ReadCase, where GoogleTest looks it up; a failing case is then
// shown by its reason instead of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.why; }

// The rows (their fields joined by "|", after their line) and the faults ("line:column: text") of a
// reader read to its end.
struct ReadOut {
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;
  std::vector<std::string> faults;
};

ReadOut read_all(CsvSource source, char delimiter = ',') {
  CsvReader reader(std::move(source), delimiter);
  ReadOut read;
  CsvRow row;
  CsvFault fault;
  for (CsvReader::Read got; (got = reader.next(row, fault)) != CsvReader::Read::kEnd;) {
    if (got == CsvReader::Read::kFault) {
      read.faults.push_back(std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " +
                            fault.text);
      continue;
    }
    read.rows.emplace_back();
    for (const CsvField& field : row.fields) read.rows.back().push_back(field.text);
    read.lines.push_back(row.line);
  }
  return read;
}

// `text` a byte at a time, so that a chunk ends at every place of it.
CsvSource byte_at_a_time(std::string_view text) {
  return [text](std::span<char> out) mutable {
    if (text.empty() || out.empty()) return size_t{0};
    out[0] = text[0];
    text.remove_prefix(1);
    return size_t{1};
  };
}

class ReadCsvTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCsvTest, Reads) {
  const CsvTable table = read_csv(GetParam().text);
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;
  for (const CsvRow& row : table.rows) {
    rows.emplace_back();
    for (const CsvField& field : row.fields) rows.back().push_back(field.text);
    lines.push_back(row.line);
  }
  std::vector<std::string> faults;
  for (const CsvFault& fault : table.faults)
    faults.push_back(std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.text);
  EXPECT_EQ(rows, GetParam().rows);
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(faults, GetParam().faults);

  const ReadOut dribbled = read_all(byte_at_a_time(GetParam().text));
  EXPECT_EQ(dribbled.rows, GetParam().rows) << "read a byte at a time";
  EXPECT_EQ(dribbled.lines, GetParam().lines);
  EXPECT_EQ(dribbled.faults, GetParam().faults);
}

// The two messages are compared whole, so they must match the wording in read_csv letter for
// letter; a change there needs the same change here.
constexpr const char* kStrayQuote =
    "a quote inside a value that does not begin with one (a value with quotes is written between quotes, "
    "each quote doubled)";
constexpr const char* kAfterQuote = "after a value's closing quote comes a comma or the end of the line";

// clang-format off
const ReadCase kReadCases[] = {
    {"plain rows with CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}, {}},
    {"LF line ends", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}, {}},
    {"lone CR line ends", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}, {}},
    {"no line end after the last row", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}, {}},
    {"a byte order mark is passed over", "\xEF\xBB\xBFName,copies\r\n", {{"Name", "copies"}}, {1}, {}},
    {"a byte order mark later is text", "a\r\n\xEF\xBB\xBF" "b\r\n", {{"a"}, {"\xEF\xBB\xBF" "b"}}, {1, 2}, {}},
    {"empty values", ",,\r\n", {{"", "", ""}}, {1}, {}},
    {"a comma at the end gives an empty last value", "a,\r\nb,", {{"a", ""}, {"b", ""}}, {1, 2}, {}},
    {"empty lines are no rows", "\r\na\r\n\r\n\nb\r\n", {{"a"}, {"b"}}, {2, 5}, {}},
    {"blanks belong to the value", " a , b \r\n", {{" a ", " b "}}, {1}, {}},
    {"a quoted comma", "\"Smith, John\",x\r\n", {{"Smith, John", "x"}}, {1}, {}},
    {"doubled quotes", "\"say \"\"hi\"\"\"\r\n", {{"say \"hi\""}}, {1}, {}},
    {"an empty quoted value", "\"\",\"\"\"\"\r\n", {{"", "\""}}, {1}, {}},
    {"a line break inside quotes is the value's, and counts as a line",
     "\"1 Main St\r\nFlat 2\",x\r\ny,z\r\n", {{"1 Main St\r\nFlat 2", "x"}, {"y", "z"}}, {1, 3}, {}},
    {"a lone LF inside quotes", "\"a\nb\"\r\nc\r\n", {{"a\nb"}, {"c"}}, {1, 3}, {}},
    {"UTF-8 passes as bytes", "M\xC3\xBCller,Zo\xC3\xAB\r\n", {{"M\xC3\xBCller", "Zo\xC3\xAB"}}, {1}, {}},
    {"a quote inside an unquoted value", "a,b\"c\r\nd,e\r\n", {{"d", "e"}}, {2}, {"1:2: " + std::string(kStrayQuote)}},
    {"text after a closing quote", "\"a\"b,c\r\nd\r\n", {{"d"}}, {2}, {"1:1: " + std::string(kAfterQuote)}},
    {"a closing quote missing takes the rest of the file", "a\r\n\"b,c\r\nd\r\n", {{"a"}}, {1},
     {"2:1: a quoted value has no closing quote"}},
    {"reading goes on after each faulty row", "a\"\r\nb\r\n\"c\"d\r\ne\r\n", {{"b"}, {"e"}}, {2, 4},
     {"1:1: " + std::string(kStrayQuote), "3:1: " + std::string(kAfterQuote)}},
    {"the line of a fault after a quoted line break", "\"a\nb\"x\r\n", {}, {}, {"2:1: " + std::string(kAfterQuote)}},
    {"nothing at all", "", {}, {}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Text, ReadCsvTest, ::testing::ValuesIn(kReadCases), NameBy<&ReadCase::why>());

// A hostile stream of hundreds of megabytes, made as it is read: the row that is too long is refused
// with its line and column as soon as the reader has read past the limit, and reading goes on at the
// next line.
struct HugeCase {
  const char* why;
  std::string head;
  std::string pattern;
  size_t repeats;
  std::string tail;
  std::string fault;  // "line:column: text"
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.why; }

class HugeRowTest : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeRowTest, IsRefusedWithItsPlaceAndReadingGoesOn) {
  const HugeCase& c = GetParam();
  const ReadOut read = read_all(generated_text(c.head, c.pattern, c.repeats, c.tail));
  EXPECT_EQ(read.faults, std::vector<std::string>{c.fault});
  EXPECT_EQ(read.rows, (std::vector<std::vector<std::string>>{{"Name", "City"}, {"BROWN", "OGDEN"}}));
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[1], 3);
}

constexpr size_t k200MB = 200 * 1000 * 1000;
const std::string kValueTooLong =
    "the value is longer than 1,048,576 bytes, far more than any item of a list holds";

// clang-format off
const HugeCase kHugeCases[] = {
    {"a line of 200 MB in one value", "Name,City\r\nSMITH,", "y", k200MB, "\r\nBROWN,OGDEN\r\n",
     "2:2: " + kValueTooLong},
    {"a quoted value of 200 MB", "Name,City\r\nSMITH,\"", "y\"\"", k200MB / 3, "\",x\r\nBROWN,OGDEN\r\n",
     "2:2: " + kValueTooLong},
    {"a row of 200 MB in values of 2,000 bytes", "Name,City\r\n", std::string(2000, 'z') + ",", k200MB / 2001,
     "\r\nBROWN,OGDEN\r\n", "2:2097: the row is longer than 4,194,304 bytes, far more than any record of a list holds"},
    {"a row of 200 MB of empty values", "Name,City\r\n", ",", k200MB, "\r\nBROWN,OGDEN\r\n",
     "2:4097: the row has more than 4,096 values, far more than a list has items"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Stream, HugeRowTest, ::testing::ValuesIn(kHugeCases), NameBy<&HugeCase::why>());

TEST(CsvDelimiterTest, ReadsAndWritesAnotherDelimiter) {
  const CsvTable table = read_csv("a;b,c;\"d;e\"\r\n", ';');
  ASSERT_EQ(table.rows.size(), 1u);
  ASSERT_EQ(table.rows[0].fields.size(), 3u);
  EXPECT_EQ(table.rows[0].fields[1].text, "b,c");
  EXPECT_EQ(table.rows[0].fields[2].text, "d;e");
  std::string written;
  const std::vector<std::string> fields = {"a;b", "c,d", "e"};
  append_csv_row(written, fields, ';');
  EXPECT_EQ(written, "\"a;b\";c,d;e\r\n");
  EXPECT_EQ(read_csv("\"a\"x;b\r\n", ';').faults.at(0).text,
            "after a value's closing quote comes the delimiter or the end of the line");
}

// Checks csv_field by itself, both for texts that stay bare and for texts that get quotes. The
// text say "hi" grows from 8 characters to 12: two for the doubled quotes and two for the outer
// pair.
TEST(CsvFieldTest, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::string text;
    std::string field;
  } kCases[] = {
      {"Smith", "Smith"},  // plain
      {"", ""},            // empty
      {" leading and trailing ", " leading and trailing "},
      {"Smith, John", "\"Smith, John\""},  // comma
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "\"a\r\nb\""},  // line break
      {"a\rb", "\"a\rb\""},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},            // UTF-8 is no reason to quote
      {"\xEF\xBB\xBFx", "\"\xEF\xBB\xBFx\""},  // a leading byte order mark is the value's own
  };
  for (const auto& c : kCases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// Every field written and read back is the same, whatever it holds.
TEST(CsvFieldTest, ReadingWhatWasWrittenGivesItBack) {
  // Values that are easily lost or misread: a byte order mark in first place, where it would be
  // skipped if written bare, separators, quotes and line breaks as text, and an empty value, which
  // is written as nothing between two commas.
  const std::vector<std::string> fields = {"\xEF\xBB\xBF", "a",      "\"",  ",", "\r\n",
                                           "\n\n",         "x\"\"y", " , ", "",  "\xC3\x91\xC3\xBA"};
  std::string text;
  append_csv_row(text, fields);
  // The second copy shows that reading finds the right place again after the line breaks inside
  // the first row.
  append_csv_row(text, fields);
  EXPECT_TRUE(text.ends_with("\r\n"));
  const CsvTable table = read_csv(text);
  ASSERT_TRUE(table.faults.empty());
  // ASSERT, because rows[1] is read below and must exist.
  ASSERT_EQ(table.rows.size(), 2u);
  for (const CsvRow& row : table.rows) {
    std::vector<std::string> read;
    for (const CsvField& field : row.fields) read.push_back(field.text);
    EXPECT_EQ(read, fields);
  }
  EXPECT_EQ(table.rows[1].line, 5) << "the first row runs over lines 1 to 4";
}

}  // namespace
}  // namespace rd
