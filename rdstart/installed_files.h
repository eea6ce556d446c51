#pragma once

#include <filesystem>

namespace rd {

/// Where the files installed with rdstart are, found from the directory of the running executable: the
/// help file in the data directory (`<prefix>/share/roster-desk` for `<prefix>/bin/rdstart`) and the
/// manuals in the documentation directory (`<prefix>/share/doc/roster-desk`), each at the path the
/// install gives it relative to the programs' directory, so that a moved install still finds them.
struct InstalledFiles {
  /// The files of the running executable, or none (`program_directory` empty) when its place is unknown.
  static InstalledFiles of_running_program();

  std::filesystem::path program_directory;  // the directory rdstart is in: `<prefix>/bin`

  bool known() const { return !program_directory.empty(); }
  /// The help file installed in the data directory.
  std::filesystem::path installed_help_file() const;
  /// RD.HLP beside the executable itself, as in a directory the program was copied into with its help.
  std::filesystem::path help_file_beside_program() const;
  /// The help file Get Help! reads when the current drive has none: the installed copy, else the copy
  /// beside the program when only that is there; the installed copy's path when neither is there, so
  /// that Help says the file is not found. Empty when the program's place is unknown.
  std::filesystem::path help_file() const;
  std::filesystem::path manual() const;
  std::filesystem::path error_manual() const;
};

}  // namespace rd
