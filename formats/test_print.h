#pragma once

#include "formats/label_description.h"
#include "formats/list_items.h"
#include "labels/print_format.h"

namespace rd {

class PrintFormatsProgram;

/// Test Print: one row of labels on the printer, each label filled with the item placeholders, followed
/// by the lines between rows and, every `extra_every` test prints, the extra lines; so repeated test
/// prints walk down the label stock as a report run would. The rows are counted per format: the count
/// starts anew when a format is loaded or a new one started.
class TestPrint {
 public:
  explicit TestPrint(PrintFormatsProgram& program) : program_(program) {}

  /// A format was loaded or a new one started.
  void start_counting() { row_counter_ = 0; }
  /// Prints one row by the layout `accepted` and the starting columns and line lists of `format`, in one
  /// print job. A job that does not print is told on the prompt row and acknowledged with RETURN; it
  /// leaves the row count as it was, as no row reached the stock.
  void run(const PrintFormat& format, const LabelDescription& accepted, const ListItems& items);

  /// Rows printed since the count started, modulo `extra_every`.
  int row_counter() const { return row_counter_; }

 private:
  PrintFormatsProgram& program_;
  int row_counter_ = 0;
};

}  // namespace rd
