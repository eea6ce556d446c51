#include "storage/record_deletion.h"

#include "host/raised_error.h"

namespace rd {

void delete_data_record(KeyedAccess& keyed_access, int16_t index_count, const FiledKeys& filed_keys,
                        DataFile& data, int16_t record,
                        const std::function<void(DeletionStep)>& before_step) {
  // The record leaves the indexes first, so that a deletion cut short never leaves an index entry that
  // names a released record.
  for (int16_t n = 1; n <= index_count; ++n) {
    if (before_step) before_step(DeletionStep::kDeleteKey);
    int16_t status = 0;
    int16_t filed_record = record;
    keyed_access.DeleteKey(status, n, filed_record, filed_keys[n]);
    if (status != 0) {
      throw RaisedError(status,
                        "deleting record " + std::to_string(record) + " from index " + std::to_string(n));
    }
  }
  if (before_step) before_step(DeletionStep::kRelease);
  data.ReleaseRecord(record);
}

}  // namespace rd
