// The label layout rules. Every printer of labels follows them, through LabelLayout alone:
//
//  1. Labels are printed in rows of records_across; the r-th label of a row is label r, starting at print
//     column start_column[r] (from 1).
//  2. For each label line L from 1 to label_lines, and within it for each label r of the row: each pair
//     (column c, item i) of line list L, in list order, prints item i of that label from print column
//     start_column[r] + c - 1, as wide as the item (its value cut to item_lengths[i]; an empty value or
//     an item the list does not have prints nothing). Then the output line ends; a label line without
//     items is an empty line.
//  3. After the label_lines lines of a row, skip_lines empty lines.
//  4. A row counter starts at 0. After each row, when extra_every is not 0, it becomes (counter + 1)
//     modulo extra_every, and when that is 0, extra_lines further empty lines follow: after rows
//     extra_every, 2 x extra_every and so on.
//  5. The source gives the labels. A row for which it has no first label is not printed; a row in which
//     it runs out is completed with empty labels, gets its skip lines, and ends the printing (no extra
//     lines, no pause). A source that answers no more after a row ends the printing the same way.
//  6. The print head never moves back and no text is dropped: an item whose print column lies at or left
//     of the last character the line already holds (only hand-set starting columns that make labels
//     overlap can cause it, or pairs out of column order) is printed from the first free column after
//     that character. The earlier text stays whole and the later item follows it, shifted right.
//
// The report run's options act within rule 2 (LabelOptions):
//  - cut_texts: a value is cut before its first run of twelve blanks, so trailing blanks are not printed;
//  - compress_lines: per label a line shift, 0 at the start of each row. Output line L of a label prints
//    list L + shift. When that list is empty, nothing is printed for the label and a shift above 0 goes
//    down by 1; when its items all print nothing, the shift goes up by 1 and the next list is tried for
//    the same output line. Every label keeps label_lines output lines;
//  - compress_spaces: within one line of a label, after each item that printed, later items move left by
//    the item's length minus the length of what it printed.
// Copies per record, comma reversal and interruption are the report source's; devices, the screen's own
// handling of skip and extra lines and the pauses are the output's (LabelOutput hooks).

#include "labels/label_layout.h"

#include <algorithm>

#include "storage/list_names.h"

namespace rd {
namespace {

// The run of blanks before which the report run cuts its texts.
constexpr int kCutRun = 12;

}  // namespace

std::optional<LabelValues> LabelList::next_label() {
  if (next_ >= labels_.size()) return std::nullopt;
  return labels_[next_++];
}

void PrinterLabelOutput::print_at(int column, std::string_view text) {
  printer_.move_to_column(column);
  printer_.write(text);
}

void PrinterLabelOutput::end_line() { printer_.end_line(); }

void PrinterLabelOutput::empty_lines(int count) { printer_.empty_lines(count); }

LabelLayout::LabelLayout(const PrintFormat& format, std::span<const int16_t> item_lengths,
                         LabelOptions options)
    : format_(format), options_(options) {
  for (int item = 1; item <= kMaxItems && static_cast<size_t>(item) < item_lengths.size(); ++item) {
    item_lengths_[item] = std::max<int16_t>(item_lengths[item], 0);
  }
}

int LabelLayout::print_rows(LabelSource& source, LabelOutput& output) {
  const int across = std::clamp<int>(format_.records_across, 1, kMaxAcross);
  int rows = 0;
  for (;;) {
    std::vector<LabelValues> row;
    bool ran_out = false;
    for (int r = 1; r <= across; ++r) {
      std::optional<LabelValues> label;
      if (!ran_out) label = source.next_label();
      if (!label) {
        if (r == 1) return rows;
        ran_out = true;
        label.emplace();
      }
      row.push_back(std::move(*label));
    }
    print_label_lines(row, output);
    output.row_printed();
    ++rows;
    if (format_.skip_lines > 0 && output.wants_skip_lines(format_.skip_lines)) {
      output.empty_lines(format_.skip_lines);
    }
    if (ran_out || !source.more()) return rows;
    if (format_.extra_every > 0 && output.wants_extra_lines()) {
      row_counter_ = (row_counter_ + 1) % format_.extra_every;
      if (row_counter_ == 0 && format_.extra_lines > 0) output.empty_lines(format_.extra_lines);
    }
    if (!output.after_row()) return rows;
  }
}

void LabelLayout::print_label_lines(const std::vector<LabelValues>& row, LabelOutput& output) {
  const int lines = std::clamp<int>(format_.label_lines, 0, kMaxLabelLines);
  std::vector<int> shift(row.size(), 0);
  for (int line = 1; line <= lines; ++line) {
    line_end_ = 0;
    for (size_t r = 0; r < row.size(); ++r) {
      const int start = format_.start_column[r + 1];
      for (;;) {
        const int k = line + shift[r];
        // Lists after label_lines count as empty, whatever a format in memory holds there.
        if (k > lines || format_.line_items[k].empty()) {
          if (shift[r] > 0) --shift[r];
          break;
        }
        if (print_line_of_label(k, start, row[r], output)) break;
        ++shift[r];
      }
    }
    output.end_line();
  }
}

bool LabelLayout::print_line_of_label(int k, int start_column, const LabelValues& values,
                                      LabelOutput& output) {
  int shift_left = 0;
  bool all_blank = options_.compress_lines;
  for (const LinePair& pair : format_.line_items[k]) {
    if (pair.item < 1 || pair.item > kMaxItems) continue;
    const size_t length = item_lengths_[pair.item];
    std::string_view text = values[pair.item];
    text = text.substr(0, std::min(text.size(), length));
    std::string cut;
    if (options_.cut_texts) {
      cut = trim(text, kCutRun);
      text = cut;
    }
    if (text.empty()) continue;
    all_blank = false;
    print_item(start_column + pair.column - 1 - shift_left, text, output);
    if (options_.compress_spaces) shift_left += static_cast<int>(length - text.size());
  }
  return !all_blank;
}

void LabelLayout::print_item(int column, std::string_view text, LabelOutput& output) {
  column = std::max({column, line_end_ + 1, 1});
  output.print_at(column, text);
  line_end_ = column + static_cast<int>(text.size()) - 1;
}

}  // namespace rd
