#pragma once

#include <span>
#include <vector>

namespace rd {

/// How a new list's room is planned on a disk of `free_units` allocation units of `unit_size` bytes:
/// the data file takes D units, each index file b_j index blocks of 128 bytes rounded up to whole units,
/// and D is the largest number of units for which data and index files together still fit.
///
/// All the arithmetic is in 64-bit integers and double precision: D * U and L * 32767 overflow 16 bits.
/// "Rounded" is to the nearest whole number, halves away from zero.
struct CapacityPlan {
  int data_units = 0;             // D
  int records = 0;                // n = r(D): records the data file can reserve; below 0 when none fit
  std::vector<int> index_blocks;  // b_j for n, one per index, in index order
};

/// Index blocks of 128 bytes in one allocation unit (rounded), at least 1 so that a unit smaller than a
/// block still gives a usable multiple.
int index_blocks_per_unit(int unit_size);

/// r(D): the whole part of D * U / L, minus 2 (the header and the assumed values record).
int records_for_data_units(int data_units, int unit_size, int record_length);

/// b_j: the planned size of an index of key length `key_length` holding `records` entries, in index blocks,
/// rounded up to whole allocation units: (n + 1) / (95.875 / (k + 2) - 0.233) + 13, rounded.
int index_blocks(int records, int key_length, int unit_size);

/// b_j for every key length in `key_lengths`.
std::vector<int> index_blocks_for(int records, std::span<const int> key_lengths, int unit_size);

/// t(D): the units the data file of D units and the index files planned for r(D) records take together;
/// the sum is rounded after each index.
int units_for_data_units(int data_units, int unit_size, int record_length, std::span<const int> key_lengths);

/// The largest record count that fits, by bisection over D from 1 to the smaller of F and L * 32767 / U
/// (rounded): a step whose t(D) equals F stops at once; otherwise D is the last value that fitted, 0 when
/// not even one unit of data fits (the plan then has -2 records). `unit_size` and `record_length` must be
/// above 0.
CapacityPlan largest_record_count(int free_units, int unit_size, int record_length,
                                  std::span<const int> key_lengths);

/// The units the list's kept journal takes for `records` records (its index files planned for them):
/// the most bytes one change's journal takes (change_journal_bound), rounded up to whole units.
int journal_units(int records, int unit_size, int record_length, std::span<const int> key_lengths);

/// What Define File offers: the same bisection with the kept journal's units counted beside t(D), so
/// that the list can be created and then filled, every change's journal in room the list already holds.
CapacityPlan largest_fillable_record_count(int free_units, int unit_size, int record_length,
                                           std::span<const int> key_lengths);

}  // namespace rd
