// docs/ERRORS.md is the manual the fatal-error screen sends the user to: it must explain, in words and
// with what to do, every number the system can show. The numbers are read from the headers that
// declare them, so that a number added there without a line in the manual fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rd {
namespace {

const std::filesystem::path kSourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The values of the constants `constexpr int16_t kName = N;` inside `namespace <name> {` blocks.
std::set<int> numbers_declared(const std::filesystem::path& header, const std::string& namespace_name) {
  const std::string text = file_text(header);
  std::set<int> numbers;
  const std::string opening = "namespace " + namespace_name + " {";
  const std::regex constant(R"(constexpr\s+int16_t\s+k\w+\s*=\s*(\d+)\s*;)");
  for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
    const size_t end = text.find("}  // namespace", at);
    const std::string block = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (std::sregex_iterator it(block.begin(), block.end(), constant), last; it != last; ++it)
      numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

// Every number a user can meet on the fatal-error screen.
std::set<int> numbers_the_system_shows() {
  // Every header of the tree that declares numbers of its own in an error_number block.
  std::set<int> numbers;
  for (const auto& folder : std::filesystem::directory_iterator(kSourceRoot)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      if (file.path().extension() == ".h") numbers.merge(numbers_declared(file.path(), "error_number"));
    }
  }
  // Keyed-access statuses are raised as numbers of the same value; 0 is success.
  std::set<int> statuses = numbers_declared(kSourceRoot / "index" / "keyed_access.h", "keyed_status");
  statuses.erase(0);
  numbers.merge(statuses);
  // Declared where they are raised: out of memory and internal error (the error trap,
  // frame/framed_program.cc) and the failed free-space query (Define File).
  numbers.insert({7, 51, 150});
  return numbers;
}

struct ManualRow {
  std::string what_went_wrong;
  std::string what_to_do;
};

// The rows of the tables under "## What each number means and what to do", by number; a row may name
// several numbers ("101, 102").
std::map<int, ManualRow> manual_rows(std::vector<std::string>& faults) {
  std::istringstream in(file_text(kSourceRoot / "docs" / "ERRORS.md"));
  std::map<int, ManualRow> rows;
  bool in_section = false;
  const std::regex row(R"(^\|\s*([0-9, ]+?)\s*\|(.*)\|(.*)\|\s*$)");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) in_section = line == "## What each number means and what to do";
    if (!in_section || !line.starts_with("|")) continue;
    std::smatch match;
    if (!std::regex_match(line, match, row)) {
      if (!line.starts_with("| Number") && !line.starts_with("|---")) faults.push_back("not a row: " + line);
      continue;
    }
    std::istringstream numbers(match[1].str());
    for (std::string number; std::getline(numbers, number, ',');) {
      if (!rows.emplace(std::stoi(number), ManualRow{match[2], match[3]}).second)
        faults.push_back("number told twice: " + number);
    }
  }
  return rows;
}

// A cell of a few words ("As for 57." at the least), not an empty or one-word cell.
bool has_words(const std::string& cell) {
  std::istringstream words(cell);
  return std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()) >= 3;
}

TEST(ErrorManualTest, ExplainsEveryNumberTheSystemShowsWithWhatToDo) {
  std::vector<std::string> faults;
  const std::map<int, ManualRow> rows = manual_rows(faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  const std::set<int> shown = numbers_the_system_shows();
  ASSERT_GE(shown.size(), 30u) << "the headers were not read";
  for (int number : shown) {
    auto row = rows.find(number);
    if (row == rows.end()) {
      ADD_FAILURE() << "error " << number << " is not in the manual";
      continue;
    }
    EXPECT_TRUE(has_words(row->second.what_went_wrong)) << number << ": what went wrong, in words";
    EXPECT_TRUE(has_words(row->second.what_to_do)) << number << ": what to do";
  }
  for (const auto& [number, row] : rows)
    EXPECT_TRUE(shown.contains(number)) << number << " is no error number";
}

// A number that says a list's files are damaged leads somewhere: its row says what `rdtool check` or
// `rdtool rebuild` does for it. The damage numbers are those of the list files (read from the header
// that declares them, so that a new one needs its way out too), 140, a record number no file can hold
// (63), and the keyed-access statuses of an index that is lost, foreign, damaged or does not fit its
// records, or that a full disk cut off.
TEST(ErrorManualTest, EveryDamageNumberLeadsToRdtool) {
  std::vector<std::string> faults;
  const std::map<int, ManualRow> rows = manual_rows(faults);
  std::set<int> damage = numbers_declared(kSourceRoot / "storage" / "storage_errors.h", "error_number");
  ASSERT_GE(damage.size(), 8u) << "the list files' numbers were not read";
  damage.insert({63, 140, 101, 102, 104, 105, 106, 108});
  for (int number : damage) {
    auto row = rows.find(number);
    ASSERT_NE(row, rows.end()) << number;
    const std::string& what_to_do = row->second.what_to_do;
    EXPECT_TRUE(what_to_do.find("`rdtool check") != std::string::npos ||
                what_to_do.find("`rdtool rebuild") != std::string::npos)
        << number << ": " << what_to_do;
  }
}

// A location the fatal-error screen can show: its number, and the file (from the tree's root) whose
// constant declares it.
struct Location {
  int number;
  std::string file;
};

// Every `constexpr int32_t kName = N;` of the programs' own files: the steps that `at(...)` marks.
std::vector<Location> locations_declared() {
  std::vector<Location> locations;
  const std::regex constant(R"(constexpr\s+int32_t\s+k\w+\s*=\s*(\d+)\s*;)");
  for (const char* folder :
       {"frame", "update", "define", "formats", "reports", "combine", "storage", "labels"}) {
    for (const auto& file : std::filesystem::directory_iterator(kSourceRoot / folder)) {
      const std::string name = file.path().filename().string();
      if (name.ends_with("_test.cc") || name.ends_with("_perftest.cc")) continue;
      if (file.path().extension() != ".cc" && file.path().extension() != ".h") continue;
      const std::string text = file_text(file.path());
      for (std::sregex_iterator it(text.begin(), text.end(), constant), last; it != last; ++it)
        locations.push_back({std::stoi((*it)[1]), std::string(folder) + "/" + name});
    }
  }
  return locations;
}

// A row of a table of locations: the numbers it covers ("5000 to 5999", or one number) and the rest of
// its cells.
struct LocationRow {
  int first;
  int last;
  std::vector<std::string> cells;
};

// The rows of the table of locations that follows the heading `heading`.
std::vector<LocationRow> location_rows(const std::string& heading) {
  std::istringstream in(file_text(kSourceRoot / "docs" / "ERRORS.md"));
  std::vector<LocationRow> rows;
  bool in_section = false;
  const std::regex numbers(R"(^\s*(\d+)(?:\s+to\s+(\d+))?\s*$)");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      in_section = line == heading;
      continue;
    }
    if (!in_section || !line.starts_with("|")) continue;
    std::vector<std::string> cells;
    std::istringstream cut(line.substr(1));
    for (std::string cell; std::getline(cut, cell, '|');) cells.push_back(cell);
    std::smatch match;
    if (cells.empty() || !std::regex_match(cells[0], match, numbers)) continue;
    const int first = std::stoi(match[1]);
    rows.push_back({first, match[2].matched ? std::stoi(match[2]) : first, cells});
  }
  return rows;
}

// Every location a program can show is told in the manual: in the user's table of what each range of
// numbers is, and in the developers' table, whose row names the file that declares it.
TEST(ErrorManualTest, TellsEveryLocationTheProgramsShow) {
  const std::vector<Location> declared = locations_declared();
  ASSERT_GE(declared.size(), 100u) << "the programs' files were not read";
  const std::vector<LocationRow> users = location_rows("## Location numbers");
  const std::vector<LocationRow> developers = location_rows("## Where each location is set (for developers)");
  ASSERT_FALSE(users.empty());
  ASSERT_FALSE(developers.empty());
  for (const Location& location : declared) {
    auto covers = [&](const LocationRow& row) {
      return row.first <= location.number && location.number <= row.last;
    };
    EXPECT_TRUE(std::any_of(users.begin(), users.end(), covers))
        << location.number << " (" << location.file << ") is in no range of the user's table of locations";
    const auto row = std::find_if(developers.begin(), developers.end(), covers);
    if (row == developers.end()) {
      ADD_FAILURE() << location.number << " (" << location.file
                    << ") is in no range of the developers' table";
    } else {
      EXPECT_NE(row->cells.back().find(location.file), std::string::npos)
          << location.number << ": the row " << row->first << " to " << row->last << " does not name "
          << location.file;
    }
  }
}

}  // namespace
}  // namespace rd
