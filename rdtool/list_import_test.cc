// The check of a CSV file against a list before anything is written (every fault with its line and
// column, the columns matched to items, the assumed values for the rest), and the writing of the
// records it gives: into a list that holds records and released ones, every index kept right, and
// all or nothing when a call of the file system fails.

#include "rdtool/list_import.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "host/raised_error.h"
#include "repair/damaged_list_test_util.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "testing/faulty_file_system.h"
#include "testing/generated_text.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Items Last name (15, the primary index), First name (10), Address (20) and its continuation (20),
// City (12, cross index 1); the assumed values have the city SPRINGFIELD and 2 copies.
FileDefinition address_list() {
  FileDefinition definition;
  // The widths double as the data for the length faults: 16 characters are too many for City (12),
  // and 21 for a line of the address (20). Changing one changes the numbers in the expected texts
  // of the cases.
  const std::pair<const char*, int> items[] = {
      {"Last name", 15}, {"First name", 10}, {"Address", 20}, {"", 20}, {"City", 12}};
  // Items count from 1 and this table from 0, hence `i - 1`. Names are padded with blanks to
  // kItemNameWidth; item 4 has an all-blank name, and the cases reach it as "Address/2", the
  // second line of the item before it.
  for (int i = 1; i <= 5; ++i) {
    definition.item_names[i] = items[i - 1].first;
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = static_cast<int16_t>(items[i - 1].second);
  }
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 5);
  return definition;
}

// The copies are 2 and not the 1 an ImportedRecord starts with, so a record that did not take the
// assumed copies shows in the comparison.
DataRecord assumed_values() {
  DataRecord record;
  record.copies = 2;
  const FileDefinition definition = address_list();
  for (int i = 1; i <= 5; ++i) record.values[i] = std::string(definition.item_lengths[i], ' ');
  // Eleven letters and one blank fill the 12 characters of City. A value put in here must keep the
  // width of its item, as records_of checks the widths of the planned values.
  record.values[5] = "SPRINGFIELD ";
  return record;
}

std::vector<std::string> faults_of(const ImportPlan& plan) {
  std::vector<std::string> faults;
  for (const ImportFault& fault : plan.faults)
    faults.push_back(std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.text);
  return faults;
}

// The definition and the assumed record are temporaries that last until plan_import returns. The
// plan keeps its text in strings of its own, so it can be used after them and after `csv`.
ImportPlan plan(const std::string& csv, int room = 10, ImportSettings settings = {}) {
  return plan_import(address_list(), assumed_values(), room, csv, settings);
}

// One file that must be refused. `why` serves both as the test's name (through NameBy) and as its
// printed form, so each row needs wording of its own: GoogleTest wants the names of a suite's
// instances to be distinct.
struct FaultCase {
  const char* why;
  std::string csv;
  int room;
  ImportSettings settings;
  std::vector<std::string> faults;  // "line:column: text"; column 0 for the row
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.why; }

class ImportFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Runs once for each row of kFaultCases.
TEST_P(ImportFaultTest, IsToldWithItsPlaceAndNothingIsPlanned) {
  const ImportPlan checked = plan(GetParam().csv, GetParam().room, GetParam().settings);
  // A wrong map is reported apart from the faults and stops the check before the file is read, so
  // this tells a case with a bad map from one whose file gave the wrong faults.
  EXPECT_EQ(checked.map_error, "");
  // The whole list is compared, so a fault too many, one missing or two out of order fail alike. A
  // file with bad rows 2, 3 and 4 must give all three, not stop at the first.
  EXPECT_EQ(faults_of(checked), GetParam().faults);
  // Good rows do not slip through beside bad ones: with room for 2 and rows A, B and C, the fault
  // is on C, yet A and B must not be planned either.
  EXPECT_TRUE(checked.records.empty()) << "a refused file gives no record";
}

// clang-format off
const FaultCase kFaultCases[] = {
    {"an empty file", "", 10, {}, {"1:0: the file has no header row of column names"}},
    {"a header row that cannot be read", "Last name,\"City\r\n", 10, {},
     {"1:0: the file has no header row of column names", "1:2: a quoted value has no closing quote"}},
    {"a column that goes to no item", "Last name,Phone\r\nSMITH,555\r\n", 10, {},
     {"1:2: the column \"Phone\" goes to no item of the list; --map \"Phone=ITEM\" puts it into an item, "
      "--map \"Phone=\" leaves it out"}},
    {"a second column of one name", "City,city\r\nX,Y\r\n", 10, {},
     {"1:2: the columns \"City\" and \"city\" both go to item \"City\""}},
    {"two columns mapped to one item", "Town,City\r\nX,Y\r\n", 10, {.map = {{"Town", "City"}}},
     {"1:2: the columns \"Town\" and \"City\" both go to item \"City\""}},
    {"a mapped column the file has not", "Last name\r\nX\r\n", 10, {.map = {{"Surname", "Last name"}}},
     {"1:0: --map names the column \"Surname\", which the header row has not"}},
    {"a value longer than its item", "Last name,City\r\nSMITH,SPRINGFIELD CITY\r\n", 10, {},
     {"2:2: the value is 16 characters long, and \"City\" holds 12 (--truncate cuts such values)"}},
    {"a value longer than a continuation item", "Address/2\r\n123456789012345678901\r\n", 10, {},
     {"2:1: the value is 21 characters long, and \"Address/2\" holds 20 (--truncate cuts such values)"}},
    {"a character the list cannot hold", "Last name,City\r\nSMITH,\xE2\x82\xAC" "1\r\n", 10, {},
     {"2:2: \"\xE2\x82\xAC\" (U+20AC) is not a character a list can hold (character 1)"}},
    {"bytes that are not UTF-8", "Last name\r\nM\xFCller\r\n", 10, {},
     {"2:1: byte 0xFC is not UTF-8 (a file in another encoding is saved as UTF-8 first) (character 2)"}},
    {"a bad character on the second line of a value", "Address,City\r\n\"1 Main St\r\nFlat \xE2\x82\xAC\",X\r\n", 10,
     {}, {"3:1: \"\xE2\x82\xAC\" (U+20AC) is not a character a list can hold (character 17)"}},
    {"a row of too few values", "Last name,City\r\nSMITH\r\n", 10, {},
     {"2:0: the row has 1 values; the header row has 2"}},
    {"a row of too many values", "Last name\r\nSMITH,X\r\n", 10, {}, {"2:0: the row has 2 values; the header row has 1"}},
    {"copies that are no number", "Last name,copies\r\nSMITH,x\r\n", 10, {},
     {"2:2: \"x\" is not a number of copies from 0 to 9"}},
    {"copies above 9", "Last name,copies\r\nSMITH,10\r\n", 10, {}, {"2:2: \"10\" is not a number of copies from 0 to 9"}},
    {"copies below 0", "Last name,copies\r\nSMITH,-1\r\n", 10, {}, {"2:2: \"-1\" is not a number of copies from 0 to 9"}},
    {"more rows than the list has room for", "Last name\r\nA\r\nB\r\nC\r\n", 2, {},
     {"4:0: the list has room for 2 more records, and the file holds 3 rows: from this one on they do not fit"}},
    {"a full list", "Last name\r\nA\r\n", 0, {},
     {"2:0: the list has room for 0 more records, and the file holds 1 rows: from this one on they do not fit"}},
    {"every fault of the file, in line order", "Last name,City\r\nA,B\"\r\nTOO LONG A LAST NAME,X\r\nC\r\n", 10, {},
     {"2:2: a quote inside a value that does not begin with one (a value with quotes is written between quotes, "
      "each quote doubled)",
      "3:1: the value is 20 characters long, and \"Last name\" holds 15 (--truncate cuts such values)",
      "4:0: the row has 1 values; the header row has 2"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, ImportFaultTest, ::testing::ValuesIn(kFaultCases), NameBy<&FaultCase::why>());

// The values of the records planned, trailing blanks gone, and their copies: "SMITH|JOHN|||SPRINGFIELD|2".
std::vector<std::string> records_of(const ImportPlan& plan) {
  std::vector<std::string> records;
  for (const ImportedRecord& record : plan.records) {
    std::string line;
    for (int i = 1; i <= 5; ++i) {
      std::string value = record.values[i];
      // The width is checked before the blanks are cut off, since afterwards a value too short or
      // too long by blanks would look right.
      EXPECT_EQ(value.size(), static_cast<size_t>(address_list().item_lengths[i])) << "item " << i;
      // For a value of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole value is erased and the item shows as nothing between two bars. Leading blanks stay.
      value.erase(value.find_last_not_of(' ') + 1);
      line += value + "|";
    }
    records.push_back(line + std::to_string(record.copies));
  }
  return records;
}

// One file that must be accepted, with the records it gives in the form of records_of. There is no
// room here: the test gives every case room for 10.
struct RecordCase {
  const char* why;
  std::string csv;
  ImportSettings settings;
  std::vector<std::string> records;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.why; }

class ImportRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ImportRecordTest, GivesTheRecordsAnAdditionWouldMake) {
  // The room of 10 is what the case "rows up to the room exactly" relies on: its ten rows fill it
  // with none to spare. A smaller number here would make that case a fault.
  const ImportPlan checked = plan(GetParam().csv, 10, GetParam().settings);
  EXPECT_EQ(checked.map_error, "");
  // Checked before the records, so that a file refused by mistake shows its faults and not just an
  // empty list of records.
  EXPECT_EQ(faults_of(checked), std::vector<std::string>{});
  EXPECT_EQ(records_of(checked), GetParam().records);
}

// clang-format off
const RecordCase kRecordCases[] = {
    {"items no column names take the assumed values and copies", "Last name,First name\r\nSMITH,JOHN\r\n", {},
     {"SMITH|JOHN|||SPRINGFIELD|2"}},
    {"an empty value is a blank item, not the assumed one", "Last name,City\r\nSMITH,\r\n", {}, {"SMITH|||||2"}},
    {"names match without regard to case and blanks around them", " LAST NAME ,city,ADDRESS/2\r\nA,B,C\r\n", {},
     {"A|||C|B|2"}},
    {"the copies column, and an empty one keeps the assumed copies", "Last name,Copies\r\nA,0\r\nB, 7 \r\nC,\r\n", {},
     {"A||||SPRINGFIELD|0", "B||||SPRINGFIELD|7", "C||||SPRINGFIELD|2"}},
    {"trailing blanks do not count towards the length", "City\r\nSPRINGFIELD      \r\n", {}, {"||||SPRINGFIELD|2"}},
    {"leading blanks are kept", "Last name\r\n  SMITH\r\n", {}, {"  SMITH||||SPRINGFIELD|2"}},
    {"--truncate cuts a long value", "City\r\nSPRINGFIELDXYZ\r\n", {.map = {}, .truncate = true}, {"||||SPRINGFIELDX|2"}},
    {"--map puts a column into an item and leaves one out", "Surname,Phone,Labels\r\nSMITH,555,3\r\n",
     {.map = {{"surname", "LAST NAME"}, {"Phone", ""}, {"Labels", "copies"}}}, {"SMITH||||SPRINGFIELD|3"}},
    {"quotes, commas and line breaks", "Last name,Address,Address/2\r\n\"O\"\"Brien\",\"1 Main St, Flat 2\",\"a\r\nb\"\r\n",
     {}, {"O\"Brien||1 Main St, Flat 2|a\r\nb|SPRINGFIELD|2"}},
    {"names of other languages in code page 437", "Last name,First name\r\nM\xC3\xBCller,Zo\xC3\xAB\r\n\xC3\x91\xC3\xBA\xC3\xB1" "ez,\r\n",
     {}, {"M\x81ller|Zo\x89|||SPRINGFIELD|2", "\xA5\xA3\xA4" "ez||||SPRINGFIELD|2"}},
    {"a byte order mark and LF line ends", "\xEF\xBB\xBFLast name\nA\nB\n", {},
     {"A||||SPRINGFIELD|2", "B||||SPRINGFIELD|2"}},
    {"a header row alone gives no record", "Last name,City\r\n", {}, {}},
    {"rows up to the room exactly", "Last name\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n", {},
     {"1||||SPRINGFIELD|2", "2||||SPRINGFIELD|2", "3||||SPRINGFIELD|2", "4||||SPRINGFIELD|2", "5||||SPRINGFIELD|2",
      "6||||SPRINGFIELD|2", "7||||SPRINGFIELD|2", "8||||SPRINGFIELD|2", "9||||SPRINGFIELD|2", "10||||SPRINGFIELD|2"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, ImportRecordTest, ::testing::ValuesIn(kRecordCases),
                         NameBy<&RecordCase::why>());

// Items of one name take the columns of that name in order, so a list's export comes back as it was.
TEST(ImportPlanTest, ColumnsOfOneNameGoToItsItemsInOrder) {
  FileDefinition definition;
  for (int i = 1; i <= 3; ++i) {
    // Items 1 and 2 share the name "Name" and item 3 is "City". The header Name,City,name then
    // sends A to item 1, B to item 3 and C, the second column of that name, to item 2.
    definition.item_names[i] = i == 3 ? "City" : "Name";
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = 5;
  }
  definition.set_index_item(1, 1);
  DataRecord assumed;
  // Five blanks, the length given to each item above.
  for (int i = 1; i <= 3; ++i) assumed.values[i] = "     ";
  const ImportPlan checked = plan_import(definition, assumed, 5, "Name,City,name\r\nA,B,C\r\n", {});
  ASSERT_EQ(faults_of(checked), std::vector<std::string>{});
  ASSERT_EQ(checked.records.size(), 1u);
  EXPECT_EQ(checked.records[0].values[1], "A    ");
  EXPECT_EQ(checked.records[0].values[2], "C    ");
  EXPECT_EQ(checked.records[0].values[3], "B    ");
}

// An item name with a blank in front is matched as the header names it, blanks around names aside.
TEST(ImportPlanTest, AnItemNameWithALeadingBlankIsMatched) {
  FileDefinition definition;
  definition.item_names[1] = " Zip";
  // The padding goes on at the end, so the blank in front of "Zip" stays part of the stored name.
  definition.item_names[1].resize(kItemNameWidth, ' ');
  definition.item_lengths[1] = 5;
  definition.set_index_item(1, 1);
  DataRecord assumed;
  assumed.values[1] = "     ";
  const ImportPlan checked = plan_import(definition, assumed, 5, " Zip,copies\r\n12345,1\r\n", {});
  EXPECT_EQ(faults_of(checked), std::vector<std::string>{});
  ASSERT_EQ(checked.records.size(), 1u);
  EXPECT_EQ(checked.records[0].values[1], "12345");
}

TEST(ImportPlanTest, AMapToAnItemTheListHasNotIsACommandLineFault) {
  ImportSettings settings;
  // The file does have the column "Phone"; what is wrong is the item it is sent to. That makes it
  // an error of the map and not a fault with a line and column.
  settings.map = {{"Phone", "Telephone"}};
  const ImportPlan checked = plan("Phone\r\n555\r\n", 10, settings);
  EXPECT_EQ(
      checked.map_error,
      "--map: the list has no item \"Telephone\" (its items: Last name, First name, Address, Address/2, "
      "City, and copies)");
  EXPECT_TRUE(checked.records.empty());
}

// The check reads a stream of 200 MB, never held: the value too long is one fault, at its line and
// column, and the rows after it are checked as usual.
TEST(ImportPlanTest, AValueOf200MBIsOneFaultAtItsPlace) {
  const ImportPlan checked = check_import(
      address_list(), assumed_values(), 10,
      generated_text("Last name,City\r\nSMITH,", "x", 200 * 1000 * 1000, "\r\nBROWN,\r\nA,B,C\r\n"), {}, {},
      20);
  EXPECT_EQ(faults_of(checked),
            (std::vector<std::string>{
                "2:2: the value is longer than 1,048,576 bytes, far more than any item of a list holds",
                "4:0: the row has 3 values; the header row has 2"}));
  EXPECT_EQ(checked.fault_count, 2u);
}

// Of many faults the first ones are kept and all counted; the room fault, told at the end of the file,
// counts every row.
TEST(ImportPlanTest, TheFaultsKeptAreTheFirstAndAllAreCounted) {
  std::string csv = "Last name,copies\r\n";
  for (int i = 0; i < 8; ++i) csv += "A,x\r\n";
  const ImportPlan checked = check_import(address_list(), assumed_values(), 4, text_source(csv), {}, {}, 5);
  EXPECT_EQ(checked.fault_count, 5u) << "four copies faults and the room";
  ASSERT_EQ(checked.faults.size(), 5u);
  EXPECT_EQ(
      checked.faults[4].text,
      "the list has room for 4 more records, and the file holds 8 rows: from this one on they do not fit");
  const ImportPlan kept = check_import(address_list(), assumed_values(), 10, text_source(csv), {}, {}, 3);
  EXPECT_EQ(kept.fault_count, 8u);
  EXPECT_EQ(faults_of(kept).size(), 3u);
  EXPECT_EQ(kept.faults[2].line, 4);
}

// The second pass reads the file anew: one that changed since it was checked is not imported.
TEST(ImportPlanTest, AFileChangedBetweenTheTwoReadsRaises62) {
  const std::string checked_text = "Last name\r\nA\r\nB\r\n";
  const ImportPlan checked =
      check_import(address_list(), assumed_values(), 10, text_source(checked_text), {}, {}, 20);
  ASSERT_EQ(checked.record_count, 2u);
  for (const std::string changed : {"Last name\r\nA\r\n", "Last name\r\nA\r\nB\r\nC\r\n",
                                    "Last name\r\nA\r\nB,C\r\n", "City,copies\r\n"}) {
    ImportedRecord record;
    try {
      ImportedRows rows(address_list(), assumed_values(), text_source(changed), {}, checked);
      while (rows.next(record)) {
      }
      ADD_FAILURE() << "read without a fault: " << changed;
    } catch (const RaisedError& error) {
      EXPECT_EQ(error.number(), 62) << changed;
    }
  }
}

TEST(ImportPlanTest, ParseColumnMap) {
  std::string error;
  const auto map = parse_column_map("Surname=Last name,Phone=,Town=City", &error);
  ASSERT_TRUE(map.has_value()) << error;
  // The pairs come in the order they are written, and "Phone=" keeps its place with an empty item,
  // which is how a column is left out.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Surname", "Last name"}, {"Phone", ""}, {"Town", "City"}};
  EXPECT_EQ(*map, expected);
  // One entry without "=" refuses the whole text: the good first pair is not handed back, and the
  // error names the entry at fault.
  EXPECT_FALSE(parse_column_map("Surname=Last name,Phone", &error).has_value());
  EXPECT_EQ(error, "--map: \"Phone\" is not CSV column=ITEM");
  // An empty text is a map without pairs, not an entry that lacks its "=". The result holds a
  // value, and that value is empty.
  EXPECT_EQ(parse_column_map("", &error)->size(), 0u);
}

// The list MEMBERS of the check's tests: records 3, 5 and 7 in use, 6 and 4 released, room for 10.
class AddRecordsTest : public DamagedListTest {
 protected:
  FileDefinition definition() { return open_library_file(fs_, kName).ReadFileDefinition(); }

  // Builds records as a plan would give them, each value padded to its item. A row needs three
  // values, as they are read without a check, and resize would silently cut one that is too long.
  std::vector<ImportedRecord> records(const std::vector<std::vector<std::string>>& rows) {
    std::vector<ImportedRecord> out;
    for (const auto& row : rows) {
      ImportedRecord record;
      // Neither the default of ImportedRecord nor a value the rows give, so the copies read back
      // from the data file show that they came from here.
      record.copies = 4;
      // The lengths of the three items of the list MEMBERS; entries() repeats them as its key
      // widths, so the two must change together.
      const int lengths[] = {15, 10, 12};
      for (int i = 1; i <= 3; ++i) {
        record.values[i] = row[i - 1];
        record.values[i].resize(lengths[i - 1], ' ');
      }
      out.push_back(record);
    }
    return out;
  }

  // The entries of index j in key order, as NextKey gives them.
  std::vector<IndexEntryRead> entries(int16_t j) {
    std::vector<IndexEntryRead> read;
    int16_t status = 0;
    keyed_access_.OpenIndex(status, index_file(j), j);
    EXPECT_EQ(status, 0);
    while (true) {
      int16_t record = 0;
      // The key buffer has the width of the index's item before each read: 15, 10 or 12 characters
      // for indexes 1, 2 and 3.
      std::string key(j == 1 ? 15 : j == 2 ? 10 : 12, ' ');
      keyed_access_.NextKey(status, j, record, key);
      // Status 101 is the normal end of the walk, so it is looked at before the expectation that
      // the status is 0.
      if (status == 101) break;
      EXPECT_EQ(status, 0);
      key.erase(key.find_last_not_of(' ') + 1);
      read.push_back({key, record});
    }
    keyed_access_.CloseIndex(status, j);
    return read;
  }

  // A snapshot of the library file, the data file and the three indexes, by name. The journal is
  // not among them; the tests that care whether it is gone ask for it separately.
  std::map<std::string, std::vector<uint8_t>> list_bytes() {
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (const std::string& name : {library_file(), data_file(), index_file(1), index_file(2), index_file(3)})
      bytes[name] = file_bytes(name);
    return bytes;
  }
  // The files whose bytes are not those of `before` (the first differing offset after the name).
  std::vector<std::string> files_changed(const std::map<std::string, std::vector<uint8_t>>& before) {
    // An empty result means nothing changed. `before` has to come from list_bytes(), since at()
    // throws for a name it does not hold.
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : list_bytes()) {
      const std::vector<uint8_t>& was = before.at(name);
      if (bytes == was) continue;
      // Stops at the end of the shorter file when one is the beginning of the other: 100 bytes
      // grown to 120 with the first 100 unchanged are told as "at 100 (size 120, was 100)".
      size_t at = 0;
      while (at < bytes.size() && at < was.size() && bytes[at] == was[at]) ++at;
      changed.push_back(name + " at " + std::to_string(at) + " (size " + std::to_string(bytes.size()) +
                        ", was " + std::to_string(was.size()) + ")");
    }
    return changed;
  }
};

TEST_F(AddRecordsTest, ReleasedRecordsFirstThenAboveTheHighest_EveryIndexKeyed) {
  // The rows are out of key order, so record order and index order differ, and both SMITH and
  // CAPITAL CITY repeat a key already in the list.
  add_records(
      fs_, keyed_access_, kName, definition(),
      records({{"ZIMMER", "ANN", "BOSTON"}, {"ADAMS", "ZOE", "AUSTIN"}, {"SMITH", "ADA", "CAPITAL CITY"}}));
  const ListCheck after = check();
  EXPECT_EQ(after.outcome, CheckOutcome::kClean) << ::testing::PrintToString(lines(after));
  // The release chain ran 6, 4: the last released is taken first; then record 8.
  EXPECT_EQ(list_.values(6), (std::vector<std::string>{"ZIMMER", "ANN", "BOSTON"}));
  EXPECT_EQ(list_.values(4), (std::vector<std::string>{"ADAMS", "ZOE", "AUSTIN"}));
  EXPECT_EQ(list_.values(8), (std::vector<std::string>{"SMITH", "ADA", "CAPITAL CITY"}));
  EXPECT_EQ(list_.values(3), (std::vector<std::string>{"SMITH", "JOHN", "SPRINGFIELD"})) << "kept";
  // Records 3, 5 and 7 and the three added make six entries. The two SMITH entries come as 3, then
  // 8.
  const std::vector<IndexEntryRead> primary = {{"ADAMS", 4}, {"BROWN", 5}, {"CLARK", 7},
                                               {"SMITH", 3}, {"SMITH", 8}, {"ZIMMER", 6}};
  EXPECT_EQ(entries(1), primary) << "equal keys by record number";
  const std::vector<IndexEntryRead> cities = {{"AUSTIN", 4},       {"BOSTON", 6},     {"CAPITAL CITY", 5},
                                              {"CAPITAL CITY", 8}, {"HAVERBROOK", 7}, {"SPRINGFIELD", 3}};
  EXPECT_EQ(entries(3), cities);
  DataFile data = OpenDataFile(fs_, kName, RecordLayout::of(definition()));
  EXPECT_EQ(data.header(), (DataHeader{12, 8, 0, 6}));
  EXPECT_EQ(data.ReadRecord(8).copies, 4);
}

// An index that already names a record the import takes (an entry left behind for a released record)
// refuses the batch of new keys whole; the keys then go in one by one, the entry there kept once.
TEST_F(AddRecordsTest, AnEntryLeftForAReleasedRecordIsKeptAndEveryOtherKeyAdded) {
  int16_t status = 0;
  keyed_access_.OpenIndex(status, index_file(1), 1);
  ASSERT_EQ(status, 0);
  keyed_access_.InsertKey(status, 1, 6, "ZIMMER         ");  // record 6 is released: the first one taken
  ASSERT_EQ(status, 0);
  keyed_access_.CloseIndex(status, 1);
  add_records(fs_, keyed_access_, kName, definition(),
              records({{"ZIMMER", "ANN", "BOSTON"}, {"ADAMS", "ZOE", "AUSTIN"}}));
  const std::vector<IndexEntryRead> primary = {
      {"ADAMS", 4}, {"BROWN", 5}, {"CLARK", 7}, {"SMITH", 3}, {"ZIMMER", 6}};
  EXPECT_EQ(entries(1), primary);
  const ListCheck after = check();
  EXPECT_EQ(after.outcome, CheckOutcome::kClean) << ::testing::PrintToString(lines(after));
}

TEST_F(AddRecordsTest, ProgressIsToldUpToTheTotal) {
  std::vector<int64_t> told;
  int64_t total = 0;
  add_records(fs_, keyed_access_, kName, definition(), records({{"A", "B", "C"}, {"D", "E", "F"}}),
              [&](int64_t done, int64_t of) {
                told.push_back(done);
                total = of;
              });
  // 2 + 2 x 3 = 8. The single write of the data header is not counted as a step.
  EXPECT_EQ(total, 8) << "2 records written and 2 keys into each of 3 indexes";
  // Each step is told once and none is skipped.
  EXPECT_EQ(told, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A full disk, a device error or a short write at any call of the import: the error is raised, and
// once the list is next opened its files are as before the import, byte for byte.
TEST_F(AddRecordsTest, AFailedCallAnywhereLeavesTheListAsItWas) {
  using Call = FaultyFileSystem::Call;
  using Fault = FaultyFileSystem::Fault;
  const struct {
    const char* what;
    Call call;
    Fault fault;
  } kFaults[] = {
      {"disk full", Call::kWrite, Fault::kDiskFull},      {"device error", Call::kWrite, Fault::kDeviceError},
      {"short write", Call::kWrite, Fault::kShortWrite},  {"growing fails", Call::kReserve, Fault::kDiskFull},
      {"flush fails", Call::kFlush, Fault::kDeviceError},
  };
  const auto before = list_bytes();
  // `this->` is needed: the new variable already hides the method of the same name within its own
  // initializer.
  const FileDefinition definition = this->definition();
  // As many records as the list has room for: the release chain, then every record above high_record.
  std::vector<std::vector<std::string>> rows;
  // Seven rows take the 2 released records and the 5 left above record 7. The last names run down
  // from NAME9 to NAME3, the first names are all equal and the cities repeat in threes, so the
  // indexes get reversed keys and duplicates.
  for (int i = 0; i < 7; ++i)
    rows.push_back({"NAME" + std::to_string(9 - i), "FIRST", "CITY" + std::to_string(i % 3)});
  const std::vector<ImportedRecord> added = records(rows);
  for (const auto& c : kFaults) {
    int n = 1;
    // Fails the first call of the kind, then the second, and so on, each time on a fresh import,
    // until n is beyond the calls the import makes and it goes through.
    for (;; ++n) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n));
      FaultyFileSystem faulty(fs_);
      JournaledFileSystem journaled(faulty);
      BTreeKeyedAccess keyed_access(journaled);
      int16_t status = 0;
      const int16_t count = 10;
      keyed_access.InitKeyedAccess(status, count);
      // Set after InitKeyedAccess, so that the fault meets the import and not the preparation for
      // it.
      faulty.fail({.call = c.call, .nth = n, .fault = c.fault, .persists = true});
      bool raised = false;
      try {
        add_records(journaled, keyed_access, kName, definition, added);
      } catch (const RaisedError&) {
        raised = true;
      }
      if (!raised) {
        // An import that ends without an error must not have met a failed call, or a failure would
        // have been swallowed.
        EXPECT_EQ(faulty.failures(), 0) << "a failed call was not raised";
        break;
      }
      // Also what ends the loop when add_records raises for some other reason: n would otherwise
      // grow without end, since no pass would go through.
      ASSERT_GT(faulty.failures(), 0) << "raised without a failed call";
      // What the next open of the list does: a journal the failed change left is rolled back.
      JournaledFileSystem next(fs_);
      // Works on fs_ directly, beneath the faulty layer, so the rollback itself does not run into
      // the fault.
      next.roll_back(list_journal_name(kName));
      EXPECT_EQ(files_changed(before), std::vector<std::string>{});
      EXPECT_FALSE(fs_.exists(list_journal_name(kName)));
    }
    // Guards against a test that passes without testing: if the fault were not reached at all, the
    // first pass would go through and the loop would end at n = 1.
    if (c.call == Call::kWrite) {
      EXPECT_GT(n, 10) << c.what << ": the import makes more writes than that";
    }
    // The last pass went through: put the list back for the next kind of fault.
    for (const auto& [name, bytes] : before) set_file_bytes(name, bytes);
  }
}

// A process killed after any write of the import (the host's cache kept, or lost for every file not
// flushed): once the list is next opened it is as before the import or holds the whole import, and
// then it checks clean.
TEST_F(AddRecordsTest, ADeathAfterAnyWriteLeavesTheListAsBeforeOrWhollyImported) {
  const auto before = list_bytes();
  const FileDefinition definition = this->definition();
  // Four rows take both released records and two above the highest, so the deaths fall among
  // writes to records that exist and to new ones.
  const std::vector<ImportedRecord> added = records({{"ZIMMER", "ANN", "BOSTON"},
                                                     {"ADAMS", "ZOE", "AUSTIN"},
                                                     {"SMITH", "ADA", "CAPITAL CITY"},
                                                     {"YOUNG", "AL", "DOVER"}});
  FaultyFileSystem faulty(fs_);
  {
    JournaledFileSystem journaled(faulty);
    BTreeKeyedAccess keyed_access(journaled);
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    // Recording starts once the keyed access is set up, so write 1 belongs to the import.
    faulty.start_journal();
    add_records(journaled, keyed_access, kName, definition, added);
  }
  // Taken after the block has ended, when the journaled file system and the keyed access of the
  // import are gone.
  const auto after = list_bytes();
  // If the import changed nothing, "as before or as after" below would hold for a list that was
  // not imported at all.
  ASSERT_NE(after, before);
  const int writes = faulty.journal_writes();
  std::set<std::filesystem::path> every_file;
  for (const auto& [name, bytes] : before) every_file.insert(host_path(name));
  // The journal can lose its unflushed bytes like the list's own files, so it belongs to the set;
  // a rollback has to cope with that too.
  every_file.insert(host_path(list_journal_name(kName)));
  // 0 is the state before the first write, and `writes + 1` the state once the import is over.
  for (int k = 0; k <= writes + 1; ++k) {
    for (const bool cache_lost : {false, true}) {
      SCOPED_TRACE("after write " + std::to_string(k) + (cache_lost ? ", cache lost" : ""));
      faulty.restore_after_write(k, cache_lost ? every_file : std::set<std::filesystem::path>{});
      JournaledFileSystem next(fs_);
      next.roll_back(list_journal_name(kName));
      const auto now = list_bytes();
      // Either state will do up to the last write, but no mixture: a new data file beside old
      // indexes equals neither snapshot.
      EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(files_changed(before));
      // Past the last write the old state no longer passes, even with the cache lost: an import
      // that has returned must have been flushed.
      if (k == writes + 1) {
        EXPECT_EQ(now, after) << "committed";
      }
      EXPECT_EQ(check().outcome, CheckOutcome::kClean);
    }
  }
}

}  // namespace
}  // namespace rd
