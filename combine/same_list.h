#pragma once

#include <string_view>

#include "host/file_system.h"

namespace rd {

/// Whether the lists `a` and `b` ("NAME" or "D:NAME", as typed and trimmed) are one list: the names are
/// equal, or a file of one (its library, data or index file) is the same file as that of the other, told
/// by the files' identities rather than their names. So "C:MEMBERS" is "MEMBERS" while C is the current
/// drive, and so are a drive letter mapped or bind-mounted onto the same directory and a list whose files
/// are hard links to another's. A name the drive map refuses names no file.
bool same_list(FileSystem& files, std::string_view a, std::string_view b);

}  // namespace rd
