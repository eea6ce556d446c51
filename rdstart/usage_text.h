#pragma once

#include <filesystem>
#include <string>

namespace rd {

/// Where the files installed with rdstart are: `<prefix>/share` for `<prefix>/bin/rdstart`.
struct InstalledFiles {
  /// The installed share directory of the running executable, or empty when its place is unknown.
  static InstalledFiles of_running_program();

  std::filesystem::path share;

  std::filesystem::path help_file() const { return share / "roster-desk" / "RD.HLP"; }
  std::filesystem::path manual() const { return share / "doc" / "roster-desk" / "README.md"; }
  std::filesystem::path error_manual() const { return share / "doc" / "roster-desk" / "ERRORS.md"; }
};

/// What `rdstart --help` prints: usage, options, the keys, each environment variable with what it does
/// when not set, and where the help file and the manuals are. Lines are at most 80 columns, but for a
/// path longer than 76 characters, which stands on a line of its own.
std::string usage_text(const InstalledFiles& files);

}  // namespace rd
