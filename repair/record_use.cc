/*
 * Decides whether a record is in use where its link and the indexes contradict each other. The
 * entries are first tallied per record, then the release chain is walked, and a last pass weighs
 * the two for each record that all of the indexes name or none does. The reporting half turns only
 * the decisions that go against a link into faults.
 */
#include "repair/record_use.h"

#include "repair/release_chain.h"

namespace rd {

std::vector<RecordUse> weigh_record_use(const DataImage& data, const std::vector<IndexRead>& indexes) {
  std::vector<RecordUse> uses;
  if (indexes.empty()) return uses;
  const int capacity = data.capacity();
  // For each record, how many indexes name it by its key (each index once).
  std::vector<int> named(capacity + 1, 0);
  // Holds the place of the index that last counted the record, so a record entered twice in one
  // index still counts once. It starts at -1 because 0 is a real index.
  std::vector<int> last_named_by(capacity + 1, -1);
  for (size_t i = 0; i < indexes.size(); ++i) {
    const ListIndex& index = indexes[i].index;
    for (const IndexEntry& entry : indexes[i].entries) {
      const int record = entry.record;
      if (record < kFirstDataRecord || record > capacity || last_named_by[record] == static_cast<int>(i))
        continue;
      // An entry whose key differs from the record's own value is no evidence for that record.
      if (data.key(record, index.item, index.key_length) != entry.key) continue;
      last_named_by[record] = static_cast<int>(i);
      ++named[record];
    }
  }
  // The chain as its links give it: it stops at the first record whose link says in use.
  const int high = data.high_record();
  const ChainWalk walk = walk_release_chain(data, high);
  std::vector<bool> reached(capacity + 1, false);
  for (int record : walk.records) reached[record] = true;
  const int every = static_cast<int>(indexes.size());
  for (int record = kFirstDataRecord; record <= capacity; ++record) {
    RecordUse use;
    use.record = record;
    use.link = data.link(record);
    // With three indexes, a count of 3 against a released link or 0 against a link in use is
    // weighed; 1 or 2 falls through to the link.
    if (!data.link_in_use(record) && named[record] == every) {
      use.in_use = !reached[record];
      use.by = reached[record] ? RecordUse::Evidence::kLinkAndChain : RecordUse::Evidence::kIndexes;
    } else if (data.link_in_use(record) && named[record] == 0) {
      // If record 4 links to 6, and 6 says in use but no index names it, the walk breaks with from
      // 4 and to 6, and 6 is taken as released. The walk ends there, so at most one record is
      // decided this way.
      const bool chain_names_it = walk.broken == ChainWalk::Break::kInUse && walk.to == record;
      use.in_use = !chain_names_it;
      use.by = chain_names_it ? RecordUse::Evidence::kChain : RecordUse::Evidence::kLink;
      use.named_from = walk.from;
    } else {
      continue;
    }
    uses.push_back(use);
  }
  return uses;
}

void report_record_uses(const std::vector<RecordUse>& uses, const std::string& file, FaultReport& report) {
  for (const RecordUse& use : uses) {
    const std::string record =
        "record " + std::to_string(use.record) + " has link " + std::to_string(use.link);
    if (use.by == RecordUse::Evidence::kIndexes) {
      report.add_of_kind(
          file, "records every index names with a link that says released",
          record +
              ", but every index names it by its key and the release chain does not reach it: a "
              "rebuild takes it as in use",
          Mend::kRebuild);
    } else if (use.by == RecordUse::Evidence::kChain) {
      const std::string from =
          use.named_from == 0 ? "free_head" : "the link of record " + std::to_string(use.named_from);
      report.add_of_kind(file, "records the release chain names with a link that says in use",
                         record + ", but the release chain names it (" + from +
                             ") and no index does: a rebuild takes it as released",
                         Mend::kRebuild);
    }
  }
}

}  // namespace rd
