// rdstart's command line: --help and --version print to standard output and exit 0; nothing else is
// taken.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
  int exit_status = -1;
  std::string output;  // standard output only
};

Outcome run_rdstart(const std::string& arguments) {
  const char* binary = std::getenv("RDSTART_BINARY");
  Outcome outcome;
  if (!binary) return outcome;
  std::string command = std::string("'") + binary + "' " + arguments + " 2>/dev/null </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, read);
  int status = pclose(pipe);
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class RdstartOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("RDSTART_BINARY")) GTEST_SKIP() << "RDSTART_BINARY is not set";
  }
};

TEST_F(RdstartOptionsTest, HelpNamesTheKeysAndTheEnvironment) {
  Outcome help = run_rdstart("--help");
  EXPECT_EQ(help.exit_status, 0);
  for (const char* text :
       {"Usage: rdstart", "ROSTER_DRIVE_A", "ROSTER_PRINTER", "ESCDELAY", "RETURN", "ESC"}) {
    EXPECT_NE(help.output.find(text), std::string::npos) << text;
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
}

}  // namespace
