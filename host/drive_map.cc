/*
 * Turns a DOS name into a host path inside the directory mapped to its drive. The constructor puts
 * the starting directory under C, from_environment adds the other letters, and resolve splits off
 * the drive, checks and capitalizes the rest, then looks the drive up through directory. Letters
 * are stored in capitals, so map and directory both fold case before they touch drives_.
 */
#include "host/drive_map.h"

#include <cassert>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/code_page_437.h"
#include "host/raised_error.h"

namespace rd {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Changes only a to z, whatever the locale, so code page 437 bytes pass through untouched.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A byte that would let a name leave its drive's directory or garble the host's listing.
bool is_refused_byte(unsigned char byte) { return byte < 32 || byte == 127 || byte == '/' || byte == '\\'; }

}  // namespace

DriveMap::DriveMap(std::filesystem::path current_directory) {
  drives_[kCurrentDrive] = std::move(current_directory);
}

DriveMap DriveMap::from_environment(std::filesystem::path current_directory) {
  DriveMap drives(std::move(current_directory));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == kCurrentDrive) continue;
    const std::string variable = std::string("ROSTER_DRIVE_") + letter;
    const char* directory = std::getenv(variable.c_str());
    // A variable set to nothing counts as unset, so its letter stays unmapped.
    if (directory != nullptr && *directory != '\0') drives.map(letter, directory);
  }
  return drives;
}

// The letter must be A to Z in either case; mapping one again replaces its directory.
void DriveMap::map(char letter, std::filesystem::path directory) {
  assert(is_letter(letter));
  drives_[upper(letter)] = std::move(directory);
}

std::optional<std::filesystem::path> DriveMap::directory(char letter) const {
  if (!is_letter(letter)) return std::nullopt;
  auto found = drives_.find(upper(letter));
  if (found == drives_.end()) return std::nullopt;
  return found->second;
}

std::filesystem::path DriveMap::resolve(std::string_view dos_name) const {
  char letter = kCurrentDrive;
  std::string_view name = dos_name;
  if (name.size() >= 2 && name[1] == ':') {
    if (!is_letter(name[0])) {
      throw RaisedError(error_number::kBadFileName, "bad file name \"" + std::string(dos_name) + "\"");
    }
    letter = upper(name[0]);
    name.remove_prefix(2);
  }
  // Tested after the drive is cut off, so "C:" and "C:.." are refused like "" and "..".
  if (name.empty() || name == "." || name == "..") {
    throw RaisedError(error_number::kBadFileName, "bad file name \"" + std::string(dos_name) + "\"");
  }
  std::string capitals;
  capitals.reserve(name.size());
  for (char c : name) {
    if (is_refused_byte(static_cast<unsigned char>(c))) {
      throw RaisedError(error_number::kBadFileName, "bad file name \"" + std::string(dos_name) + "\"");
    }
    capitals += upper(c);
  }
  // Looked up last: a bad name on an unmapped drive raises 64, not 68.
  const std::optional<std::filesystem::path> drive = directory(letter);
  if (!drive) {
    throw RaisedError(error_number::kDriveNotMapped, "drive not mapped: " + std::string(1, letter) +
                                                         ": (set ROSTER_DRIVE_" + std::string(1, letter) +
                                                         ")");
  }
  // Bytes above 127 are code page 437 characters; the host keeps names in UTF-8.
  return *drive / cp437_to_utf8(capitals);
}

}  // namespace rd
