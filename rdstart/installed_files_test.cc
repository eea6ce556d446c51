// Where rdstart looks for its installed files: the paths the install directories give, relative to the
// program's own directory, and which help file Get Help! is given when the current drive has none.

#include "rdstart/installed_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// A prefix laid out as the install lays it out, with the program's directory in it.
class InstalledFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path prefix() const { return directory_.path() / "prefix"; }
  InstalledFiles files() const { return {prefix() / ROSTER_INSTALL_BINDIR}; }

  TemporaryDirectory directory_;
};

TEST_F(InstalledFilesTest, PathsAreWhereTheInstallPutsThem) {
  EXPECT_EQ(files().installed_help_file(), prefix() / ROSTER_INSTALL_DATADIR / "RD.HLP");
  EXPECT_EQ(files().manual(), prefix() / ROSTER_INSTALL_DOCDIR / "README.md");
  EXPECT_EQ(files().error_manual(), prefix() / ROSTER_INSTALL_DOCDIR / "ERRORS.md");
  EXPECT_EQ(files().help_file_beside_program(), prefix() / ROSTER_INSTALL_BINDIR / "RD.HLP");
}

TEST(InstalledFilesUnknownTest, AProgramOfUnknownPlaceHasNoFiles) {
  const InstalledFiles unknown;
  EXPECT_FALSE(unknown.known());
  EXPECT_EQ(unknown.help_file(), std::filesystem::path());
  EXPECT_EQ(unknown.manual(), std::filesystem::path());
  EXPECT_EQ(unknown.error_manual(), std::filesystem::path());
}

struct HelpCase {
  const char* why;
  bool installed;       // RD.HLP is in the data directory
  bool beside_program;  // RD.HLP is in the program's own directory
  bool read_beside;     // the help file given is the one beside the program (else the installed one)
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.why; }

class HelpFileChoiceTest : public InstalledFilesTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpFileChoiceTest, GivesTheCopyThatIsThere) {
  std::filesystem::create_directories(files().program_directory);
  std::filesystem::create_directories(files().installed_help_file().parent_path());
  if (GetParam().installed) std::ofstream(files().installed_help_file()) << "installed\r\n";
  if (GetParam().beside_program) std::ofstream(files().help_file_beside_program()) << "beside\r\n";
  EXPECT_EQ(files().help_file(),
            GetParam().read_beside ? files().help_file_beside_program() : files().installed_help_file());
}

const HelpCase kHelpCases[] = {
    {"only the installed copy", true, false, false},
    {"the installed copy comes first", true, true, false},
    {"only the copy beside the program", false, true, true},
    // Neither: Help is sent to the installed path, and says the file is not found.
    {"neither", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Copies, HelpFileChoiceTest, ::testing::ValuesIn(kHelpCases),
                         NameBy<&HelpCase::why>());

}  // namespace
}  // namespace rd
