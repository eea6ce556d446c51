/*
 * Splits a disk's free units between a new list's data file, its index files and, in one variant,
 * its kept journal. Both searches hand a cost function to the same bisection, which settles on a
 * number of data units; the record count follows from that and the index blocks from the record
 * count. The cost functions use the same sizing helpers as the final plan, so what was tested for
 * fit is what the plan holds. Nothing is kept between calls.
 */
#include "define/record_capacity.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "index/index_file_format.h"
#include "storage/data_file.h"
#include "storage/journal_room.h"

namespace rd {
namespace {

int64_t rounded(double value) { return std::llround(value); }

}  // namespace

int index_blocks_per_unit(int unit_size) {
  // 16 / 128 rounds to 0; the floor of 1 keeps index_blocks from dividing by zero.
  return static_cast<int>(std::max<int64_t>(1, rounded(static_cast<double>(unit_size) / kIndexBlockSize)));
}

int records_for_data_units(int data_units, int unit_size, int record_length) {
  assert(unit_size > 0 && record_length > 0);
  // Widened before multiplying; the division drops the remainder before the 2 is taken off.
  return static_cast<int>(static_cast<int64_t>(data_units) * unit_size / record_length - 2);
}

int index_blocks(int records, int key_length, int unit_size) {
  // Stays above zero only up to key length 409, which the division below relies on.
  const double entries_per_block = 95.875 / (key_length + 2) - 0.233;
  const int64_t blocks = rounded((records + 1.0) / entries_per_block + 13.0);
  const int64_t per_unit = index_blocks_per_unit(unit_size);
  // Rounds up to whole units: 548 records with key length 23 give 165 blocks, and at 8 per unit
  // that is 21 units, so 168 blocks.
  const int64_t units = (blocks + per_unit - 1) / per_unit;
  return static_cast<int>(units * per_unit);
}

std::vector<int> index_blocks_for(int records, std::span<const int> key_lengths, int unit_size) {
  std::vector<int> blocks;
  for (int key_length : key_lengths) blocks.push_back(index_blocks(records, key_length, unit_size));
  return blocks;
}

int units_for_data_units(int data_units, int unit_size, int record_length, std::span<const int> key_lengths) {
  const int records = records_for_data_units(data_units, unit_size, record_length);
  int64_t units = data_units;
  for (int key_length : key_lengths) {
    const double index_units =
        static_cast<double>(index_blocks(records, key_length, unit_size)) * kIndexBlockSize / unit_size;
    // The running sum is whole, so each index adds its own rounded share, whatever the key order.
    units = rounded(static_cast<double>(units) + index_units);
  }
  return static_cast<int>(units);
}

namespace {

// The bisection over D with `units_of` giving the units D data units take with the rest of the list.
template <typename UnitsOf>
CapacityPlan bisect(int free_units, int unit_size, int record_length, std::span<const int> key_lengths,
                    const UnitsOf& units_of) {
  int lo = 1;
  // With no free units this is below `lo`, the loop is skipped and D stays 0.
  int hi = static_cast<int>(
      std::min<int64_t>(free_units, rounded(static_cast<double>(record_length) * kMaxCapacity / unit_size)));
  int data_units = 0;
  bool exact = false;
  while (lo <= hi) {
    data_units = (lo + hi) / 2;
    const int units = units_of(data_units);
    if (units > free_units) {
      hi = data_units - 1;
    } else if (units < free_units) {
      lo = data_units + 1;
    } else {
      exact = true;
      break;
    }
  }
  // The last value tried may have been too big, but everything below `lo` fitted: if 262 fits and
  // 263 does not, `lo` ends at 263.
  if (!exact) data_units = lo - 1;

  CapacityPlan plan;
  plan.data_units = data_units;
  plan.records = records_for_data_units(data_units, unit_size, record_length);
  plan.index_blocks = index_blocks_for(plan.records, key_lengths, unit_size);
  return plan;
}

}  // namespace

CapacityPlan largest_record_count(int free_units, int unit_size, int record_length,
                                  std::span<const int> key_lengths) {
  assert(unit_size > 0 && record_length > 0);
  return bisect(free_units, unit_size, record_length, key_lengths, [&](int data_units) {
    return units_for_data_units(data_units, unit_size, record_length, key_lengths);
  });
}

int journal_units(int records, int unit_size, int record_length, std::span<const int> key_lengths) {
  std::vector<uint64_t> index_bytes;
  // Small D give -2 or -1 records, counted here as an empty list.
  for (int blocks : index_blocks_for(std::max(records, 0), key_lengths, unit_size)) {
    index_bytes.push_back(created_index_bytes(static_cast<uint64_t>(blocks)));
  }
  const uint64_t bytes = change_journal_bound(record_length, index_bytes);
  return static_cast<int>((bytes + static_cast<uint64_t>(unit_size) - 1) / static_cast<uint64_t>(unit_size));
}

CapacityPlan largest_fillable_record_count(int free_units, int unit_size, int record_length,
                                           std::span<const int> key_lengths) {
  assert(unit_size > 0 && record_length > 0);
  // The journal grows with the index files, so its units are worked out anew for each D tried.
  return bisect(free_units, unit_size, record_length, key_lengths, [&](int data_units) {
    const int records = records_for_data_units(data_units, unit_size, record_length);
    return units_for_data_units(data_units, unit_size, record_length, key_lengths) +
           journal_units(records, unit_size, record_length, key_lengths);
  });
}

}  // namespace rd
