#pragma once

#include <string_view>

#include "host/file_system.h"

namespace rd {

/// The file-exists test: renames the file to its own name. Only "file not found" (53) means the file is
/// not there; success or any other failure counts as existing, so a file on a drive that is not ready is
/// reported as there and the open that follows fails through the error trap.
bool file_exists(FileSystem& files, std::string_view name);

}  // namespace rd
