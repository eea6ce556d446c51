#include "combine/same_list.h"

#include <optional>

#include "host/raised_error.h"
#include "storage/list_names.h"

namespace rd {

namespace {

std::optional<FileIdentity> identity_of(FileSystem& files, std::string_view list, int kind) {
  try {
    return files.identity(list_file_name(list, kind));
  } catch (const RaisedError&) {
    return std::nullopt;
  }
}

}  // namespace

bool same_list(FileSystem& files, std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Any one file shared is enough: writing the one list would change the other.
  for (int kind = 0; kind < kListFileCount; ++kind) {
    const std::optional<FileIdentity> of_a = identity_of(files, a, kind);
    if (of_a && of_a == identity_of(files, b, kind)) return true;
  }
  return false;
}

}  // namespace rd
