#pragma once

#include "host/file_system.h"
#include "index/keyed_access.h"
#include "repair/data_image.h"
#include "repair/list_indexes.h"

namespace rd {

/// Writes the file of `index` anew through `keyed_access` (initialised) from the records in use of
/// `data`: created empty at the planned size of the file it replaces (the size its header gives, else
/// the file's size), with the key length `index` gives, and filled with the keys of the records in use
/// in one batch sorted by key and record number: added in ascending order, as Combine Files adds keys,
/// they fill their pages. A keyed-access status other than 0 is raised as that error number.
void write_index_anew(FileSystem& fs, KeyedAccess& keyed_access, const ListIndex& index,
                      const DataImage& data);

}  // namespace rd
