/*
 * Sizes record and key batches from a memory budget.
 */
#include "combine/working_memory.h"

#include <algorithm>

namespace rd {

int record_batch_extra(int free_memory, int to_record_length, int add_record_length, int not_examined) {
  // A record is held without its 2-byte link.
  const int held = std::max(add_record_length - 2, 1);
  // With 2000 bytes and lengths 100 and 52: (2000 - 200 - 500) / 50 - 1 = 25.
  const int fits = (free_memory - 2 * to_record_length - 500) / held - 1;
  return std::max(0, std::min({kMostRecordsBatched, not_examined, fits}));
}

int key_batch_size(int free_memory, int to_record_length, int key_length, int not_indexed) {
  if (not_indexed <= 0) return 0;
  const int fits = (free_memory - to_record_length - 500) / std::max(key_length, 1);
  // The outer max keeps indexing moving when fits is 0 or negative.
  return std::max(1, std::min({kMostKeysBatched, fits, not_indexed}));
}

}  // namespace rd
