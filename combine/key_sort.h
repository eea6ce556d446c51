#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rd {

/// A key of the To File's index with the number of the record it belongs to.
struct KeyedRecord {
  std::string key;
  int16_t record = 0;

  bool operator==(const KeyedRecord&) const = default;
};

/// The first gap of the Shell sort of a batch of `size` keys: from the gaps 1, 4, 13, 40, 121, ... (each
/// 3 x the one before + 1), h(t) for the smallest t with h(t + 2) >= `size`.
int first_shell_gap(int size);

/// Sorts a key batch into ascending key order (bytes compared as unsigned values, left to right), the
/// record numbers moving with their keys: a Shell sort from first_shell_gap down to gap 1. Equal keys may
/// end in any order; the index orders them by record number itself.
void shell_sort(std::vector<KeyedRecord>& batch);

}  // namespace rd
