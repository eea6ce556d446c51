// The install: `cmake --install` of this build tree into a prefix of the test's own, directly and staged
// under DESTDIR, puts every file where the install directories say; the installed programs run from
// there, and rdstart names the installed help file and manuals by where they landed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rdstart/install_test_util.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

const std::filesystem::path kSourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path();

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
  int exit_status = -1;
  std::string output;  // standard output
};

// Runs `program` with `arguments` from an empty directory, standard error dropped.
ProgramRun run_installed(const std::filesystem::path& program, const std::string& arguments,
                         const std::filesystem::path& directory) {
  ProgramRun run;
  const std::string command = "cd " + quoted_for_shell(directory.string()) + " && " +
                              quoted_for_shell(program.string()) + " " + arguments +
                              " 2>/dev/null </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
  const int status = pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool executable(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXOTH) != 0;
}

struct Layout {
  const char* why;
  bool staged;  // installed under DESTDIR with an absolute prefix, as a package build does
};

void PrintTo(const Layout& c, std::ostream* os) { *os << c.why; }

class InstallTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    // The directory is resolved as the running program sees its own place (/proc/self/exe).
    const std::filesystem::path here = std::filesystem::canonical(directory_.path());
    std::filesystem::create_directory(here / "work");
    work_ = here / "work";
    tree_ =
        GetParam().staged ? install_build("/opt/roster-desk", here / "stage") : install_build(here / "usr");
    ASSERT_TRUE(tree_.installed) << tree_.log;
  }

  TemporaryDirectory directory_;
  std::filesystem::path work_;  // an empty directory the installed programs are run in
  InstalledTree tree_;
};

TEST_P(InstallTest, PutsEveryFileInItsPlace) {
  EXPECT_TRUE(executable(tree_.bin() / "rdstart")) << tree_.log;
  EXPECT_TRUE(executable(tree_.bin() / "rdtool")) << tree_.log;
  struct Copy {
    std::filesystem::path installed;
    std::filesystem::path source;
  } copies[] = {
      {tree_.data() / "RD.HLP", kSourceRoot / "RD.HLP"},
      {tree_.man1() / "rdstart.1", kSourceRoot / "docs" / "rdstart.1"},
      {tree_.man1() / "rdtool.1", kSourceRoot / "docs" / "rdtool.1"},
      {tree_.doc() / "README.md", kSourceRoot / "README.md"},
      {tree_.doc() / "ERRORS.md", kSourceRoot / "docs" / "ERRORS.md"},
      {tree_.doc() / "JOURNAL.md", kSourceRoot / "docs" / "JOURNAL.md"},
  };
  for (const Copy& copy : copies) {
    ASSERT_TRUE(std::filesystem::is_regular_file(copy.installed)) << copy.installed << "\n" << tree_.log;
    EXPECT_EQ(file_text(copy.installed), file_text(copy.source)) << copy.installed;
  }
}

TEST_P(InstallTest, InstalledProgramsRun) {
  const ProgramRun version = run_installed(tree_.bin() / "rdtool", "--version", work_);
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.output.starts_with("rdtool (Roster Desk) 2.00\n")) << version.output;
  const ProgramRun rdstart_version = run_installed(tree_.bin() / "rdstart", "--version", work_);
  EXPECT_EQ(rdstart_version.exit_status, 0);
  EXPECT_EQ(rdstart_version.output, "rdstart (Roster Desk) 2.00\n");
}

// rdstart --help names the installed copies by where they are in this install, wherever it was put.
TEST_P(InstallTest, InstalledRdstartNamesItsInstalledFiles) {
  const ProgramRun help = run_installed(tree_.bin() / "rdstart", "--help", work_);
  EXPECT_EQ(help.exit_status, 0);
  for (const std::filesystem::path& path :
       {tree_.data() / "RD.HLP", tree_.doc() / "README.md", tree_.doc() / "ERRORS.md"}) {
    EXPECT_NE(help.output.find("\n    " + path.lexically_normal().string() + "\n"), std::string::npos)
        << path << "\n"
        << help.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  }
}

const Layout kLayouts[] = {
    {"into a prefix", false},
    {"staged under DESTDIR", true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, InstallTest, ::testing::ValuesIn(kLayouts), NameBy<&Layout::why>());

}  // namespace
}  // namespace rd
