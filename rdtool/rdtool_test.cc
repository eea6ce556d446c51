// The installed rdtool executable (RDTOOL_BINARY, set by the build for the tests): its exit statuses on
// a sound, a damaged and an unreadable list in the directory it is started in, a list on a mapped drive,
// a rebuild that mends, and the command lines of help, version and usage errors.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "repair/damaged_list_test_util.h"
#include "testing/test_names.h"

namespace rd {
namespace {

struct Outcome {
  int exit_status = -1;
  std::string output;  // standard output and standard error together
};

class RdtoolBinaryTest : public DamagedListTest {
 protected:
  void SetUp() override {
    if (!std::getenv("RDTOOL_BINARY")) GTEST_SKIP() << "RDTOOL_BINARY is not set";
    DamagedListTest::SetUp();
  }

  // Runs rdtool with `arguments` in the test's drive C; `environment` ("NAME=value ...") goes in front.
  // Standard error goes where `errors` sends it: with standard output by default.
  Outcome run_rdtool(const std::string& arguments, const std::string& environment = "",
                     const std::string& errors = "2>&1") {
    const std::string command = "cd '" + dir_.string() + "' && " + environment + " '" +
                                std::getenv("RDTOOL_BINARY") + "' " + arguments + " " + errors +
                                " </dev/null";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, read);
    const int status = pclose(pipe);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }
};

TEST_F(RdtoolBinaryTest, ExitStatusSaysCleanDamagedOrUnreadable) {
  Outcome clean = run_rdtool("check MEMBERS");
  EXPECT_EQ(clean.exit_status, 0) << clean.output;
  EXPECT_EQ(clean.output, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");

  set_high_record(5);
  Outcome damaged = run_rdtool("check MEMBERS");
  EXPECT_EQ(damaged.exit_status, 1) << damaged.output;
  EXPECT_NE(damaged.output.find("record 7 is in use but lies above high_record 5"), std::string::npos)
      << damaged.output;

  Outcome unreadable = run_rdtool("check NOSUCH");
  EXPECT_EQ(unreadable.exit_status, 2) << unreadable.output;
  EXPECT_EQ(
      unreadable.output,
      "rdtool check: cannot read the list NOSUCH: NOSUCH.QSB: not found, so the list's definition cannot "
      "be read\n");

  Outcome usage = run_rdtool("check");
  EXPECT_EQ(usage.exit_status, 2) << usage.output;
}

TEST_F(RdtoolBinaryTest, RebuildMendsAndTheListChecksClean) {
  set_used_count(0);
  remove_file(index_file(2));
  EXPECT_EQ(run_rdtool("check MEMBERS").exit_status, 1);
  Outcome rebuilt = run_rdtool("rebuild MEMBERS");
  EXPECT_EQ(rebuilt.exit_status, 0) << rebuilt.output;
  EXPECT_TRUE(
      rebuilt.output.ends_with("MEMBERS: rebuilt; it checks clean: 3 records in use of 10, 3 indexes\n"))
      << rebuilt.output;
  EXPECT_EQ(run_rdtool("check MEMBERS").exit_status, 0);
}

// A data file cut short behind its last record handed out (a copy that stopped) is refused by the
// programs, checked as damage a rebuild mends, and grown back byte for byte as it was.
TEST_F(RdtoolBinaryTest, RebuildGrowsADataFileCutShortBackAsItWas) {
  const std::vector<uint8_t> whole = file_bytes(data_file());
  cut_file(data_file(), 410);
  Outcome checked = run_rdtool("check MEMBERS");
  EXPECT_EQ(checked.exit_status, 1) << checked.output;
  EXPECT_EQ(
      checked.output,
      "MEMBERS.DAT: holds 10 whole records of its capacity 12: the file was cut short after high_record "
      "7, so only records never handed out were cut off\n"
      "MEMBERS: damaged: 1 fault found. rdtool rebuild MEMBERS mends it.\n");
  Outcome rebuilt = run_rdtool("rebuild MEMBERS");
  EXPECT_EQ(rebuilt.exit_status, 0) << rebuilt.output;
  EXPECT_NE(
      rebuilt.output.find("  MEMBERS.DAT: grown from 410 to 480 bytes, its capacity of 12 records of 40, "
                          "the records cut off written as records never handed out\n"),
      std::string::npos)
      << rebuilt.output;
  EXPECT_EQ(file_bytes(data_file()), whole);
  EXPECT_EQ(run_rdtool("check MEMBERS").output, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
}

// A record every index names whose link was set to 0, and a released record the release chain names
// whose link was set to -1: check names both, and rebuild keeps the first and releases the second,
// saying what decided each.
TEST_F(RdtoolBinaryTest, RebuildWeighsTheLinksAgainstTheIndexesAndTheChain) {
  set_link(5, 0);
  set_link(4, -1);
  Outcome checked = run_rdtool("check MEMBERS");
  EXPECT_EQ(checked.exit_status, 1) << checked.output;
  EXPECT_EQ(
      checked.output,
      "MEMBERS.DAT: record 4 has link -1, but the release chain names it (the link of record 6) and no "
      "index does: a rebuild takes it as released\n"
      "MEMBERS.DAT: record 5 has link 0, but every index names it by its key and the release chain does "
      "not reach it: a rebuild takes it as in use\n"
      "MEMBERS: damaged: 2 faults found. rdtool rebuild MEMBERS mends them.\n");
  Outcome rebuilt = run_rdtool("rebuild MEMBERS");
  EXPECT_EQ(rebuilt.exit_status, 0) << rebuilt.output;
  for (const char* line :
       {"  MEMBERS.DAT: record 5 taken as in use, as every index names it by its key and the release chain "
        "does not reach it: link 0 set to -1\n",
        "  MEMBERS.DAT: record 4 taken as released, as the release chain names it and no index does: link -1 "
        "set to 0\n"}) {
    EXPECT_NE(rebuilt.output.find(line), std::string::npos) << rebuilt.output;
  }
  EXPECT_EQ(run_rdtool("check MEMBERS").output, "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
  EXPECT_EQ(list_.values(5), (std::vector<std::string>{"BROWN", "ANN", "CAPITAL CITY"}));
  EXPECT_EQ(list_.record(5).link, -1);
  EXPECT_EQ(list_.record(4).link, 0);
}

// A list on drive B is found through ROSTER_DRIVE_B, as rdstart finds it.
TEST_F(RdtoolBinaryTest, ListOnAMappedDrive) {
  const std::filesystem::path drive_b = dir_ / "drive-b";
  std::filesystem::create_directory(drive_b);
  for (int kind = 0; kind < kListFileCount; ++kind) {
    const std::string name = list_file_name(kName, kind);
    std::filesystem::rename(host_path(name), drive_b / name);
  }
  Outcome on_b = run_rdtool("check b:members", "ROSTER_DRIVE_B='" + drive_b.string() + "'");
  EXPECT_EQ(on_b.exit_status, 0) << on_b.output;
  EXPECT_EQ(on_b.output, "B:MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
  EXPECT_EQ(run_rdtool("check B:MEMBERS").exit_status, 2) << "drive B is not mapped without the variable";
}

// What the executable says for the command lines that ask for help, for the version, or that it does not
// take: the exit status, and which stream says what. A usage error is told on standard error only.
struct CommandLineCase {
  const char* why;
  const char* arguments;
  int exit_status;
  const char* output_starts;  // how standard output starts; "" for nothing on it
  const char* errors;         // all of standard error
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.why; }

class RdtoolCommandLineTest : public RdtoolBinaryTest,
                              public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(RdtoolCommandLineTest, ExitStatusAndStreams) {
  const std::string errors_file = (dir_ / "errors.txt").string();
  const Outcome outcome = run_rdtool(GetParam().arguments, "", "2>'" + errors_file + "'");
  std::ifstream in(errors_file);
  const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(outcome.exit_status, GetParam().exit_status);
  if (*GetParam().output_starts == '\0') {
    EXPECT_EQ(outcome.output, "");
  } else {
    EXPECT_TRUE(outcome.output.starts_with(GetParam().output_starts)) << outcome.output;
  }
  EXPECT_EQ(errors, GetParam().errors);
}

// Export, import into a fresh list of the same definition and export again, as the installed program
// does them over the host's files and the journal.
// The executable asks the drive of the list for its free space before a resize, and resizes.
TEST_F(RdtoolBinaryTest, ResizeOnTheDrivesOwnRoom) {
  Outcome resized = run_rdtool("resize MEMBERS City=20 2=4");
  EXPECT_EQ(resized.exit_status, 0) << resized.output;
  EXPECT_EQ(resized.output,
            "MEMBERS: resized: First name 10 to 4, City 12 to 20; records of 40 bytes now 42, room for 10 "
            "records kept; 2 indexes written anew\n"
            "MEMBERS: clean: 3 records in use of 10, 3 indexes\n");
  EXPECT_EQ(run_rdtool("check MEMBERS").exit_status, 0);
}

TEST_F(RdtoolBinaryTest, ExportAndImportRoundTrip) {
  ListSpec copy = spec();
  copy.name = "COPY";
  TestList fresh(fs_, copy);
  fresh.create();
  Outcome exported = run_rdtool("export MEMBERS -o first.csv");
  EXPECT_EQ(exported.exit_status, 0) << exported.output;
  Outcome imported = run_rdtool("import copy first.csv");
  EXPECT_EQ(imported.exit_status, 0) << imported.output;
  EXPECT_EQ(imported.output, "COPY: 3 records imported from first.csv\n");
  EXPECT_EQ(run_rdtool("export COPY -o second.csv").exit_status, 0);
  const std::vector<uint8_t> first = read_file_bytes(dir_ / "first.csv");
  EXPECT_EQ(std::string(first.begin(), first.end()),
            "Last name,First name,City,copies\r\n"
            "BROWN,ANN,CAPITAL CITY,1\r\n"
            "CLARK,SUE,HAVERBROOK,1\r\n"
            "SMITH,JOHN,SPRINGFIELD,1\r\n");
  EXPECT_EQ(read_file_bytes(dir_ / "second.csv"), first);
  EXPECT_EQ(run_rdtool("check COPY").exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "COPY.JNL"));

  const std::vector<uint8_t> bad_csv = {'C', 'i', 't', 'y', '\n', '"', 'X', '\n'};
  write_file_bytes(dir_ / "bad.csv", bad_csv);
  Outcome bad = run_rdtool("import COPY bad.csv");
  EXPECT_EQ(bad.exit_status, 1) << bad.output;
  EXPECT_EQ(bad.output,
            "bad.csv: line 2, column 1 (City): a quoted value has no closing quote\n"
            "COPY: nothing imported: bad.csv has 1 fault\n");
}

// clang-format off
const CommandLineCase kCommandLines[] = {
    {"help", "--help", 0, "Usage: rdtool COMMAND [OPTION...] OPERAND...\n", ""},
    {"short help", "-h", 0, "Usage: rdtool COMMAND [OPTION...] OPERAND...\n", ""},
    {"a command's help", "check --help", 0, "Usage: rdtool check LIST\n", ""},
    {"version", "--version", 0, "rdtool (Roster Desk) 2.00\n", ""},
    {"nothing", "", 2, "", "rdtool: no command given\nTry 'rdtool --help' for more information.\n"},
    {"an unknown option", "--verbose", 2, "",
     "rdtool: unknown option '--verbose'\nTry 'rdtool --help' for more information.\n"},
    {"an unknown command", "mend MEMBERS", 2, "",
     "rdtool: unknown command 'mend'\nTry 'rdtool --help' for more information.\n"},
    {"a missing operand", "rebuild", 2, "",
     "rdtool rebuild: give LIST, one operand\nTry 'rdtool rebuild --help' for more information.\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Words, RdtoolCommandLineTest, ::testing::ValuesIn(kCommandLines),
                         NameBy<&CommandLineCase::why>());

}  // namespace
}  // namespace rd
