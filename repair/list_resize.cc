/*
 * Changes item lengths of a list by planning the whole change in memory first and writing only
 * when nothing stands against it. resize_list checks the list, builds the new definition, gathers
 * the values cut and the print format misfits, and compares the room needed with the room free; up
 * to there it only reads. Then a ListChange is opened, and the data file, the affected indexes and
 * the library definition are written before its commit. The helpers share two layouts, before and
 * after, and count records and items from 1, so a record's bytes start at (record - 1) times the
 * record length.
 */
#include "repair/list_resize.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "host/raised_error.h"
#include "index/index_file_format.h"
#include "labels/print_format.h"
#include "repair/data_image.h"
#include "repair/index_rewrite.h"
#include "repair/library_image.h"
#include "repair/list_indexes.h"
#include "storage/journal_room.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {
namespace {

// Bytes of a data record before its items: the link (2) and copies (1).
constexpr int kRecordPrefix = 3;
// Bytes of the data header that hold its fields; the rest of record 1 is zero bytes.
constexpr int kHeaderBytes = 9;
// The data file is written in pieces of about this many bytes.
constexpr size_t kWritePiece = 64 * 1024;

std::string number(int64_t value) { return std::to_string(value); }

// Only blanks are taken off, so a zero byte counts as text. "AB" in a width of 4 gives 2, and an
// item of nothing but blanks gives 0.
size_t trimmed_length(const uint8_t* text, size_t width) {
  while (width > 0 && text[width - 1] == ' ') --width;
  return width;
}

// The item offsets within a record of `layout`, from 0: item i at offsets[i].
std::array<int, kMaxItems + 2> item_offsets(const RecordLayout& layout) {
  std::array<int, kMaxItems + 2> offsets{};
  // Item lengths of 10 and 5 give offsets 3, 13 and 18. The last is the end of the final item,
  // which is why the array has room for one entry beyond the highest item number.
  offsets[1] = kRecordPrefix;
  for (int i = 1; i <= layout.item_count; ++i) offsets[i + 1] = offsets[i] + layout.item_lengths[i];
  return offsets;
}

// Why the new lengths cannot be taken; empty when they can. `after` gets them.
std::string check_lengths(const FileDefinition& before, std::span<const ItemLength> lengths,
                          FileDefinition& after) {
  // Starting from a full copy lets the caller name only the items that change; the others keep
  // their lengths. After a refusal `after` may already hold some of the new lengths, so it counts
  // only when the returned text is empty.
  after = before;
  const int items = before.item_count();
  const int longest = before.longest_item_name();
  std::array<bool, kMaxItems + 1> named{};
  for (const ItemLength& change : lengths) {
    // This test must come first, because the item number is used as an array index right below.
    if (change.item < 1 || change.item > items) {
      return "the list has no item " + number(change.item) + ": its items are 1 to " + number(items);
    }
    if (named[change.item]) return "item " + number(change.item) + " is given two lengths";
    named[change.item] = true;
    // The limit depends on the item's number and on the longest item name, so it is worked out per
    // item.
    const int limit = item_length_limit(change.item, longest);
    if (change.length < 1 || change.length > limit) {
      return "item " + number(change.item) + " can be 1 to " + number(limit) + " characters long, not " +
             number(change.length);
    }
    after.item_lengths[change.item] = static_cast<int16_t>(change.length);
  }
  // The total is taken only after all changes are in, so one item may grow by what another gives
  // up. Lengths of 10 and 5 make a record of 3 + 10 + 5 = 18 bytes.
  int total = kRecordPrefix;
  for (int i = 1; i <= items; ++i) total += after.item_lengths[i];
  if (total > kMaxRecordLength) {
    return "the items would make records of " + number(total) + " bytes, more than " +
           number(kMaxRecordLength);
  }
  return "";
}

// Every value of a record in use or of the assumed values record that the new lengths cut.
std::vector<CutValue> values_cut(const DataImage& data, const RecordLayout& before,
                                 const RecordLayout& after) {
  std::vector<CutValue> cuts;
  const auto offsets = item_offsets(before);
  // The assumed values record is put in front because records_in_use is not relied on to name it;
  // its values would be cut just like those of a record in use.
  std::vector<int> records = {kAssumedValuesRecord};
  records.insert(records.end(), data.records_in_use().begin(), data.records_in_use().end());
  for (int record : records) {
    const uint8_t* bytes = data.bytes().data() + static_cast<size_t>(record - 1) * before.record_length;
    for (int i = 1; i <= before.item_count; ++i) {
      if (after.item_lengths[i] >= before.item_lengths[i]) continue;
      const uint8_t* value = bytes + offsets[i];
      const size_t length = trimmed_length(value, before.item_lengths[i]);
      // Only text counts, not the blanks after it. With an item going from 10 to 4, "SMITH" (5) is
      // reported and "LEE" (3) is not.
      if (length <= static_cast<size_t>(after.item_lengths[i])) continue;
      cuts.push_back({record, i, std::string(value, value + length), after.item_lengths[i]});
    }
  }
  return cuts;
}

// The data file's bytes with every record laid out anew: the header's fields, and each record's link,
// copies and values, each value cut or blank-padded to its new length; the bytes no field covers zero.
std::vector<uint8_t> data_file_anew(const DataImage& data, const RecordLayout& before,
                                    const RecordLayout& after) {
  const int capacity = data.capacity();
  std::vector<uint8_t> bytes(static_cast<size_t>(capacity) * after.record_length, 0);
  // Record 1 has no items, so its fields are copied as bytes and the loop below starts at the
  // assumed values record.
  std::copy_n(data.bytes().begin(), kHeaderBytes, bytes.begin());
  const auto from = item_offsets(before);
  const auto to = item_offsets(after);
  // The loop runs to the capacity and not just over the records in use, so released and never used
  // records keep their numbers and the links between records stay valid.
  for (int record = kAssumedValuesRecord; record <= capacity; ++record) {
    const uint8_t* old = data.bytes().data() + static_cast<size_t>(record - 1) * before.record_length;
    uint8_t* now = bytes.data() + static_cast<size_t>(record - 1) * after.record_length;
    std::copy_n(old, kRecordPrefix, now);
    for (int i = 1; i <= after.item_count; ++i) {
      // From 10 to 4, four bytes are kept and none filled; from 4 to 10, four are kept and six
      // blanks follow. Taking the smaller length keeps the copy inside both the old item and the
      // new one.
      const int kept = std::min(before.item_lengths[i], after.item_lengths[i]);
      std::copy_n(old + from[i], kept, now + to[i]);
      std::fill_n(now + to[i] + kept, after.item_lengths[i] - kept, ' ');
    }
  }
  return bytes;
}

// The items whose length changed.
std::vector<bool> items_changed(const FileDefinition& before, const FileDefinition& after) {
  // Indexed by item number; entry 0 stays false, so a search for true finds real items only.
  std::vector<bool> changed(kMaxItems + 1, false);
  for (int i = 1; i <= before.item_count(); ++i) changed[i] = before.item_lengths[i] != after.item_lengths[i];
  return changed;
}

// The placed items of the list's print formats that the new lengths take past the label or into the
// next item on their line.
std::vector<FormatMisfit> format_misfits(FileSystem& fs, std::string_view base, const FileDefinition& before,
                                         const FileDefinition& after) {
  std::vector<FormatMisfit> misfits;
  const std::vector<bool> changed = items_changed(before, after);
  LibraryFile library = open_library_file(fs, base);
  for (const FormatListEntry& entry : ListFormats(library)) {
    FormatDamage damage;
    const PrintFormat format = LoadFormat(library, entry.slot, &damage);
    if (damage.unloadable) continue;  // the check before refused such a list
    std::string name = format.name;
    // For a name of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    for (int line = 1; line <= format.label_lines; ++line) {
      const LineList& pairs = format.line_items[line];
      for (size_t p = 0; p < pairs.size(); ++p) {
        const LinePair& pair = pairs[p];
        // The range test comes before the look into `changed`. Items whose length stays the same
        // are passed over, so a misfit that was there already through such an item is not
        // reported.
        if (pair.item < 1 || pair.item > after.item_count() || !changed[pair.item]) continue;
        // The last column is inclusive: column 30 with length 10 ends at 39. That is past a label
        // 38 wide, and it runs into a next item at column 39 but not into one at 40.
        const int ends_at = pair.column + after.item_lengths[pair.item] - 1;
        // 0 stands for no next item; the last pair on a line can only fail by the label's width.
        const int next = p + 1 < pairs.size() ? pairs[p + 1].column : 0;
        const bool past_label = ends_at > format.label_width;
        const bool into_next = next > 0 && ends_at >= next;
        if (!past_label && !into_next) continue;
        misfits.push_back({name, pair.item, line, pair.column, ends_at, format.label_width,
                           into_next ? pairs[p + 1].item : 0});
      }
    }
  }
  return misfits;
}

// "d:NAME" gives 'D'; a base without a drive is taken to be on C.
char drive_letter_of(std::string_view base) {
  return base.size() >= 2 && base[1] == ':' ? static_cast<char>(std::toupper(base[0])) : 'C';
}

// A file that does not exist counts as 0 bytes, so the room reckoning treats it as pure growth.
uint64_t file_size(FileSystem& fs, const std::string& name) {
  return fs.exists(name) ? fs.open_bytes(name, OpenMode::kRead)->size() : 0;
}

// The planned size of an index file as its header gives it, in 128-byte blocks; 0 when it gives none.
int planned_blocks(FileSystem& fs, const std::string& name) {
  if (!fs.exists(name)) return 0;
  uint8_t page[kPageSize];
  IndexHeader header;
  if (fs.open_bytes(name, OpenMode::kRead)->read_at(0, std::span(page, kPageSize)) != kPageSize ||
      decode_header(page, &header) != 0)
    return 0;
  // The cap is applied before the cast, so a large header value cannot turn negative as an int.
  return static_cast<int>(std::min<uint64_t>(header.planned_blocks, INT16_MAX));
}

// Writes the data file's new bytes over the old ones in pieces, then cuts off what lies past them.
void write_data_file(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<ByteFile> file = fs.open_bytes(name, OpenMode::kUpdate);
  const uint64_t old_size = file->size();
  // 150000 bytes go out as pieces of 65536, 65536 and 18928. The old size is read before the loop,
  // since writing may lengthen the file.
  for (size_t at = 0; at < bytes.size(); at += kWritePiece) {
    const size_t piece = std::min(kWritePiece, bytes.size() - at);
    file->write_at(at, std::span(bytes.data() + at, piece));
  }
  if (old_size > bytes.size()) file->truncate(bytes.size());
}

}  // namespace

uint64_t resize_room(std::span<const ResizedFile> files) {
  std::vector<OverwrittenFile> journaled;
  uint64_t growth = 0;
  for (const ResizedFile& file : files) {
    journaled.push_back({file.name, blocks_overwritten(0, file.overwritten_to, file.old_size)});
    // A file that shrinks adds nothing and is not set off against one that grows: 1000 to 1500
    // bytes adds 500, 1500 to 1000 adds 0.
    if (file.new_size > file.old_size) growth += file.new_size - file.old_size;
  }
  return journal_room(journaled) + growth;
}

uint64_t index_bound(int entries, int key_length, int planned_blocks) {
  // The lower limit of 1 keeps the division below from dividing by zero when a leaf holds a single
  // key.
  const int64_t half_leaf = std::max(1, leaf_capacity(key_length) / 2);
  // Rounds up: with 10 entries to a half leaf, 95 entries take (95 + 9) / 10 = 10 leaves, which
  // makes 1 + 20 + kGrowthPages pages. An empty index still counts one leaf.
  const int64_t leaves = std::max<int64_t>(1, (entries + half_leaf - 1) / half_leaf);
  const uint64_t pages = 1 + 2 * static_cast<uint64_t>(leaves) + kGrowthPages;
  return std::max(pages * kPageSize, static_cast<uint64_t>(planned_blocks) * kIndexBlockSize);
}

ListResize resize_list(FileSystem& fs, KeyedAccess& keyed_access, DiskServices& disks, std::string_view base,
                       std::span<const ItemLength> lengths, bool truncate) {
  ListResize result;
  const std::string library_name = list_file_name(base, kLibraryFileKind);
  const std::string data_name = list_file_name(base, kDataFileKind);
  // Names what is being worked on, for the failure text in the catch block. It has to be set
  // before each step that can raise, or the failure is laid to the wrong file.
  std::string reading = library_name;
  try {
    result.check = check_list(fs, base);
    if (result.check.outcome == CheckOutcome::kUnreadable) {
      result.outcome = ResizeOutcome::kFailed;
      result.failure = result.check.unreadable;
      return result;
    }
    if (result.check.outcome != CheckOutcome::kClean) {
      result.outcome = ResizeOutcome::kRefused;
      result.refusal = "the list does not check clean (rdtool check tells its faults)";
      return result;
    }
    result.before = open_library_file(fs, base).ReadFileDefinition();
    const std::string wrong = check_lengths(result.before, lengths, result.after);
    if (!wrong.empty()) {
      result.outcome = ResizeOutcome::kRefused;
      result.refusal = wrong;
      return result;
    }
    const RecordLayout before = RecordLayout::of(result.before);
    const RecordLayout after = RecordLayout::of(result.after);
    reading = data_name;
    FaultReport unused;
    const std::optional<DataImage> data = read_data_image(fs, data_name, before, unused);
    // The check has just read this file without a fault, so an image that cannot be had now is
    // treated as a change made in between.
    if (!data) throw RaisedError(error_number::kDamagedFile, "changed while it was resized");

    // Cuts and misfits are both gathered before the refusal below, so a caller refused for cut
    // values also learns which placed items would no longer fit.
    result.cuts = values_cut(*data, before, after);
    reading = library_name;
    result.misfits = format_misfits(fs, base, result.before, result.after);
    if (!result.cuts.empty() && !truncate) {
      result.outcome = ResizeOutcome::kRefused;
      result.refusal = "values would be cut";
      return result;
    }
    const std::vector<bool> changed = items_changed(result.before, result.after);
    // With no length different there is nothing to write: the outcome stays kResized, `changed`
    // stays false and `check` is the one made at the start.
    if (std::find(changed.begin(), changed.end(), true) == changed.end()) return result;

    // The room: the journal of the whole change and what the files grow by.
    const uint64_t data_size = file_size(fs, data_name);
    // The library keeps its size and has only its first kMappedRecordBytes counted as overwritten,
    // while the data file is counted as overwritten to its old end.
    std::vector<ResizedFile> files = {
        {library_name, file_size(fs, library_name), file_size(fs, library_name), kMappedRecordBytes},
        {data_name, data_size, static_cast<uint64_t>(data->capacity()) * after.record_length, data_size},
    };
    std::vector<ListIndex> rebuilt;
    // The indexes are taken from the new definition, so their key lengths are the new ones, as
    // index_bound and write_index_anew need. The planned size still comes from the header of the
    // existing file.
    for (const ListIndex& index : list_indexes(result.after, base)) {
      if (!changed[index.item]) continue;
      rebuilt.push_back(index);
      const uint64_t size = file_size(fs, index.file);
      files.push_back({index.file, size,
                       index_bound(static_cast<int>(data->records_in_use().size()), index.key_length,
                                   planned_blocks(fs, index.file)),
                       size});
    }
    result.room_needed = resize_room(files);
    int16_t status = 0, free_units = 0, unit_size = 0;
    const char drive = drive_letter_of(base);
    reading = "drive " + std::string(1, drive);
    // The drive goes in as a number from 0 for A, so 'C' is passed as 2.
    disks.GetDiskFreeSpace(status, free_units, unit_size, static_cast<int16_t>(drive - 'A'));
    if (status != 0 || unit_size <= 0 || free_units < 0) {
      throw RaisedError(error_number::kFreeSpaceQueryFailed, "free space of drive " + std::string(1, drive));
    }
    // Both factors are 16-bit and are widened first; 20000 units of 8192 bytes are 163840000
    // bytes, far beyond 16 bits.
    result.room_free = static_cast<uint64_t>(free_units) * static_cast<uint64_t>(unit_size);
    if (result.room_free < result.room_needed) {
      result.outcome = ResizeOutcome::kRefused;
      result.refusal = "drive " + std::string(1, drive) + " has " + number(result.room_free) +
                       " bytes free, and the resized files with the journal of the change need " +
                       number(result.room_needed);
      return result;
    }

    // The new image is complete in memory before the change is opened. The data file and the index
    // rebuilds both use it, so the indexes match the records written.
    const DataImage resized(after, data_file_anew(*data, before, after));
    // Must stand before the first write, so that the old bytes can be journaled. It lives inside
    // the try block, so an error raised before the commit ends it before the catch block runs.
    ListChange change(fs, base);
    reading = data_name;
    write_data_file(fs, data_name, resized.bytes());
    for (const ListIndex& index : rebuilt) {
      reading = index.file;
      write_index_anew(fs, keyed_access, index, resized);
      result.indexes_rebuilt.push_back(index.number);
    }
    reading = library_name;
    open_library_file(fs, base).WriteFileDefinition(result.after);
    // Comes after the data file, the indexes and the definition, because the three agree only
    // together: the old definition would read the new records at wrong offsets.
    change.commit();
    result.changed = true;
  } catch (const RaisedError& error) {
    result.outcome = ResizeOutcome::kFailed;
    result.failure = reading + ": " + error.what();
    result.changed = false;
    return result;
  }
  // Replaces the first check with one of the files as written, and is reached only after the
  // commit.
  result.check = check_list(fs, base);
  if (result.check.outcome != CheckOutcome::kClean) {
    result.outcome = ResizeOutcome::kFailed;
    result.failure = "the resized list does not check clean";
  }
  return result;
}

}  // namespace rd
