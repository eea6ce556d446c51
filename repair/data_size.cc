/*
 * Settles a data file whose size and stored capacity disagree, by weighing the stored high_record,
 * the index entries and the bytes of the surplus records. settle_data_size picks one of two
 * helpers by the kind of size mend found when the file was read. Either helper adds one fault to
 * the report on every path, even when the file can be mended, and the fault's Mend says whether a
 * rebuild is enough. The image passes through by value: it comes back with its mend, without it,
 * or not at all when its records cannot be relied on.
 */
#include "repair/data_size.h"

#include <algorithm>
#include <cstring>

namespace rd {
namespace {

std::string number(int64_t value) { return std::to_string(value); }

// The first entry of `indexes` that names a record of `from` to `to`, by that record's key when
// `by_key`: the index's label and the record, or none.
std::optional<std::pair<std::string, int>> named_between(const DataImage& data,
                                                         const std::vector<IndexRead>& indexes, int from,
                                                         int to, bool by_key) {
  // Both bounds are inclusive, so `from` above `to` matches nothing. The hit is the first in index
  // order and then in entry order, not the lowest record number.
  for (const IndexRead& read : indexes) {
    for (const IndexEntry& entry : read.entries) {
      const int record = entry.record;
      if (record < from || record > to) continue;
      // With `by_key` an entry counts only if the record's bytes yield the same key, so a stray
      // number does not vouch for foreign bytes. The cut-short caller passes false: the bytes of a
      // record cut off are gone, which leaves no key to compare.
      if (by_key && data.key(record, read.index.item, read.index.key_length) != entry.key) continue;
      return std::pair(read.index.label, record);
    }
  }
  return std::nullopt;
}

std::optional<DataImage> settle_cut_short(DataImage data, const std::string& file,
                                          const std::vector<IndexRead>& indexes, FaultReport& report) {
  const SizeMend& mend = data.size_mend();
  const int whole = mend.whole_records(data.layout().record_length);
  const int high = data.header().high_record;
  const std::string cut = "holds " + number(whole) + " whole records of its capacity " +
                          number(data.capacity()) + ": the file was cut short";
  // This comes before the comparison with `whole`, because an impossible high_record would prove
  // nothing there.
  if (!data.stored_high_record_possible()) {
    report.add(file,
               cut + ", and its high_record " + number(high) + " does not tell which records were handed out",
               Mend::kBackup);
    return std::nullopt;
  }
  // Equality passes: with 60 whole records left of 100, high_record 60 lost nothing handed out,
  // while 61 means that record 61 is gone.
  if (high > whole) {
    report.add(file, cut + " within the records handed out (high_record " + number(high) + ")",
               Mend::kBackup);
    return std::nullopt;
  }
  // An index can contradict a plausible high_record. One entry for a record from `whole` + 1 up to
  // the capacity is enough to refuse the mend.
  if (const auto named = named_between(data, indexes, whole + 1, data.capacity(), false)) {
    report.add(
        file,
        cut + ", and " + named->first + " names record " + number(named->second) + ", which was cut off",
        Mend::kBackup);
    return std::nullopt;
  }
  report.add(file,
             cut + " after high_record " + number(high) + ", so only records never handed out were cut off",
             Mend::kRebuild);
  return data;
}

std::optional<DataImage> settle_capacity(DataImage data, const std::string& file,
                                         const std::vector<IndexRead>& indexes, FaultReport& report) {
  const SizeMend& mend = data.size_mend();
  const int length = data.layout().record_length;
  const int stored = mend.stored_capacity;
  // Here the image's capacity already counts the records the file holds; the header's smaller
  // figure is kept in `stored_capacity`.
  const int whole = data.capacity();
  const int high = data.header().high_record;
  std::string why;
  // The first evidence found wins, and an empty `why` afterwards means there was none. With 100
  // stored and 120 held, high_record 110 is proof; 100 or 130 is not, and the indexes are asked
  // next.
  if (high > stored && high <= whole) {
    why = "high_record " + number(high) + " lies among them";
  } else if (const auto named = named_between(data, indexes, stored + 1, whole, true)) {
    why = named->first + " names record " + number(named->second) + " among them";
  } else {
    // Every surplus record must equal the unused pattern; one differing byte ends the loop and the
    // claim. Records count from 1, so with a length of 64 record 101 starts at byte 6400.
    const std::vector<uint8_t> unused = unused_record_bytes(data.layout());
    bool all_unused = true;
    for (int record = stored + 1; record <= whole && all_unused; ++record) {
      all_unused = std::memcmp(data.bytes().data() + static_cast<size_t>(record - 1) * length, unused.data(),
                               length) == 0;
    }
    if (all_unused) why = "they hold the bytes of records never handed out";
  }
  if (why.empty()) {
    report.add(file,
               "holds " + number(static_cast<int64_t>(mend.stored_size)) +
                   " bytes, more than its capacity of " + number(stored) + " records of " + number(length) +
                   " bytes",
               Mend::kBackup);
    // Unlike a file cut short beyond mending, this one still gives an image, since the records
    // within the stored capacity are all there.
    return data.without_size_mend();
  }
  report.add(file,
             "holds " + number(whole) + " records of " + number(length) + " bytes, more than its capacity " +
                 number(stored) + ": the records beyond it are the list's own (" + why +
                 "), so its capacity is " + number(whole),
             Mend::kRebuild);
  return data;
}

}  // namespace

std::optional<DataImage> settle_data_size(DataImage data, const std::string& file,
                                          const std::vector<IndexRead>& indexes, FaultReport& report) {
  switch (data.size_mend().kind) {
    case SizeMend::Kind::kNone:
      break;
    case SizeMend::Kind::kGrow:
      return settle_cut_short(std::move(data), file, indexes, report);
    case SizeMend::Kind::kCapacity:
      return settle_capacity(std::move(data), file, indexes, report);
  }
  return data;
}

}  // namespace rd
