#pragma once

#include <vector>

#include "repair/data_image.h"

namespace rd {

/// The release chain of a data file as a walk from free_head finds it: the records reached while every
/// link is sound, and where the walk stopped early.
struct ChainWalk {
  enum class Break {
    kNone,     // the chain ends with link 0
    kOutside,  // a link (or free_head) names a record outside 3 to the high record
    kInUse,    // a link (or free_head) names a record in use
    kLoop,     // a link names a record the chain has already passed
  };
  std::vector<int> records;  // the released records reached, in chain order, each once
  Break broken = Break::kNone;
  int from = 0;  // the record whose link breaks the chain; 0 when free_head itself does
  int to = 0;    // the record that link names
};

/// Walks the chain of `data` from its stored free_head through the records not in use (as the links say,
/// or as taken against them), taking records 3 to `high_record` as the records handed out. Each record is
/// visited at most once, so the walk ends after at most `high_record` steps however the links are damaged.
ChainWalk walk_release_chain(const DataImage& data, int high_record);

/// The released records of 3 to `high_record` (not in use) that `walk` did not reach, in record order.
std::vector<int> records_off_chain(const DataImage& data, int high_record, const ChainWalk& walk);

/// The chain a rebuild writes: the records of `walk` in their order (the last released first reused, as
/// far as the chain was sound), then the records it did not reach in record order. Holds every record of
/// 3 to `high_record` that is not in use, once.
std::vector<int> mended_release_chain(const DataImage& data, int high_record, const ChainWalk& walk);

}  // namespace rd
