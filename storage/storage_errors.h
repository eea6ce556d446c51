#pragma once

#include <cstdint>

#include "host/raised_error.h"

namespace rd {

/// Error numbers raised by the list files (listed in docs/ERRORS.md, section "List files"). A damaged
/// file is always one of these, never a crash or a write outside the file.
namespace error_number {
constexpr int16_t kNoRecordLeft = 131;           // AllocateRecord: neither a released record nor room above
constexpr int16_t kDataFileMissing = 133;        // OpenDataFile: the list has no data file
constexpr int16_t kLibraryFileShort = 141;       // the library file holds fewer than 32 records of 256 bytes
constexpr int16_t kDataHeaderContradicts = 142;  // capacity, high_record, free_head or used_count impossible
constexpr int16_t kReleaseChainBroken = 143;  // a released record links outside the file, or the chain loops
constexpr int16_t kRecordOutsideFile = 144;   // a data record number outside 2 to capacity
constexpr int16_t kDataFileShort = 145;       // the data file holds fewer records than its header says
constexpr int16_t kLibraryRecordOutside = 146;  // a library record number outside 3 to 30
}  // namespace error_number

}  // namespace rd
