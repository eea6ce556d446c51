#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "handover/handover_block.h"
#include "host/file_system.h"

namespace rd {

/// The location numbers that the program running restore_saved_list gives its steps, each told to its
/// `at` before the step is taken (the location the fatal-error screen shows).
struct RestoreLocations {
  int32_t library_file_looked_for;
  int32_t definition_read;
  int32_t data_file_opened;
};

/// Makes the list `saved_name` current again in `block`, as it was when a command began that has since
/// changed or forgotten the current list (Define File and Combine Files on leaving). With no saved name
/// nothing changes. Otherwise `current_file` becomes the saved name; when its library file is gone (as
/// `library_exists`, the program's file-exists test, tells of NAME.QSB) no list is current any more;
/// else its title, items, lengths and index count and its data header are loaded into the block as
/// Select File loads them. Gives whether a list is current afterwards. Failures to read the list raise.
bool restore_saved_list(FileSystem& files, HandoverBlock& block, const std::string& saved_name,
                        const std::function<bool(const std::string& name)>& library_exists,
                        const RestoreLocations& locations, const std::function<void(int32_t location)>& at);

}  // namespace rd
