#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

namespace rd {

/// Which host directory stands for which DOS drive letter. The directory the system is started in is
/// the current drive, C; the other letters are mapped through the environment variables ROSTER_DRIVE_A
/// to ROSTER_DRIVE_Z (ROSTER_DRIVE_C is ignored: C is always the starting directory).
class DriveMap {
 public:
  explicit DriveMap(std::filesystem::path current_directory);
  static DriveMap from_environment(std::filesystem::path current_directory);

  static constexpr char kCurrentDrive = 'C';

  void map(char letter, std::filesystem::path directory);
  /// The directory of a drive letter (either case), or none when the letter is not mapped.
  std::optional<std::filesystem::path> directory(char letter) const;

  /// The host path of a DOS file name "NAME.EXT" or "D:NAME.EXT", in capitals as the DOS file system
  /// kept them. A name that is empty, ".", "..", or holds "/", "\" or a control character, or whose
  /// drive is not a mapped letter, raises error 64 (bad file name) or 68 (drive not mapped): a name can
  /// never reach outside its drive's directory.
  std::filesystem::path resolve(std::string_view dos_name) const;

 private:
  std::map<char, std::filesystem::path> drives_;
};

}  // namespace rd
