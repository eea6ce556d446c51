/*
 * Compares the counters, links and release chain of a data file with one another and turns each
 * disagreement into a fault text. The three passes share nothing but the image and the report, and
 * none of them changes the image. They measure against the image's own high_record(), which the
 * records in use can raise above the stored one, so a wrong header counter does not by itself make
 * sound records look damaged.
 */
#include "repair/data_check.h"

#include "repair/release_chain.h"

namespace rd {
namespace {

std::string number(int value) { return std::to_string(value); }

// A stored high_record of 20 with capacity 12 is impossible, so `high` then comes from the records
// in use: with 3, 5 and 7 in use it is 7, and a free_head of 6 still passes.
void check_counts(const DataImage& data, const std::string& file, FaultReport& report) {
  const DataHeader& header = data.header();
  const int high = data.high_record();
  if (!data.stored_high_record_possible()) {
    report.add(file,
               "the data header's high_record " + number(header.high_record) +
                   " lies outside 2 to its capacity " + number(header.capacity),
               Mend::kRebuild);
  }
  // Zero is the empty chain, not a record number, so it is let through before the range is tested.
  if (header.free_head != 0 && (header.free_head < kFirstDataRecord || header.free_head > high)) {
    report.add(file,
               "the data header's free_head " + number(header.free_head) + " lies outside 3 to high_record " +
                   number(high),
               Mend::kRebuild);
  }
  const int in_use = static_cast<int>(data.records_in_use().size());
  if (header.used_count != in_use) {
    report.add(file,
               "the data header's used_count is " + number(header.used_count) + ", but " + number(in_use) +
                   (in_use == 1 ? " record is" : " records are") + " in use",
               Mend::kRebuild);
  }
}

void check_links(const DataImage& data, const std::string& file, FaultReport& report) {
  // Record 2 needs its own test because records_in_use() starts at record 3.
  if (const int16_t link = data.link(kAssumedValuesRecord); link != 0) {
    report.add(file,
               "the assumed values record (record 2) has link " + number(link) + "; its link is always 0",
               Mend::kRebuild);
  }
  const DataHeader& header = data.header();
  for (int record : data.records_in_use()) {
    // An impossible high_record was told by check_counts; comparing records with it here would
    // only repeat that fault for many of them.
    if (data.stored_high_record_possible() && record > header.high_record) {
      report.add_of_kind(file, "records in use above high_record",
                         "record " + number(record) + " is in use but lies above high_record " +
                             number(header.high_record) + ": the next addition would overwrite it",
                         Mend::kRebuild);
    }
    // A record taken as in use against its link is told with the evidence that decided it.
    if (const int16_t link = data.link(record); link != kLinkInUse && !data.against_link(record)) {
      // A record in use that was not taken against its link has a negative link, so what arrives
      // here is -2 or lower.
      report.add_of_kind(
          file, "records with a negative link other than -1",
          "record " + number(record) + " has link " + number(link) + "; a record in use has -1",
          Mend::kRebuild);
    }
  }
  // high_record() is never below the highest record in use, so this range holds no record in use.
  // With high_record 7 and capacity 12 it covers records 8 to 12.
  for (int record = data.high_record() + 1; record <= data.capacity(); ++record) {
    if (const int16_t link = data.link(record); link != 0) {
      report.add_of_kind(file, "records above high_record with a link",
                         "record " + number(record) + " lies above high_record " +
                             number(data.high_record()) +
                             ", where no record has been handed out, but has link " + number(link),
                         Mend::kRebuild);
    }
  }
}

// With free_head 6, record 6 linking to 4 and record 4 to 0, the walk ends unbroken. Were record 4
// linked back to 6, the loop would be told as the link of record 4 naming record 6. A `walk.from`
// of 0 means that free_head itself was the bad step.
void check_chain(const DataImage& data, const std::string& file, FaultReport& report) {
  const int high = data.high_record();
  const ChainWalk walk = walk_release_chain(data, high);
  const std::string from = walk.from == 0 ? "free_head" : "the link of record " + number(walk.from);
  switch (walk.broken) {
    case ChainWalk::Break::kNone:
      break;
    case ChainWalk::Break::kOutside:
      // free_head outside the records is told with the header's counts.
      if (walk.from != 0) {
        report.add(file,
                   "the release chain is cut: " + from + " names record " + number(walk.to) +
                       ", outside 3 to high_record " + number(high),
                   Mend::kRebuild);
      }
      break;
    case ChainWalk::Break::kInUse:
      report.add(file,
                 "the release chain is cut: " + from + " names record " + number(walk.to) +
                     ", which is in use: the next additions would overwrite it",
                 Mend::kRebuild);
      break;
    case ChainWalk::Break::kLoop:
      report.add(file,
                 "the release chain loops: " + from + " names record " + number(walk.to) +
                     ", which the chain has already passed",
                 Mend::kRebuild);
      break;
  }
  // This runs after a broken walk too, so released records that lie beyond the cut are told in
  // addition to the cut itself.
  for (int record : records_off_chain(data, high, walk)) {
    report.add_of_kind(file, "released records off the release chain",
                       "record " + number(record) +
                           " is not in use but not on the release chain: its room is never handed out again",
                       Mend::kRebuild);
  }
}

}  // namespace

void check_data_records(const DataImage& data, const std::string& file, FaultReport& report) {
  check_counts(data, file, report);
  check_links(data, file, report);
  check_chain(data, file, report);
}

}  // namespace rd
