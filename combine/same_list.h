#pragma once

#include <string_view>

#include "host/drive_map.h"

namespace rd {

/// Whether the lists `a` and `b` ("NAME" or "D:NAME", as typed and trimmed) are one list: their library
/// files are one file as the file system resolves the names (the drive's directory, the name in
/// capitals, links followed). So "C:MEMBERS" is "MEMBERS" while C is the current drive, and two drive
/// letters mapped to one directory name one list. A name the drive map refuses is compared as typed.
bool same_list(const DriveMap& drives, std::string_view a, std::string_view b);

}  // namespace rd
