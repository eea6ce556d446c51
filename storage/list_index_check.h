#pragma once

#include <cstdint>
#include <string_view>

#include "index/keyed_access.h"

namespace rd {

/// Checks index `index_number` of a list, just opened through `keys`, against the list by its header
/// alone, no page read: error 152 when its keys are not `key_length` characters long (its item's length,
/// at most 23); 153 when it holds other than `used_count` entries, every record in use being filed in
/// every index of its list. `file` names the index in the detail. A status other than 0 from the module
/// is raised as that number.
void check_list_index(KeyedAccess& keys, int16_t index_number, int key_length, int used_count,
                      std::string_view file);

}  // namespace rd
