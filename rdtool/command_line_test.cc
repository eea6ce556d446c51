/*
 * Runs parse_command_line over a table of word lists and compares the kind, command, operands and
 * error with what each row expects. One parameterised test serves all rows, so a new case is a new
 * row in kCases. The calls pass no option table, so the rows cover the built-in words, the sorting
 * into command and operands, and the errors, but not options with values.
 */
#include "rdtool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_names.h"

namespace rd {
namespace {

using Kind = CommandLine::Kind;

struct ParseCase {
  const char* why;
  std::vector<std::string> words;
  Kind kind;
  std::string command;
  std::vector<std::string> operands;
  std::string error;  // kError: what is wrong; the line then holds nothing else
};

// GoogleTest finds this through the namespace of ParseCase and uses it to show a failing
// parameter; without it the struct would be dumped as bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.why; }

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, Parses) {
  // With `options_of` left null, any option but help and version is unknown, which is why "check
  // -x MEMBERS" expects an error.
  const CommandLine line = parse_command_line(GetParam().words);
  EXPECT_EQ(line.kind, GetParam().kind);
  // Compared for errors too: in "check -x MEMBERS" the parser has already taken "check" when it
  // meets "-x", and the row expects an empty command.
  EXPECT_EQ(line.command, GetParam().command);
  EXPECT_EQ(line.operands, GetParam().operands);
  EXPECT_EQ(line.error, GetParam().error);
}

// clang-format off
const ParseCase kCases[] = {
    {"nothing", {}, Kind::kError, "", {}, "no command given"},
    {"help alone", {"--help"}, Kind::kUsage, "", {}, ""},
    {"short help alone", {"-h"}, Kind::kUsage, "", {}, ""},
    {"version", {"--version"}, Kind::kVersion, "", {}, ""},
    {"a command and its list", {"check", "MEMBERS"}, Kind::kCommand, "check", {"MEMBERS"}, ""},
    {"a command without operands", {"rebuild"}, Kind::kCommand, "rebuild", {}, ""},
    {"several operands", {"check", "A", "B"}, Kind::kCommand, "check", {"A", "B"}, ""},
    {"help after a command", {"check", "--help"}, Kind::kCommandHelp, "check", {}, ""},
    {"help after the operand", {"rebuild", "MEMBERS", "-h"}, Kind::kCommandHelp, "rebuild", {"MEMBERS"}, ""},
    {"help before the command", {"--help", "check"}, Kind::kCommandHelp, "check", {}, ""},
    {"version after a command is no option of it", {"check", "--version"}, Kind::kError, "", {},
     "unknown option '--version'"},
    {"an unknown option", {"check", "-x", "MEMBERS"}, Kind::kError, "", {}, "unknown option '-x'"},
    {"an unknown long option", {"--all"}, Kind::kError, "", {}, "unknown option '--all'"},
    {"a lone dash is an operand", {"check", "-"}, Kind::kCommand, "check", {"-"}, ""},
    {"operands after -- that look like options", {"check", "--", "-h"}, Kind::kCommand, "check", {"-h"}, ""},
    {"the command after --", {"--", "check", "X"}, Kind::kCommand, "check", {"X"}, ""},
    {"an empty command", {"", "X"}, Kind::kCommand, "", {"X"}, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Words, CommandLineTest, ::testing::ValuesIn(kCases), NameBy<&ParseCase::why>());

}  // namespace
}  // namespace rd
