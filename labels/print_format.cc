// A print format record: one library record (records 3 to 16, the format in directory entry k being
// record k + 2). Only the first 255 bytes of the record are mapped; every value is one unsigned byte.
// Offsets count from 0.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       5     start_column 1 to 5: print column (from 1) at which label r of a row starts, 1 to 255;
//                 only the first records_across count
//   5       1     label_width, 0 to 75 characters
//   6       1     label_lines, 0 to 9
//   7       1     skip_lines: empty lines after each row of labels, 0 to 9
//   8       1     between_chars: characters between labels of a row, 0 to 9 (feeds the default columns)
//   9       1     records_across, 1 to 5
//   10      1     extra_lines: further empty lines after every extra_every-th row, 0 to 9
//   11      1     extra_every, 0 to 99; 0 = never
//   12      ...   line lists of label lines 1 to 10, back to back. Each list is a length byte n and n bytes
//                 of n/2 pairs (column byte: label column from 1 of the item's first character; item
//                 byte: 1 to 14), in ascending column order. Lists after label_lines are empty, so the
//                 tenth always is; with 14 items at most, the lists end by offset 50.
//   ...     ...   no meaning; written as zero bytes here
//
// A damaged record is read without reading past offset 254, and mended into a format that keeps the
// value ranges above and the placement rules that need no item lengths:
//   - a value out of range is held to its range (records_across 0 counts as 1, a starting column 0 of a
//     label in use as 1);
//   - a list that runs past the record gives the whole pairs inside it, and the lists after it are empty;
//     a list of odd length drops its last byte;
//   - a pair is left out when its item is not 1 to 14, its column is not 1 to label_width, its line lies
//     after label_lines, or its item was placed on an earlier pair;
//   - the pairs left of a list are put in ascending column order.
// Each mend is a finding in FormatDamage; the record stays as it is on disk until the format is stored.
// Only the pairs after label_lines are mended and loaded (every load empties those lists); any other
// finding marks the record as one that cannot be loaded (FormatDamage::unloadable).

#include "labels/print_format.h"

#include <algorithm>

#include "storage/storage_errors.h"

namespace rd {
namespace {

constexpr int kValueBytes = 12;
constexpr int kEntryBytes = kDirectoryNameWidth + 1;

// The twelve values as read, before they are held to their ranges, and the ten lists as byte strings.
struct RawFormat {
  std::array<int, kValueBytes + 1> values{};      // 1 to 12, in record order
  std::array<std::string, kLineLists + 1> lists;  // 1 to 10: the pair bytes
  std::array<std::string, kLineLists + 1> notes;  // what reading a list found, told before its pairs
};

struct ValueRange {
  const char* name;
  int low;
  int high;
};

// Values 6 to 12; the starting columns (1 to 5) depend on records_across.
// clang-format off
constexpr ValueRange kValueRanges[] = {
    {"label width", 0, kMaxLabelWidth},
    {"label lines", 0, kMaxLabelLines},
    {"lines between records", 0, 9},
    {"characters between labels", 0, 9},
    {"labels across", 1, kMaxAcross},
    {"extra lines", 0, 9},
    {"extra lines every", 0, 99},
};
// clang-format on

// A fault that makes the record one that cannot be loaded.
void unloadable(FormatDamage* damage, std::string finding) {
  if (!damage) return;
  damage->findings.push_back(std::move(finding));
  damage->unloadable = true;
}

int16_t held(int value, int low, int high, const std::string& what, FormatDamage* damage) {
  const int kept = std::clamp(value, low, high);
  if (kept != value)
    unloadable(damage, what + " " + std::to_string(value) + " taken as " + std::to_string(kept));
  return static_cast<int16_t>(kept);
}

std::string line_prefix(int line) { return "line " + std::to_string(line) + ": "; }

PrintFormat mend(const RawFormat& raw, FormatDamage* damage) {
  PrintFormat format;
  int16_t* const values[] = {&format.label_width,   &format.label_lines,    &format.skip_lines,
                             &format.between_chars, &format.records_across, &format.extra_lines,
                             &format.extra_every};
  for (int v = 0; v < 7; ++v) {
    const ValueRange& range = kValueRanges[v];
    *values[v] = held(raw.values[6 + v], range.low, range.high, range.name, damage);
  }
  for (int r = 1; r <= kMaxAcross; ++r) {
    // A label in use needs a column; the columns of labels after records_across are kept as stored.
    const int low = r <= format.records_across ? 1 : 0;
    format.start_column[r] =
        held(raw.values[r], low, kMaxStartColumn, "starting column of label " + std::to_string(r), damage);
  }

  // Pairs left out are counted per line and reason, so that a record full of rubbish gives a few
  // findings, not hundreds.
  enum Reason { kNoSuchItem, kPastLastLine, kOutsideLabel, kPlacedBefore, kReasons };
  static constexpr const char* kReasonTexts[kReasons] = {"no such item", "past the last label line",
                                                         "outside the label", "placed before"};
  std::array<bool, kMaxItems + 1> placed{};
  for (int line = 1; line <= kLineLists; ++line) {
    const std::string& bytes = raw.lists[line];
    if (!raw.notes[line].empty()) unloadable(damage, line_prefix(line) + raw.notes[line]);
    if (bytes.size() % 2 != 0) {
      unloadable(damage, line_prefix(line) + "odd list length " + std::to_string(bytes.size()) +
                             ", its last byte left out");
    }
    std::array<int, kReasons> left_out{};
    LineList& list = format.line_items[line];
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
      const LinePair pair{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1])};
      if (pair.item < 1 || pair.item > kMaxItems) {
        ++left_out[kNoSuchItem];
      } else if (line > format.label_lines) {
        ++left_out[kPastLastLine];
      } else if (pair.column < 1 || pair.column > format.label_width) {
        ++left_out[kOutsideLabel];
      } else if (placed[pair.item]) {
        ++left_out[kPlacedBefore];
      } else {
        placed[pair.item] = true;
        list.push_back(pair);
      }
    }
    for (int reason = 0; reason < kReasons && damage; ++reason) {
      if (left_out[reason] == 0) continue;
      std::string finding =
          line_prefix(line) + std::to_string(left_out[reason]) + " pair(s) left out: " + kReasonTexts[reason];
      // The lists after label_lines are emptied by every load: that mend prints the same labels.
      if (reason == kPastLastLine) {
        damage->findings.push_back(std::move(finding));
      } else {
        unloadable(damage, std::move(finding));
      }
    }
    const auto by_column = [](const LinePair& a, const LinePair& b) { return a.column < b.column; };
    if (!std::is_sorted(list.begin(), list.end(), by_column)) {
      std::stable_sort(list.begin(), list.end(), by_column);
      unloadable(damage, line_prefix(line) + "items put in column order");
    }
  }
  return format;
}

uint8_t as_byte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

void check_slot(int slot) {
  if (slot < 1 || slot > kMaxFormats) {
    throw RaisedError(error_number::kLibraryRecordOutside,
                      "print format slot " + std::to_string(slot) + " is not 1 to 14");
  }
}

int lists_in_use(const PrintFormat& format) { return std::clamp<int>(format.label_lines, 0, kMaxLabelLines); }

}  // namespace

// --- The format record ------------------------------------------------------------------------------

LibraryRecordBytes encode_format_record(const PrintFormat& format) {
  LibraryRecordBytes bytes{};
  for (int r = 1; r <= kMaxAcross; ++r) bytes[r - 1] = as_byte(format.start_column[r]);
  const int16_t values[] = {format.label_width,   format.label_lines,    format.skip_lines,
                            format.between_chars, format.records_across, format.extra_lines,
                            format.extra_every};
  for (int v = 0; v < 7; ++v) bytes[kMaxAcross + v] = as_byte(values[v]);

  size_t at = kValueBytes;
  for (int line = 1; line <= kLineLists && at < bytes.size(); ++line) {
    const LineList empty;
    const LineList& list = line <= lists_in_use(format) ? format.line_items[line] : empty;
    const size_t room = (bytes.size() - at - 1) / 2;
    const size_t pairs = std::min(list.size(), room);
    bytes[at++] = static_cast<uint8_t>(2 * pairs);
    for (size_t p = 0; p < pairs; ++p) {
      bytes[at++] = as_byte(list[p].column);
      bytes[at++] = as_byte(list[p].item);
    }
  }
  return bytes;
}

PrintFormat decode_format_record(std::span<const uint8_t, kMappedRecordBytes> bytes, FormatDamage* damage) {
  RawFormat raw;
  for (int v = 1; v <= kValueBytes; ++v) raw.values[v] = bytes[v - 1];
  size_t at = kValueBytes;
  for (int line = 1; line <= kLineLists; ++line) {
    if (at >= bytes.size()) break;  // an earlier list reached the end of the record
    const size_t length = bytes[at++];
    const size_t inside = std::min(length, bytes.size() - at);
    if (inside < length) {
      raw.notes[line] = "list of " + std::to_string(length) + " bytes runs past the record, " +
                        std::to_string(inside / 2) + " pair(s) read";
      raw.lists[line].assign(bytes.begin() + at, bytes.begin() + at + (inside - inside % 2));
      break;
    }
    raw.lists[line].assign(bytes.begin() + at, bytes.begin() + at + length);
    at += length;
  }
  return mend(raw, damage);
}

// --- Operations on the library file -----------------------------------------------------------------

std::optional<int> FindFormat(LibraryFile& library, std::string_view name) {
  const auto record = library.FindDirectoryEntry(name, DirectoryHalf::kFormats);
  if (!record) return std::nullopt;
  return *record - 2;
}

PrintFormat LoadFormat(LibraryFile& library, int slot, FormatDamage* damage) {
  check_slot(slot);
  const LibraryRecordBytes directory = library.read_directory();
  PrintFormat format = decode_format_record(library.read_library_record(slot + 2), damage);
  const auto entry = directory.begin() + kEntryBytes * (slot - 1);
  format.name.assign(entry, entry + kDirectoryNameWidth);
  format.slot = slot;
  return format;
}

bool StoreFormat(LibraryFile& library, PrintFormat& format) {
  if (format.slot) {
    check_slot(*format.slot);
  } else {
    const auto record = library.AddDirectoryEntry(format.name, DirectoryHalf::kFormats);
    if (!record) return false;
    format.slot = *record - 2;
  }
  library.write_library_record(*format.slot + 2, encode_format_record(format));
  return true;
}

void DeleteFormat(LibraryFile& library, PrintFormat& format) {
  if (!format.slot) return;
  check_slot(*format.slot);
  library.FreeDirectoryEntry(*format.slot + 2);
  format.slot.reset();
}

std::vector<FormatListEntry> ListFormats(LibraryFile& library) {
  const LibraryRecordBytes directory = library.read_directory();
  std::vector<FormatListEntry> names;
  for (int slot = 1; slot <= kMaxFormats; ++slot) {
    const auto entry = directory.begin() + kEntryBytes * (slot - 1);
    const auto end = entry + kDirectoryNameWidth;
    if (std::all_of(entry, end, [](uint8_t b) { return b == 0; })) continue;
    names.push_back({slot, std::string(entry, end)});
  }
  return names;
}

// --- Operations on a format in memory ---------------------------------------------------------------

void DefaultStartColumns(PrintFormat& format) {
  format.start_column[1] = 1;
  const int across = std::min<int>(format.records_across, kMaxAcross);
  for (int r = 2; r <= across; ++r) {
    format.start_column[r] = static_cast<int16_t>(
        std::min(format.start_column[r - 1] + format.label_width + format.between_chars, kMaxStartColumn));
  }
}

void LinesToPositions(PrintFormat& format) {
  format.item_line.fill(0);
  format.item_column.fill(0);
  for (int line = 1; line <= lists_in_use(format); ++line) {
    for (const LinePair& pair : format.line_items[line]) {
      if (pair.item < 1 || pair.item > kMaxItems) continue;
      format.item_line[pair.item] = static_cast<int16_t>(line);
      format.item_column[pair.item] = pair.column;
    }
  }
}

void PositionsToLines(PrintFormat& format) {
  // All ten lists are rebuilt, so that an item left on a line after label_lines stays in the format
  // (and shows in RequiredSize) instead of vanishing.
  for (LineList& list : format.line_items) list.clear();
  for (int item = 1; item <= kMaxItems; ++item) {
    const int line = format.item_line[item];
    if (line < 1 || line > kLineLists || format.item_column[item] < 1) continue;
    LineList& list = format.line_items[line];
    const int16_t column = format.item_column[item];
    const auto before = std::find_if(list.begin(), list.end(),
                                     [column](const LinePair& pair) { return pair.column >= column; });
    list.insert(before, LinePair{column, static_cast<int16_t>(item)});
  }
}

RequiredLabelSize RequiredSize(const PrintFormat& format, std::span<const int16_t> item_lengths) {
  RequiredLabelSize size;
  for (int line = kMaxLabelLines; line >= 1; --line) {
    if (!format.line_items[line].empty()) {
      size.lines = line;
      break;
    }
  }
  for (int line = 1; line <= size.lines; ++line) {
    const LineList& list = format.line_items[line];
    if (list.empty()) continue;
    const LinePair& last = list.back();
    const int length =
        last.item >= 0 && static_cast<size_t>(last.item) < item_lengths.size() ? item_lengths[last.item] : 0;
    size.width = std::max(size.width, last.column + length - 1);
  }
  return size;
}

// --- The hand-over block ----------------------------------------------------------------------------

void put_format(const PrintFormat& format, HandoverBlock& block, ColumnsCounted counted) {
  const int shift = counted == ColumnsCounted::kFromZero ? 1 : 0;
  for (int r = 1; r <= kMaxAcross; ++r)
    block.format_numbers[r] = static_cast<int16_t>(format.start_column[r] - shift);
  block.format_numbers[6] = format.label_width;
  block.format_numbers[7] = format.label_lines;
  block.format_numbers[8] = format.skip_lines;
  block.format_numbers[9] = format.between_chars;
  block.format_numbers[10] = format.records_across;
  block.format_numbers[11] = format.extra_lines;
  block.format_numbers[12] = format.extra_every;
  for (int line = 1; line <= kLineLists; ++line) {
    std::string& bytes = block.format_lines[line];
    bytes.clear();
    if (line > lists_in_use(format)) continue;
    for (const LinePair& pair : format.line_items[line]) {
      bytes.push_back(static_cast<char>(as_byte(pair.column)));
      bytes.push_back(static_cast<char>(as_byte(pair.item)));
    }
  }
}

PrintFormat format_from_handover(const HandoverBlock& block, ColumnsCounted counted, FormatDamage* damage) {
  const int shift = counted == ColumnsCounted::kFromZero ? 1 : 0;
  RawFormat raw;
  for (int v = 1; v <= kValueBytes; ++v)
    raw.values[v] = block.format_numbers[v] + (v <= kMaxAcross ? shift : 0);
  for (int line = 1; line <= kLineLists; ++line) raw.lists[line] = block.format_lines[line];
  return mend(raw, damage);
}

}  // namespace rd
