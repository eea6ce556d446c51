#pragma once

// Test support: this build tree installed with `cmake --install`, as a user installs it, into a
// directory of the test's own. The build gives the tests its cmake, its tree and its install directories
// (ROSTER_CMAKE_COMMAND, ROSTER_BUILD_DIR, ROSTER_INSTALL_*DIR).

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace rd {

inline std::string quoted_for_shell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// What an install left.
struct InstalledTree {
  bool installed = false;      // cmake --install ended with status 0
  std::string log;             // what it wrote, for the message of a failing test
  std::filesystem::path root;  // where the prefix's files are: DESTDIR + prefix, or the prefix
  std::filesystem::path bin() const { return root / ROSTER_INSTALL_BINDIR; }
  std::filesystem::path data() const { return root / ROSTER_INSTALL_DATADIR; }
  std::filesystem::path man1() const { return root / ROSTER_INSTALL_MANDIR / "man1"; }
  std::filesystem::path doc() const { return root / ROSTER_INSTALL_DOCDIR; }
};

/// Installs the build with `--prefix prefix`, staged under `destdir` (DESTDIR) when that is given.
inline InstalledTree install_build(const std::filesystem::path& prefix,
                                   const std::filesystem::path& destdir = {}) {
  InstalledTree tree;
  tree.root = destdir.empty() ? prefix : destdir / prefix.relative_path();
  const std::string command = (destdir.empty() ? "" : "DESTDIR=" + quoted_for_shell(destdir.string()) + " ") +
                              quoted_for_shell(ROSTER_CMAKE_COMMAND) + " --install " +
                              quoted_for_shell(ROSTER_BUILD_DIR) + " --prefix " +
                              quoted_for_shell(prefix.string()) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return tree;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) tree.log.append(buffer, read);
  const int status = pclose(pipe);
  tree.installed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return tree;
}

}  // namespace rd
