// Fuzz target: the print format record (labels/print_format.h, decode_format_record), and what is done
// with the format it gives: the hand-over block, the placement per item and the label layout.
//
// Input: the 255 mapped bytes of the record (zero-padded); then 14 item lengths (a byte each, modulo
// 40); an options byte (bits 0-2: cut texts, compress lines, compress spaces; bits 3-6: labels to print);
// then per label the text of each item, as a length byte and that many characters.
//
// Checks: every record gives a format within the value ranges that keeps invariants 1 and 4, its pairs
// inside the label and in column order; what was mended is reported exactly when the record is not as the
// encoder writes the format it gave; the format read back from its own record, and from the hand-over
// block either way its columns are counted, is the same format; placing and listing the items again keeps
// every line's pairs; the label layout never moves the print head back, prints no empty text, and prints
// label_lines lines and the skip and extra lines of every row.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "handover/handover_block.h"
#include "labels/label_layout.h"
#include "labels/print_format.h"

namespace rd::fuzz {
namespace {

LibraryRecordBytes as_record(const std::vector<uint8_t>& bytes) {
  LibraryRecordBytes record;
  std::copy_n(bytes.begin(), record.size(), record.begin());
  return record;
}

void check_ranges(const PrintFormat& format) {
  require(format.label_width >= 0 && format.label_width <= kMaxLabelWidth, "label width 0 to 75");
  require(format.label_lines >= 0 && format.label_lines <= kMaxLabelLines, "label lines 0 to 9");
  require(format.skip_lines >= 0 && format.skip_lines <= 9, "skip lines 0 to 9");
  require(format.between_chars >= 0 && format.between_chars <= 9, "characters between 0 to 9");
  require(format.records_across >= 1 && format.records_across <= kMaxAcross, "labels across 1 to 5");
  require(format.extra_lines >= 0 && format.extra_lines <= 9, "extra lines 0 to 9");
  require(format.extra_every >= 0 && format.extra_every <= 99, "extra every 0 to 99");
  for (int r = 1; r <= kMaxAcross; ++r) {
    const int low = r <= format.records_across ? 1 : 0;
    require(format.start_column[r] >= low && format.start_column[r] <= kMaxStartColumn, "start columns");
  }
  std::array<bool, kMaxItems + 1> placed{};
  for (int line = 1; line <= kLineLists; ++line) {
    const LineList& list = format.line_items[line];
    require(line <= format.label_lines || list.empty(), "invariant 4: no item after the last line");
    for (size_t p = 0; p < list.size(); ++p) {
      const LinePair& pair = list[p];
      require(pair.item >= 1 && pair.item <= kMaxItems, "pairs name items 1 to 14");
      require(!placed[pair.item], "invariant 1: an item is placed once");
      placed[pair.item] = true;
      require(pair.column >= 1 && pair.column <= format.label_width, "pairs start inside the label");
      require(p == 0 || list[p - 1].column <= pair.column, "pairs in column order");
    }
  }
}

bool same_record_values(const PrintFormat& a, const PrintFormat& b) {
  return a.start_column == b.start_column && a.label_width == b.label_width &&
         a.label_lines == b.label_lines && a.skip_lines == b.skip_lines &&
         a.between_chars == b.between_chars && a.records_across == b.records_across &&
         a.extra_lines == b.extra_lines && a.extra_every == b.extra_every && a.line_items == b.line_items;
}

// The pairs of a line in (column, item) order, for comparing lines whose pairs share a column.
LineList sorted(LineList list) {
  std::sort(list.begin(), list.end(), [](const LinePair& a, const LinePair& b) {
    return a.column != b.column ? a.column < b.column : a.item < b.item;
  });
  return list;
}

// Records what the layout prints, and checks rule 6 as it goes.
class CheckedOutput : public LabelOutput {
 public:
  void print_at(int column, std::string_view text) override {
    require(!text.empty(), "no empty text is printed");
    require(column >= 1 && column > line_end_, "the print head never moves back");
    line_end_ = column + static_cast<int>(text.size()) - 1;
  }
  void end_line() override {
    line_end_ = 0;
    ++lines;
  }
  void empty_lines(int count) override {
    require(count > 0 && line_end_ == 0, "empty lines come after a line has ended");
    lines += count;
  }
  int lines = 0;

 private:
  int line_end_ = 0;
};

void check_layout(const PrintFormat& format, ByteReader& input) {
  std::array<int16_t, kMaxItems + 1> item_lengths{};
  for (int i = 1; i <= kMaxItems; ++i) item_lengths[i] = input.byte() % 40;
  const uint8_t options_byte = input.byte();
  const LabelOptions options{(options_byte & 1) != 0, (options_byte & 2) != 0, (options_byte & 4) != 0};
  const int label_count = (options_byte >> 3) & 15;
  std::vector<LabelValues> labels(label_count);
  for (LabelValues& values : labels) {
    for (int i = 1; i <= kMaxItems && !input.empty(); ++i) {
      const std::vector<uint8_t> text = input.bytes(input.byte() % 48);
      values[i].assign(text.begin(), text.end());
    }
  }
  LabelList source(labels);
  CheckedOutput output;
  LabelLayout layout(format, item_lengths, options);
  const int rows = layout.print_rows(source, output);
  const int across = format.records_across;
  require(rows == (label_count + across - 1) / across, "every label is printed, in rows of labels across");
  const int full_rows = label_count % across == 0 ? rows : rows - 1;
  const int extras = format.extra_every > 0 ? full_rows / format.extra_every * format.extra_lines : 0;
  require(output.lines == rows * (format.label_lines + format.skip_lines) + extras,
          "each row takes its label lines, skip lines and extra lines");
}

void check_format(ByteReader& input) {
  const LibraryRecordBytes record = as_record(input.padded(kMappedRecordBytes));
  FormatDamage damage;
  const PrintFormat format = decode_format_record(record, &damage);
  require(format == decode_format_record(record), "the damage report changes nothing");
  require(!damage.unloadable || !damage.empty(), "a record that cannot be loaded says why");
  check_ranges(format);

  const LibraryRecordBytes encoded = encode_format_record(format);
  FormatDamage again;
  const PrintFormat reread = decode_format_record(encoded, &again);
  require(again.empty(), "a format's own record is sound");
  require(same_record_values(reread, format), "the format's own record gives the format");
  // Findings exactly when the record is not what the encoder writes for the format: the bytes up to
  // the end of the tenth list (what lies after it is no field).
  size_t end = 12;
  for (int line = 1; line <= kLineLists && end < record.size(); ++line) end += 1 + record[end];
  const bool as_encoded =
      end <= record.size() && std::equal(record.begin(), record.begin() + end, encoded.begin());
  require(damage.empty() == as_encoded, "findings exactly for a record the encoder would not write");

  for (const ColumnsCounted counted : {ColumnsCounted::kFromOne, ColumnsCounted::kFromZero}) {
    HandoverBlock block;
    put_format(format, block, counted);
    FormatDamage from_block;
    require(
        same_record_values(format_from_handover(block, counted, &from_block), format) && from_block.empty(),
        "the hand-over block carries the format unchanged");
  }

  PrintFormat placed = format;
  LinesToPositions(placed);
  PositionsToLines(placed);
  for (int line = 1; line <= kLineLists; ++line) {
    require(sorted(placed.line_items[line]) == sorted(format.line_items[line]),
            "placing and listing the items again keeps every line's pairs");
  }
  check_layout(format, input);
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::ByteReader input(std::span(data, size));
  rd::fuzz::check_format(input);
  return 0;
}
