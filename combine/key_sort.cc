/*
 * Sorts a key batch in place by insertion over shrinking gaps, comparing keys by unsigned bytes
 * and moving each record number with its key.
 */
#include "combine/key_sort.h"

#include <algorithm>

namespace rd {

namespace {

int next_gap(int gap) { return 3 * gap + 1; }

bool key_below(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

int first_shell_gap(int size) {
  // With 100 keys, gaps 1 and 4 look ahead to 13 and 40, both below 100; gap 13 looks ahead to 121
  // and stays.
  int gap = 1;  // h(t)
  while (next_gap(next_gap(gap)) < size) gap = next_gap(gap);
  return gap;
}

void shell_sort(std::vector<KeyedRecord>& batch) {
  const int size = static_cast<int>(batch.size());
  // Steps next_gap backwards: 13, 4, 1, then 0 ends the loop.
  for (int gap = first_shell_gap(size); gap >= 1; gap = (gap - 1) / 3) {
    for (int i = gap; i < size; ++i) {
      KeyedRecord moving = std::move(batch[i]);
      int j = i;
      for (; j >= gap && key_below(moving.key, batch[j - gap].key); j -= gap)
        batch[j] = std::move(batch[j - gap]);
      batch[j] = std::move(moving);
    }
  }
}

}  // namespace rd
