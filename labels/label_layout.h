#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handover/list_limits.h"
#include "host/printer.h"
#include "labels/print_format.h"

namespace rd {

// The label layout: how every printer of labels (the test print of Define Print Formats and the report
// run) lays records out by a print format. The rules are written down once, in label_layout.cc, and
// carried out by LabelLayout alone; the report run adds its own options through LabelOptions (the two
// compressions), its record source (copies, comma reversal, interruption) and its output (device, pauses).

/// The item values of one label: entry i (1 to 14) is the text printed for item i (entry 0 unused). An
/// entry may be shorter than its item or empty (an item the list does not have prints nothing).
using LabelValues = std::array<std::string, kMaxItems + 1>;

/// Gives the labels to print, one at a time, in print order.
class LabelSource {
 public:
  virtual ~LabelSource() = default;
  /// The item values of the next label; none once the labels have run out, and then the rest of the
  /// row is printed as empty labels and no further row follows.
  virtual std::optional<LabelValues> next_label() = 0;
  /// Asked after each printed row: whether another row may follow. A source that the user can
  /// interrupt answers false once interrupted; the row in hand has then been printed whole.
  virtual bool more() const { return true; }
};

/// The labels of a list given beforehand, in order (the test print's row of placeholders).
class LabelList : public LabelSource {
 public:
  explicit LabelList(std::vector<LabelValues> labels) : labels_(std::move(labels)) {}
  std::optional<LabelValues> next_label() override;

 private:
  std::vector<LabelValues> labels_;
  size_t next_ = 0;
};

/// Where the layout prints. The layout keeps track of the current line itself, so a device is only ever
/// asked to print at a column right of what the line already holds.
class LabelOutput {
 public:
  virtual ~LabelOutput() = default;
  /// Prints `text` (not empty) from print column `column` (from 1) of the current line; `column` is
  /// always past the last character already printed on the line.
  virtual void print_at(int column, std::string_view text) = 0;
  /// Ends the current line (an empty one when nothing was printed on it).
  virtual void end_line() = 0;
  /// Prints `count` empty lines.
  virtual void empty_lines(int count) = 0;

  // Hooks for devices that print rows differently; the printer takes the defaults.
  /// The label lines of a row have all been printed (its skip and extra lines follow).
  virtual void row_printed() {}
  /// Whether the `count` skip lines after a row are printed (a screen leaves them out near its end).
  virtual bool wants_skip_lines(int /*count*/) { return true; }
  /// Whether rows are counted for the extra lines and the extra lines printed (a screen has none).
  virtual bool wants_extra_lines() { return true; }
  /// After a row and its spacing, when another row may follow: the place of a pause. False ends the output.
  virtual bool after_row() { return true; }
};

/// The printer as a label output: moves the print head with blanks and writes the text. The print job
/// is the caller's (begin and end around the printing).
class PrinterLabelOutput : public LabelOutput {
 public:
  explicit PrinterLabelOutput(Printer& printer) : printer_(printer) {}
  void print_at(int column, std::string_view text) override;
  void end_line() override;
  void empty_lines(int count) override;

 private:
  Printer& printer_;
};

/// The report run's options that act within the layout; all off for the test print.
struct LabelOptions {
  /// A text is cut before its first run of twelve blanks (so trailing blanks go). Either way a text is
  /// first cut to its item's length, and an empty text prints nothing.
  bool cut_texts = false;
  /// Leave out label lines whose items all print nothing: the label's later lines move up, and the label
  /// still takes `label_lines` output lines (`compress_lines`).
  bool compress_lines = false;
  /// Later items of a line move left by the width earlier items of the line left empty
  /// (`compress_spaces`; meaningful with `cut_texts`).
  bool compress_spaces = false;
};

/// Prints rows of labels by a print format. The format's values and line lists are taken as they stand
/// when the layout is made (the test print passes a format carrying its accepted layout); item widths
/// come from `item_lengths` 1 to 14 as the hand-over block holds them.
class LabelLayout {
 public:
  LabelLayout(const PrintFormat& format, std::span<const int16_t> item_lengths, LabelOptions options = {});

  /// Prints rows of labels from `source` until it runs out, it answers no more, or the output's
  /// after_row ends the output. A row for which the source has no first label is not printed at all.
  /// Gives the number of rows printed.
  int print_rows(LabelSource& source, LabelOutput& output);

  /// The row counter for the extra lines: 0 when printing starts; after each row it counts modulo
  /// `extra_every`. The test print carries it from one test print of a format to the next.
  int row_counter() const { return row_counter_; }
  void set_row_counter(int counter) { row_counter_ = counter; }

 private:
  void print_label_lines(const std::vector<LabelValues>& row, LabelOutput& output);
  /// Prints the items of line list `k` of one label; false when compression found them all blank.
  bool print_line_of_label(int k, int start_column, const LabelValues& values, LabelOutput& output);
  void print_item(int column, std::string_view text, LabelOutput& output);

  PrintFormat format_;
  std::array<int16_t, kMaxItems + 1> item_lengths_{};
  LabelOptions options_;
  int row_counter_ = 0;
  int line_end_ = 0;  // the last print column the current output line holds, 0 when it holds nothing
};

}  // namespace rd
