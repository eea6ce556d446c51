#include "storage/list_index_check.h"

#include <string>

#include "host/raised_error.h"
#include "storage/storage_errors.h"

namespace rd {

void check_list_index(KeyedAccess& keys, int16_t index_number, int key_length, int used_count,
                      std::string_view file) {
  int16_t status = 0;
  int16_t stored_key_length = 0;
  int32_t entries = 0;
  keys.index_header(status, index_number, stored_key_length, entries);
  if (status != keyed_status::kOk) throw RaisedError(status, std::string(file));
  // Keys of another length turn every look-up and every change of the index into a bad argument (109).
  if (stored_key_length != key_length) {
    throw RaisedError(error_number::kIndexKeyLengthDiffers,
                      std::string(file) + " holds keys of " + std::to_string(stored_key_length) +
                          " characters, its item keys of " + std::to_string(key_length));
  }
  // Every addition files its record in every index and every deletion takes it out of each, in one
  // change, so the counts can only part when a file was damaged or put back from another time.
  if (entries != used_count) {
    throw RaisedError(error_number::kIndexCountDiffers,
                      std::string(file) + " holds " + std::to_string(entries) + " entries, used_count is " +
                          std::to_string(used_count));
  }
}

}  // namespace rd
