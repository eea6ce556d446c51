#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "handover/list_limits.h"
#include "index/keyed_access.h"
#include "storage/data_file.h"

namespace rd {

/// The keys a data record is filed under: entry n (1 to the list's index count) is its key in index n,
/// its item value cut to the key length as the record was read. Entry 0 is not used.
using FiledKeys = std::array<std::string, kMaxIndexes + 1>;

/// The steps of a deletion, told before each so that a caller can say where a failure happened.
enum class DeletionStep {
  kDeleteKey,  // DeleteKey of one index
  kRelease,    // ReleaseRecord
};

/// Deletes data record `record` of a list whose data file and indexes 1 to `index_count` are open: its
/// entry under `filed_keys[n]` leaves each index n (DeleteKey with a copy of the record number), then
/// ReleaseRecord puts it at the head of the release chain, its values left on disk, and writes the data
/// header. A keyed-access status other than 0 is raised as its number. The caller makes it part of one
/// change of the list (ListChange) and copies the header into the hand-over block.
void delete_data_record(KeyedAccess& keyed_access, int16_t index_count, const FiledKeys& filed_keys,
                        DataFile& data, int16_t record,
                        const std::function<void(DeletionStep)>& before_step = {});

}  // namespace rd
