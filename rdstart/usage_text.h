#pragma once

#include <string>

#include "rdstart/installed_files.h"

namespace rd {

/// What `rdstart --help` prints: usage, options, the keys, each environment variable with what it does
/// when not set, and where the help file and the manuals are. Lines are at most 80 columns, but for a
/// path longer than 76 characters, which stands on a line of its own.
std::string usage_text(const InstalledFiles& files);

}  // namespace rd
