/*
 * Decides whether two typed names mean one list by comparing the library files they lead to.
 */
#include "combine/same_list.h"

#include <filesystem>
#include <system_error>

#include "host/raised_error.h"
#include "storage/list_names.h"

namespace rd {

namespace {

std::filesystem::path library_file_of(const DriveMap& drives, std::string_view list) {
  const std::filesystem::path resolved = drives.resolve(list_file_name(list, kLibraryFileKind));
  std::error_code ignored;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, ignored);
  // An empty path means the lookup failed; the merely resolved path then stands in, so there is
  // still something to compare.
  return canonical.empty() ? resolved : canonical;
}

}  // namespace

bool same_list(const DriveMap& drives, std::string_view a, std::string_view b) {
  if (a == b) return true;
  try {
    return library_file_of(drives, a) == library_file_of(drives, b);
  } catch (const RaisedError&) {
    return false;
  }
}

}  // namespace rd
