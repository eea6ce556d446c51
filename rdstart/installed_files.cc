/*
 * Joins relative paths fixed at build time to the directory of the running executable. Only the
 * choice of help file looks at the disk, afresh on each call; the other paths are given whether or
 * not the file exists. An unknown directory stays empty and makes every path empty.
 */
#include "rdstart/installed_files.h"

#include <system_error>

// The install's layout relative to the programs' directory ("../share/roster-desk" for the usual
// <prefix>/bin and <prefix>/share), set by the build from the install directories it was configured with.
#if !defined(ROSTER_DATA_FROM_BINDIR) || !defined(ROSTER_DOC_FROM_BINDIR)
#error "the build sets ROSTER_DATA_FROM_BINDIR and ROSTER_DOC_FROM_BINDIR from the install directories"
#endif

namespace rd {
namespace {

std::filesystem::path installed(const std::filesystem::path& program_directory, const char* from_bindir,
                                const char* file) {
  // Without this, an unknown place would give a path relative to the current directory.
  if (program_directory.empty()) return {};
  // Works on the text alone: /usr/bin, ../share/roster-desk and RD.HLP give
  // /usr/share/roster-desk/RD.HLP.
  return (program_directory / from_bindir / file).lexically_normal();
}

}  // namespace

InstalledFiles InstalledFiles::of_running_program() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return {exe.parent_path()};
}

std::filesystem::path InstalledFiles::installed_help_file() const {
  return installed(program_directory, ROSTER_DATA_FROM_BINDIR, "RD.HLP");
}

std::filesystem::path InstalledFiles::help_file_beside_program() const {
  if (program_directory.empty()) return {};
  return program_directory / "RD.HLP";
}

std::filesystem::path InstalledFiles::help_file() const {
  std::error_code error;
  // With the error code passed, a lookup that fails counts as a missing file instead of throwing.
  if (!std::filesystem::exists(installed_help_file(), error) &&
      std::filesystem::exists(help_file_beside_program(), error)) {
    return help_file_beside_program();
  }
  return installed_help_file();
}

std::filesystem::path InstalledFiles::manual() const {
  return installed(program_directory, ROSTER_DOC_FROM_BINDIR, "README.md");
}

std::filesystem::path InstalledFiles::error_manual() const {
  return installed(program_directory, ROSTER_DOC_FROM_BINDIR, "ERRORS.md");
}

}  // namespace rd
