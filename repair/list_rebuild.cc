/*
 * Mends a damaged list from its own data file and puts each write into words. rebuild_list checks
 * the list, then inside one ListChange writes the damaged stored records of the library file, the
 * data file and each index, and checks the list again. The data file and the indexes are both
 * written from the DataImage the first check took, so they agree on which records are in use. The
 * helpers append to one shared list of mends, which therefore follows the order of the steps.
 * Errors from the helpers pass up as RaisedError to the single handler in rebuild_list.
 */
#include "repair/list_rebuild.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "host/raised_error.h"
#include "repair/data_image.h"
#include "repair/index_rewrite.h"
#include "repair/library_image.h"
#include "repair/list_indexes.h"
#include "repair/release_chain.h"
#include "repair/stored_records.h"
#include "storage/data_file.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {
namespace {

std::string number(int64_t value) { return std::to_string(value); }

// Only 1 takes the singular: 0 gives "0 entries".
std::string count_of(int64_t count, const std::string& one, const std::string& many) {
  return number(count) + " " + (count == 1 ? one : many);
}

// Writes a 2-byte field of record `record` at `offset` within it.
void write_field(ByteFile& file, const RecordLayout& layout, int record, int offset, int16_t value) {
  uint8_t bytes[2];
  put_int16(bytes, value);
  // Records count from 1, so with records of 40 bytes the field at offset 0 of record 5 lies at
  // byte 160. The cast comes before the product, which is thus worked out in 64 bits.
  file.write_at(static_cast<uint64_t>(record - 1) * layout.record_length + offset, bytes);
}

// Lines of one kind of mend, one a record: the first FaultReport::kShownOfAKind, then how many more.
class MendLines {
 public:
  MendLines(std::string name, std::string more) : name_(std::move(name)), more_(std::move(more)) {}
  void add(const std::string& text) {
    if (static_cast<int>(lines_.size()) < FaultReport::kShownOfAKind) {
      lines_.push_back(name_ + ": " + text);
    } else {
      ++hidden_;
    }
  }
  // A kind without lines adds nothing, so callers need not test for it first.
  void put_into(std::vector<std::string>& mends) const {
    mends.insert(mends.end(), lines_.begin(), lines_.end());
    if (hidden_ > 0) mends.push_back(name_ + ": and " + number(hidden_) + " more " + more_);
  }

 private:
  std::string name_;
  // Words that follow the hidden count: with 4 lines hidden, "and 4 more records kept in use,
  // though no index names them".
  std::string more_;
  std::vector<std::string> lines_;
  int64_t hidden_ = 0;
};

// Gives the data file the size or the capacity its records bear out; says what it wrote.
void mend_size(ByteFile& file, const std::string& name, const DataImage& data,
               std::vector<std::string>& mends) {
  const SizeMend& mend = data.size_mend();
  const int length = data.layout().record_length;
  if (mend.kind == SizeMend::Kind::kGrow) {
    // The image already has its full size, so the missing part is its tail: with 410 bytes stored
    // and 480 in the image, the last 70 are written at byte 410. Bytes the file still has are not
    // touched.
    const std::span<const uint8_t> cut_off = std::span(data.bytes()).subspan(mend.stored_size);
    file.write_at(mend.stored_size, cut_off);
    mends.push_back(name + ": grown from " + number(static_cast<int64_t>(mend.stored_size)) + " to " +
                    number(static_cast<int64_t>(data.bytes().size())) + " bytes, its capacity of " +
                    number(data.capacity()) + " records of " + number(length) +
                    ", the records cut off written as records never handed out");
  } else if (mend.kind == SizeMend::Kind::kCapacity) {
    // The image's header already carries the mended capacity; the one the file held survives only
    // in stored_capacity, for the text.
    write_field(file, data.layout(), kHeaderRecord, kCapacityOffset, data.header().capacity);
    mends.push_back(name + ": capacity " + number(mend.stored_capacity) + " set to " +
                    number(data.capacity()) + ", the records of " + number(length) + " bytes its " +
                    number(static_cast<int64_t>(mend.stored_size)) + " bytes hold");
  }
}

// Says, for each record whose link and indexes disagree, which evidence decided it and what was written.
void tell_record_uses(const std::string& name, const std::vector<RecordUse>& uses,
                      const std::vector<int16_t>& links, std::vector<std::string>& mends) {
  // Only words are made here; mend_data_file writes the links themselves.
  MendLines in_use(name, "records taken as in use, as every index names them");
  MendLines released(name, "records taken as released, as the release chain names them");
  MendLines left_released(name, "records left released, though every index names them");
  MendLines kept(name, "records kept in use, though no index names them");
  for (const RecordUse& use : uses) {
    const std::string record = "record " + number(use.record);
    // `use.link` is the link found, `links` the table of links to be written, indexed by record
    // number.
    const std::string link_set = "link " + number(use.link) + " set to " + number(links[use.record]);
    switch (use.by) {
      case RecordUse::Evidence::kIndexes:
        in_use.add(record + " taken as in use, as every index names it by its key and the release chain " +
                   "does not reach it: " + link_set);
        break;
      case RecordUse::Evidence::kChain:
        released.add(record +
                     " taken as released, as the release chain names it and no index does: " + link_set);
        break;
      // This kind and the next side with the record's own link, so their text gives no new link
      // value.
      case RecordUse::Evidence::kLinkAndChain:
        left_released.add(record + " left released, as its link and the release chain say, though every " +
                          "index names it: its entries are left out of the indexes");
        break;
      case RecordUse::Evidence::kLink:
        kept.add(record + " kept in use, as its link says and the release chain does not name it, though " +
                 "no index names it: its keys are written into the indexes");
        break;
    }
  }
  // Lines are grouped by kind, not by record: if record 5 is taken as in use and record 4 as
  // released, the line for 5 comes first.
  for (const MendLines* lines : {&in_use, &released, &left_released, &kept}) lines->put_into(mends);
}

// Puts the size, the counts and the release chain right, writing only what differs; says what it wrote.
void mend_data_file(FileSystem& fs, const std::string& name, const DataImage& data,
                    const std::vector<RecordUse>& uses, std::vector<std::string>& mends) {
  // The high record the image works out, which can differ from header().high_record, the stored
  // one it is compared with below.
  const int high = data.high_record();
  const std::vector<int> chain = mended_release_chain(data, high, walk_release_chain(data, high));

  // The link each record should have, indexed by record number, with slot 0 unused. The initial 0
  // stays for records neither released nor in use.
  std::vector<int16_t> links(data.capacity() + 1, 0);
  // Each released record links to the next and the last to 0: a chain of 6, 4 gives links[6] = 4
  // and links[4] = 0, with 6 as free_head.
  for (size_t i = 0; i < chain.size(); ++i)
    links[chain[i]] = i + 1 < chain.size() ? static_cast<int16_t>(chain[i + 1]) : 0;
  for (int record : data.records_in_use()) links[record] = kLinkInUse;

  // Opened at the first write, so a data file with nothing to mend is not opened for update at
  // all.
  std::unique_ptr<ByteFile> file;
  auto open = [&]() -> ByteFile& {
    if (!file) file = fs.open_bytes(name, OpenMode::kUpdate);
    return *file;
  };
  // The size comes first, so that a file cut short has all its records again before links are
  // written into them.
  if (data.size_mend().kind != SizeMend::Kind::kNone) mend_size(open(), name, data, mends);
  // Needs the finished table, as its lines quote the new links.
  tell_record_uses(name, uses, links, mends);

  int chain_links = 0, in_use_links = 0, cleared_links = 0;
  // Runs to the capacity, not to high_record, so stray links in records beyond it are cleared too.
  // The header record is left to the fields below.
  for (int record = kAssumedValuesRecord; record <= data.capacity(); ++record) {
    if (data.link(record) == links[record]) continue;
    write_field(open(), data.layout(), record, kLinkOffset, links[record]);
    // A record taken against its link has been told with its evidence.
    if (data.against_link(record)) continue;
    if (links[record] == kLinkInUse) {
      ++in_use_links;
    } else if (record == kAssumedValuesRecord || record > high) {
      // The new link here is 0. The last record of the chain also gets 0, but it lies within
      // high_record and counts as a chain link.
      ++cleared_links;
    } else {
      ++chain_links;
    }
  }
  // The two counts differ: if record 6 lost its link to record 4, the chain has 2 released records
  // but only 1 link is written, as record 4 already ends it with 0.
  if (chain_links > 0) {
    mends.push_back(name + ": the release chain written anew through its " +
                    count_of(static_cast<int64_t>(chain.size()), "released record", "released records") +
                    " (" + count_of(chain_links, "link", "links") + " written)");
  }
  if (in_use_links > 0) {
    mends.push_back(name + ": " + count_of(in_use_links, "record", "records") + " in use given link -1");
  }
  if (cleared_links > 0) {
    mends.push_back(name + ": " + count_of(cleared_links, "link", "links") +
                    " of the assumed values record or of records above high_record set to 0");
  }

  const DataHeader& stored = data.header();
  // The capacity is carried over unchanged, since mend_size has dealt with it; it has no row in
  // the table below. An empty chain gives free_head 0.
  const DataHeader mended{stored.capacity, static_cast<int16_t>(high),
                          static_cast<int16_t>(chain.empty() ? 0 : chain.front()),
                          static_cast<int16_t>(data.records_in_use().size())};
  struct Field {
    const char* name;
    int offset;
    int16_t was;
    int16_t now;
  };
  const Field fields[] = {{"high_record", kHighRecordOffset, stored.high_record, mended.high_record},
                          {"free_head", kFreeHeadOffset, stored.free_head, mended.free_head},
                          {"used_count", kUsedCountOffset, stored.used_count, mended.used_count}};
  // The header follows the links, so free_head is set once the chain it starts is written. Each
  // field is written singly, and one already right costs no write.
  for (const Field& field : fields) {
    if (field.was == field.now) continue;
    write_field(open(), data.layout(), kHeaderRecord, field.offset, field.now);
    mends.push_back(name + ": " + field.name + " " + number(field.was) + " set to " + number(field.now));
  }
}

// Writes each print format or report whose faults loading mends as it loads, and frees the directory
// entry of each that cannot be loaded (its record left as it is, as a deletion leaves it): one change of
// the list, all or nothing.
void mend_stored_records(FileSystem& fs, std::string_view base, const LibraryImage& image, int item_count,
                         std::vector<std::string>& mends) {
  std::vector<StoredRecord> damaged = read_stored_records(image, item_count);
  std::erase_if(damaged, [](const StoredRecord& stored) { return stored.findings.empty(); });
  // Returns before the library file is opened for writing when no stored record has findings.
  if (damaged.empty()) return;
  const std::string name = list_file_name(base, kLibraryFileKind);
  LibraryFile library = open_library_file(fs, base);
  for (const StoredRecord& stored : damaged) {
    if (stored.unloadable) {
      library.FreeDirectoryEntry(stored.record);
      mends.push_back(name + ": " + stored.label() + " cannot be loaded: its directory entry freed");
    } else {
      // `loaded` is the record as loading leaves it, its faults already mended.
      library.write_library_record(stored.record, stored.loaded);
      mends.push_back(name + ": " + stored.label() + " written as it loads");
    }
  }
}

}  // namespace

ListRebuild rebuild_list(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base) {
  ListRebuild result;
  result.before = check_list(fs, base);
  if (result.before.outcome == CheckOutcome::kUnreadable) {
    result.outcome = RebuildOutcome::kFailed;
    result.failure = result.before.unreadable;
    return result;
  }
  // Records that cannot be read give nothing to rebuild from: `mends` stays empty and `after` is
  // not filled in.
  if (!result.before.records_readable) {
    result.outcome = RebuildOutcome::kStillDamaged;
    return result;
  }
  // Names the file being worked on and is moved along before each step, so the handler can say
  // where an error arose. It is declared outside the try block for that reason.
  std::string writing = list_file_name(base, kLibraryFileKind);
  try {
    // The check found both readable; a list changed since by another process is not taken.
    const LibraryImage library = read_library_image(fs, writing);
    const std::optional<FileDefinition>& definition = library.definition;
    // Caught below like any other error, and so told under the library file's name.
    if (!definition) throw RaisedError(error_number::kDamagedFile, "changed while it was rebuilt");
    const DataImage& data = *result.before.records;
    // One change of the list: a rebuild cut short leaves the list as it found it, so that the next one
    // weighs the same evidence.
    ListChange change(fs, base);
    writing = list_file_name(base, kLibraryFileKind);
    mend_stored_records(fs, base, library, definition->item_count(), result.mends);
    writing = list_file_name(base, kDataFileKind);
    mend_data_file(fs, writing, data, result.before.record_uses, result.mends);
    // Every index listed is rewritten, sound or not, so even a sound list gets one line for each.
    for (const ListIndex& index : list_indexes(*definition, base)) {
      writing = index.file;
      write_index_anew(fs, keyed_access, index, data);
      // Added after the write returns, so an index whose write failed is not told as written.
      result.mends.push_back(
          index.label + ": written anew with " +
          count_of(static_cast<int64_t>(data.records_in_use().size()), "entry", "entries"));
    }
    // From here an error belongs to the commit, so it is told under the journal's name.
    writing = list_journal_name(base);
    change.commit();
  } catch (const RaisedError& error) {
    // An error before the commit leaves the try block with the change uncommitted, and the change
    // is destroyed before this handler runs.
    result.outcome = RebuildOutcome::kFailed;
    result.failure = writing + ": " + error.what();
    return result;
  }
  // The outcome rests on this second check, not on the writes having succeeded.
  result.after = check_list(fs, base);
  switch (result.after.outcome) {
    case CheckOutcome::kClean:
      result.outcome = RebuildOutcome::kRebuilt;
      break;
    case CheckOutcome::kDamaged:
      // The mends are committed and stand; what remains, such as a malformed directory entry, is
      // told in `after`.
      result.outcome = RebuildOutcome::kStillDamaged;
      break;
    case CheckOutcome::kUnreadable:
      result.outcome = RebuildOutcome::kFailed;
      result.failure = result.after.unreadable;
      break;
  }
  return result;
}

}  // namespace rd
