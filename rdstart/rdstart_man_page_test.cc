// The manual page rdstart.1 as `man` renders it: no warning from the formatter, 80 columns, its
// sections, and the same variables, keys and commands as rdstart --help and the README.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rdstart/usage_text.h"
#include "testing/man_page.h"
#include "testing/test_names.h"

namespace rd {
namespace {

const std::filesystem::path kSourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

class RdstartManPageTest : public ManPageTest {
 protected:
  RdstartManPageTest() : ManPageTest(kSourceRoot / "docs" / "rdstart.1") {}
};

TEST_F(RdstartManPageTest, RendersWithoutWarningsInEightyColumns) {
  EXPECT_EQ(page_.status, 0);
  EXPECT_EQ(page_.warnings, "");
  ASSERT_TRUE(page_.text.starts_with("RDSTART(1)")) << page_.text;
  for (const std::string& line : lines_of(page_.text)) EXPECT_LE(columns(line), 80u) << line;
}

TEST_F(RdstartManPageTest, HasEverySection) {
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "KEYS", "DRIVES",
                              "ENVIRONMENT", "FILES", "EXIT STATUS", "ERROR NUMBERS", "SEE ALSO"}) {
    EXPECT_FALSE(section_lines(page_.text, heading).empty()) << heading;
  }
}

// Every variable that rdstart --help lists has its entry in ENVIRONMENT, and so does each printer setting.
TEST_F(RdstartManPageTest, EnvironmentHasEveryVariableOfTheHelp) {
  const std::vector<std::string> environment = section_lines(page_.text, "ENVIRONMENT");
  std::vector<std::string> variables = {"ROSTER_PRINTER", "ROSTER_PAPER", "ROSTER_PRINTER_OFFSET", "LC_PAPER",
                                        "ROSTER_SYNC"};
  bool in_list = false;
  for (const std::string& line : lines_of(usage_text(InstalledFiles{}))) {
    if (line.empty() || line[0] != ' ') {
      in_list = line == "Environment:";
      continue;
    }
    // An entry starts with its name two columns in: "  ESCDELAY       milliseconds ...".
    if (!in_list || line.size() < 3 || line[2] == ' ') continue;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    if (name == "ROSTER_DRIVE_A") name = "ROSTER_DRIVE_A ... ROSTER_DRIVE_Z";
    variables.push_back(name);
  }
  ASSERT_GE(variables.size(), 7u) << "the help's environment list was not found";
  for (const std::string& variable : variables) EXPECT_TRUE(has_tag(environment, variable)) << variable;
}

// The first cells of a table of the README, the table that follows the line `heading` of its header.
std::vector<std::string> readme_first_cells(const std::string& header) {
  std::ifstream in(kSourceRoot / "README.md");
  std::vector<std::string> cells;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line == header) {
      in_table = true;
      continue;
    }
    if (!in_table || line.starts_with("|---")) continue;
    if (!line.starts_with("| ")) break;
    std::string cell = line.substr(2, line.find('|', 1) - 2);
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
  }
  return cells;
}

// A section of the page lists the same entries as a table of the README, each as an entry's tag.
struct ReadmeTable {
  const char* section;
  const char* header;  // the table's header line in the README
};

void PrintTo(const ReadmeTable& c, std::ostream* os) { *os << c.section; }

class RdstartManPageReadmeTest : public RdstartManPageTest,
                                 public ::testing::WithParamInterface<ReadmeTable> {};

TEST_P(RdstartManPageReadmeTest, NamesEveryEntryOfTheReadmesTable) {
  const std::vector<std::string> cells = readme_first_cells(GetParam().header);
  ASSERT_GE(cells.size(), 5u) << "the README's table was not found: " << GetParam().header;
  const std::vector<std::string> section = section_lines(page_.text, GetParam().section);
  for (const std::string& cell : cells) EXPECT_TRUE(has_tag(section, cell)) << cell;
}

const ReadmeTable kReadmeTables[] = {
    {"KEYS", "| Key | What it does |"},
    {"COMMANDS", "| Letters | Command |"},
};

INSTANTIATE_TEST_SUITE_P(Tables, RdstartManPageReadmeTest, ::testing::ValuesIn(kReadmeTables),
                         NameBy<&ReadmeTable::section>());

}  // namespace
}  // namespace rd
