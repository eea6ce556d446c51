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
// Found when a list is opened, from the data header and the index headers alone:
constexpr int16_t kRecordLengthDiffers = 148;    // the data file's records are not as long as the items give
constexpr int16_t kDataFileLong = 149;           // the data file holds more than its capacity's records
constexpr int16_t kHighRecordBelowInUse = 151;   // used_count and the chain exceed the records handed out
constexpr int16_t kIndexKeyLengthDiffers = 152;  // an index's keys are not as long as its item gives
constexpr int16_t kIndexCountDiffers = 153;      // an index holds other than used_count entries
}  // namespace error_number

}  // namespace rd
