/*
 * Follows the release chain from free_head and finds the released records it misses. The walk
 * stops at the first bad link and records where it broke; the mended order builds on the part
 * walked until then.
 */
#include "repair/release_chain.h"

namespace rd {

ChainWalk walk_release_chain(const DataImage& data, int high_record) {
  ChainWalk walk;
  std::vector<bool> visited(high_record + 1, false);
  int from = 0;
  for (int record = data.header().free_head; record != 0;) {
    auto stop = [&](ChainWalk::Break why) {
      walk.broken = why;
      walk.from = from;
      walk.to = record;
    };
    // The range is tested first because the record number subscripts `visited` below.
    if (record < kFirstDataRecord || record > high_record) {
      stop(ChainWalk::Break::kOutside);
      break;
    }
    if (data.in_use(record)) {
      stop(ChainWalk::Break::kInUse);
      break;
    }
    // With free_head 6, 6 linking to 4 and 4 back to 6, the walk keeps 6 and 4 and breaks from 4
    // to 6.
    if (visited[record]) {
      stop(ChainWalk::Break::kLoop);
      break;
    }
    visited[record] = true;
    walk.records.push_back(record);
    from = record;
    record = data.chain_link(record);
  }
  return walk;
}

std::vector<int> records_off_chain(const DataImage& data, int high_record, const ChainWalk& walk) {
  std::vector<bool> on_chain(high_record + 1, false);
  for (int record : walk.records) on_chain[record] = true;
  std::vector<int> off;
  for (int record = kFirstDataRecord; record <= high_record; ++record) {
    if (!data.in_use(record) && !on_chain[record]) off.push_back(record);
  }
  return off;
}

std::vector<int> mended_release_chain(const DataImage& data, int high_record, const ChainWalk& walk) {
  std::vector<int> chain = walk.records;
  const std::vector<int> off = records_off_chain(data, high_record, walk);
  // Missed records follow in ascending order, none twice.
  chain.insert(chain.end(), off.begin(), off.end());
  return chain;
}

}  // namespace rd
