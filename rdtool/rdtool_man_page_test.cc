// The manual page rdtool.1 as `man` renders it: no warning from the formatter, 80 columns, and every
// command and option that rdtool --help lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rdtool/rdtool_commands.h"
#include "testing/man_page.h"

namespace rd {
namespace {

const std::filesystem::path kSourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

class RdtoolManPageTest : public ManPageTest {
 protected:
  RdtoolManPageTest() : ManPageTest(kSourceRoot / "docs" / "rdtool.1") {}
};

TEST_F(RdtoolManPageTest, RendersWithoutWarningsInEightyColumns) {
  EXPECT_EQ(page_.status, 0);
  EXPECT_EQ(page_.warnings, "");
  ASSERT_TRUE(page_.text.starts_with("RDTOOL(1)")) << page_.text;
  for (const std::string& line : lines_of(page_.text)) EXPECT_LE(columns(line), 80u) << line;
  for (const char* heading :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "FILES", "SEE ALSO"}) {
    EXPECT_FALSE(section_lines(page_.text, heading).empty()) << heading;
  }
}

// Each command has its line in SYNOPSIS and a subsection of its own in COMMANDS, headed by its name.
TEST_F(RdtoolManPageTest, EveryCommandHasItsSubsection) {
  const std::vector<std::string> synopsis = section_lines(page_.text, "SYNOPSIS");
  const std::vector<std::string> commands = section_lines(page_.text, "COMMANDS");
  for (const ToolCommand& command : tool_commands()) {
    const std::string name(command.name);
    EXPECT_TRUE(has_tag(synopsis, "rdtool " + name)) << name;
    bool headed = false;
    for (const std::string& line : commands)
      headed = headed || line.starts_with("   " + name + " ") || line == "   " + name;
    EXPECT_TRUE(headed) << "no subsection " << name << " in COMMANDS";
  }
}

// Each option of the usage's "Options:" list has its entry in OPTIONS.
TEST_F(RdtoolManPageTest, EveryOptionOfTheUsageHasItsEntry) {
  const std::vector<std::string> options = section_lines(page_.text, "OPTIONS");
  std::vector<std::string> named;
  bool in_list = false;
  for (const std::string& line : lines_of(usage_text())) {
    if (line.empty() || line[0] != ' ') {
      in_list = line == "Options:";
      continue;
    }
    // "  -h, --help     show ...", "      --version  show ...": the option words before the text.
    if (!in_list) continue;
    const std::string words = line.substr(0, line.find("  ", line.find_first_not_of(' ')));
    named.push_back(words.substr(words.find_first_not_of(' ')));
  }
  ASSERT_GE(named.size(), 3u) << "the usage's options were not found";
  for (const std::string& option : named) EXPECT_TRUE(has_tag(options, option)) << option;
}

}  // namespace
}  // namespace rd
