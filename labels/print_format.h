#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handover/handover_block.h"
#include "handover/list_limits.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"

namespace rd {

/// A list has at most this many print formats: directory entries 1 to 14, library records 3 to 16.
inline constexpr int kMaxFormats = 14;
/// Labels printed side by side, at most.
inline constexpr int kMaxAcross = 5;
/// The widest label, in characters.
inline constexpr int kMaxLabelWidth = 75;
/// The longest label, in lines.
inline constexpr int kMaxLabelLines = 9;
/// Line lists a format record holds: one per label line 1 to 10 (the tenth always empty).
inline constexpr int kLineLists = 10;
/// The highest print column a label may start at.
inline constexpr int kMaxStartColumn = 255;

/// One item placed on a label line: the label column (from 1) of its first character and its item number.
struct LinePair {
  int16_t column = 0;
  int16_t item = 0;
  bool operator==(const LinePair&) const = default;
};

/// The items of one label line, in ascending column order.
using LineList = std::vector<LinePair>;

/// A print format in memory: a named label layout of the current list. The twelve values are those of
/// the format record (print_format.cc) and of `format_numbers` 1 to 12 of the hand-over block, in that
/// order; arrays are numbered from 1 as the format numbers them (entry 0 unused).
///
/// Invariants kept by item positioning and the description checks (and by LoadFormat for any record):
///  1. an item is placed at most once in the whole format;
///  2. items on one line do not overlap (they may touch);
///  3. every placed item ends inside the label (column + length - 1 <= label_width);
///  4. every placed item lies on a line from 1 to label_lines.
/// LoadFormat can only see to those that need no item lengths (1, 4, and columns 1 to label_width).
struct PrintFormat {
  std::string name = std::string(kDirectoryNameWidth, ' ');  // 8 characters, blank-padded, as typed
  std::optional<int> slot;  // 1 to 14: directory entry `slot`, library record slot + 2; none until stored

  std::array<int16_t, kMaxAcross + 1> start_column{};  // 1 to 5: print column of label r of a row, from 1
  int16_t label_width = 0;                             // 0 to 75 characters
  int16_t label_lines = 0;                             // 0 to 9 lines
  int16_t skip_lines = 0;                              // empty lines after each row of labels, 0 to 9
  int16_t between_chars = 0;   // characters between labels of a row, 0 to 9 (feeds the default columns)
  int16_t records_across = 0;  // labels side by side, 1 to 5 once described (0 in a new format)
  int16_t extra_lines = 0;     // further empty lines after every `extra_every`-th row, 0 to 9
  int16_t extra_every = 0;     // 0 to 99; 0 = never

  std::array<LineList, kLineLists + 1> line_items;  // 1 to 10

  // The placement per item while items are positioned: line and column, 0 = not placed.
  std::array<int16_t, kMaxItems + 1> item_line{};
  std::array<int16_t, kMaxItems + 1> item_column{};

  bool operator==(const PrintFormat&) const = default;
};

/// What LoadFormat found wrong in a format record and mended in the format it gives. The record on
/// disk is left as it is: the mended format replaces it only when it is stored. Empty for a sound record.
///
/// Pairs on lines after `label_lines` are the one fault loading mends and loads: the lists of those
/// lines are emptied as every load empties them, and no label is printed otherwise for it. Every other
/// fault (a value out of its range, a list running past the record or of odd length, a pair of no item,
/// outside the label, of an item placed before, pairs out of column order) makes the record one that
/// cannot be loaded: the mended format would lay out other labels than the record describes, so the
/// screens offer to delete it instead and the check of a list tells it.
struct FormatDamage {
  /// One finding per mend, in record order, e.g. "label width 80 taken as 75" or "line 2: 1 pair(s)
  /// left out: no such item".
  std::vector<std::string> findings;
  /// A finding is one of the faults that make the record one that cannot be loaded.
  bool unloadable = false;
  bool empty() const { return findings.empty(); }
};

// --- The format record ------------------------------------------------------------------------------

/// The 255 mapped bytes of the format record for `format`: the twelve values, then the line lists of
/// lines 1 to `label_lines` back to back, then empty lists up to the tenth, then zero bytes. Values are
/// written as bytes, held to 0 to 255; a list that would run past the record is cut at whole pairs.
LibraryRecordBytes encode_format_record(const PrintFormat& format);

/// The format held in the mapped bytes of a format record (name and slot left as they are in a default
/// PrintFormat). Every byte pattern gives a format that keeps invariants 1 and 4 and the value ranges;
/// what had to be mended is added to `damage` when given. Reads nothing past the 255 bytes.
PrintFormat decode_format_record(std::span<const uint8_t, kMappedRecordBytes> bytes,
                                 FormatDamage* damage = nullptr);

// --- Operations on the library file -----------------------------------------------------------------

/// The slot (1 to 14) of the print format `name` (cut or blank-padded to 8 characters, compared byte for
/// byte): its entry in the print-format half of the directory. None when it is not there; a report of
/// the same name is never found.
std::optional<int> FindFormat(LibraryFile& library, std::string_view name);

/// The format in slot `slot` (1 to 14, else error 146): its name from the directory entry, its values
/// and line lists from record slot + 2 (decode_format_record, with what was mended in `damage`).
PrintFormat LoadFormat(LibraryFile& library, int slot, FormatDamage* damage = nullptr);

/// Stores `format`. Without a slot it first takes the first free entry of the print-format half
/// (AddDirectoryEntry), which writes the name and the directory, and the format gets that slot; when
/// the half is full nothing at all is written and the answer is false. Then record slot + 2 is written
/// whole (encode_format_record). True when stored.
bool StoreFormat(LibraryFile& library, PrintFormat& format);

/// Drops `format`: a stored one has its directory entry freed (FreeDirectoryEntry of record slot + 2,
/// the record itself untouched) and loses its slot; for a format without a slot nothing is written.
void DeleteFormat(LibraryFile& library, PrintFormat& format);

/// One stored format name as ListFormats gives it.
struct FormatListEntry {
  int slot = 0;      // 1 to 14
  std::string name;  // the entry's 8 bytes as stored
  bool operator==(const FormatListEntry&) const = default;
};

/// The entries 1 to 14 whose first 8 bytes are not all zero, in entry order; their count is the size.
std::vector<FormatListEntry> ListFormats(LibraryFile& library);

// --- Operations on a format in memory ---------------------------------------------------------------

/// Starting columns for labels 1 to `records_across`: label 1 at column 1, each further label
/// `label_width` + `between_chars` columns right of the one before, at most 255. The columns of labels
/// after `records_across` keep their values.
void DefaultStartColumns(PrintFormat& format);

/// The placement per item from the line lists: every item unplaced, then for each line 1 to
/// `label_lines` and each of its pairs, the item is placed at that line and column.
void LinesToPositions(PrintFormat& format);

/// The line lists rebuilt from the placement: all ten are emptied, then, taking the items in item order,
/// each placed item's pair goes before the first pair of its line whose column is greater than or equal
/// to its own, or at the end. An item left on a line after `label_lines` (the label described shorter)
/// keeps its pair, so RequiredSize still counts it; only lines 1 to `label_lines` are stored or printed.
void PositionsToLines(PrintFormat& format);

/// The smallest label a format's placed items need.
struct RequiredLabelSize {
  int width = 0;  // largest (column of the last pair + its item's length - 1) over lines 1 to `lines`
  int lines = 0;  // the highest line from 9 down whose list is not empty; 0 when none
  bool operator==(const RequiredLabelSize&) const = default;
};

/// RequiredSize of `format`, with the item lengths of the current list (`item_lengths` 1 to 14 as the
/// hand-over block holds them).
RequiredLabelSize RequiredSize(const PrintFormat& format, std::span<const int16_t> item_lengths);

// --- The hand-over block ----------------------------------------------------------------------------

/// How `format_numbers` 1 to 5 count the starting columns: from 1 as stored (RDDP, and RDPR while it
/// edits), or from 0 as RDPR hands them to the report run.
enum class ColumnsCounted { kFromOne, kFromZero };

/// Puts the twelve values into `format_numbers` 1 to 12 and the line lists into `format_lines` 1 to 10.
/// A line list is held as the string of its pair bytes (column byte, item byte, ...) as the record holds
/// them after the length byte, so its length is the list's length byte; the lists after `label_lines`
/// are emptied.
void put_format(const PrintFormat& format, HandoverBlock& block,
                ColumnsCounted counted = ColumnsCounted::kFromOne);

/// The format held in `format_numbers` and `format_lines` (name and slot are not in the block: as in a
/// default PrintFormat), read as a format record is read, with what was mended in `damage`.
PrintFormat format_from_handover(const HandoverBlock& block,
                                 ColumnsCounted counted = ColumnsCounted::kFromOne,
                                 FormatDamage* damage = nullptr);

}  // namespace rd
