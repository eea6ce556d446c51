// rdstart's command line: --help and --version print to standard output and exit 0; nothing else is
// taken. And what rdstart says on standard error when it cannot start on the terminal it is given.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int exit_status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs rdstart with `arguments`, keyboard input from /dev/null; `environment` ("NAME=value ...") goes
// in front of the command.
Outcome run_rdstart(const std::string& arguments, const std::string& environment = "") {
  const char* binary = std::getenv("RDSTART_BINARY");
  Outcome outcome;
  if (!binary) return outcome;
  char errors_path[] = "/tmp/rdstart-options-XXXXXX";
  const int errors_file = mkstemp(errors_path);
  if (errors_file < 0) return outcome;
  close(errors_file);
  std::string command =
      environment + " '" + binary + "' " + arguments + " 2>'" + errors_path + "' </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, read);
    int status = pclose(pipe);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(errors_path);
  outcome.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(errors_path);
  return outcome;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RdstartOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("RDSTART_BINARY")) GTEST_SKIP() << "RDSTART_BINARY is not set";
  }
};

TEST_F(RdstartOptionsTest, HelpFitsEightyColumns) {
  Outcome help = run_rdstart("--help");
  EXPECT_EQ(help.exit_status, 0);
  ASSERT_FALSE(help.output.empty());
  EXPECT_TRUE(help.output.ends_with("\n"));
  for (const std::string& line : lines_of(help.output)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(run_rdstart("-h").output, help.output);
}

TEST_F(RdstartOptionsTest, HelpGivesUsageOptionsAndKeys) {
  const std::string help = run_rdstart("--help").output;
  EXPECT_TRUE(help.starts_with("Usage: rdstart [OPTION]\n")) << help;
  for (const char* text : {"-h, --help", "--version", "RETURN", "ESC", "Y or N included", "EN"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

// Each variable is named at the start of its entry, and its entry says what holds when it is not set.
TEST_F(RdstartOptionsTest, HelpNamesEveryEnvironmentVariableWithItsDefault) {
  const std::vector<std::string> lines = lines_of(run_rdstart("--help").output);
  struct Variable {
    const char* entry;       // how its entry starts
    const char* when_unset;  // what its entry says holds when it is not set
  } variables[] = {
      {"  ROSTER_DRIVE_A ... ROSTER_DRIVE_Z", "Default: no such drive"},
      {"  ROSTER_PRINTER ", "Default: the lp command"},
      {"  ROSTER_PAPER ", "Default: the locale's paper"},
      {"  ROSTER_PRINTER_OFFSET", "Default: 0,0"},
      {"  ROSTER_SHEET ", "Default: those two"},
      {"  ROSTER_SHEETS_DIR", "Default: /usr/share/libglabels-3.0/templates"},
      {"  ESCDELAY ", "Default: 25"},
  };
  for (const Variable& variable : variables) {
    std::string entry;  // its first line and the indented lines that follow it
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with(variable.entry)) continue;
      entry = lines[i];
      for (size_t j = i + 1; j < lines.size() && lines[j].starts_with("                 "); ++j)
        entry += " " + lines[j].substr(17);
    }
    ASSERT_FALSE(entry.empty()) << variable.entry;
    EXPECT_NE(entry.find(variable.when_unset), std::string::npos) << entry;
  }
}

// The help file and the manuals are named by where the installed copies are from the program's own
// directory, as the install directories place them (../share/roster-desk/RD.HLP from bin/).
TEST_F(RdstartOptionsTest, HelpSaysWhereTheHelpFileAndTheManualsAre) {
  const std::string help = run_rdstart("--help").output;
  const std::filesystem::path program_directory =
      std::filesystem::canonical(std::getenv("RDSTART_BINARY")).parent_path();
  auto installed = [&](const char* directory, const char* file) {
    const std::filesystem::path prefix = "/prefix";
    const std::filesystem::path from_bindir =
        (prefix / directory).lexically_relative(prefix / ROSTER_INSTALL_BINDIR);
    return (program_directory / from_bindir / file).lexically_normal();
  };
  for (const std::filesystem::path& path :
       {installed(ROSTER_INSTALL_DATADIR, "RD.HLP"), installed(ROSTER_INSTALL_DOCDIR, "README.md"),
        installed(ROSTER_INSTALL_DOCDIR, "ERRORS.md")}) {
    EXPECT_NE(help.find("\n    " + path.string() + "\n"), std::string::npos) << path << "\n" << help;
  }
  EXPECT_NE(help.find("RD.HLP in the\n  starting directory"), std::string::npos) << help;
}

// A terminal that cannot place the cursor is refused as an unknown one is, before anything is shown.
TEST_F(RdstartOptionsTest, TerminalThatCannotPlaceTheCursorIsRefusedLikeAnUnknownOne) {
  for (const std::string type : {"dumb", "no-such-terminal"}) {
    // When curses finds no description of the type it keeps the memory it set aside for one until the
    // process ends, which the leak checker of a sanitized build would report.
    const std::string leak_check = type == "dumb" ? "" : "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
    Outcome refused = run_rdstart("", leak_check + "TERM=" + type);
    EXPECT_EQ(refused.exit_status, 1) << type;
    EXPECT_EQ(refused.output, "") << type;
    EXPECT_EQ(refused.errors, "rdstart: cannot use a terminal of type \"" + type +
                                  "\": Roster Desk needs one that can place the cursor (set TERM to its "
                                  "type, for example TERM=xterm-256color)\n");
  }
}

TEST_F(RdstartOptionsTest, VersionPrintsOneLine) {
  Outcome version = run_rdstart("--version");
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "rdstart (Roster Desk) 2.00\n");
}

TEST_F(RdstartOptionsTest, AnyOtherOptionIsRefusedWithoutStartingTheSystem) {
  Outcome other = run_rdstart("--drive=/tmp");
  EXPECT_EQ(other.exit_status, 2);
  EXPECT_EQ(other.output, "");
  EXPECT_EQ(other.errors,
            "rdstart: unknown option '--drive=/tmp'\nTry 'rdstart --help' for more information.\n");
}

}  // namespace
