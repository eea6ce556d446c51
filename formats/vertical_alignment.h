#pragma once

#include "formats/list_items.h"
#include "labels/print_format.h"

namespace rd {

class PrintFormatsProgram;

/// Vertical Alignment: the starting print column of each label of a row, shown under a ruler of the
/// label numbers where the item list stands, for the user to set by hand. Only the labels across are
/// asked; label 1 takes two digits, the others three.
class VerticalAlignment {
 public:
  explicit VerticalAlignment(PrintFormatsProgram& program) : program_(program) {}

  /// Asks the starting columns of `format`'s labels across and takes them in label order, each from 1
  /// to 255, until one is outside that range (told, and all asked again with the values as typed) or all
  /// are taken. ESC leaves the columns as they stand. The item list is shown again at the end.
  void run(PrintFormat& format, const ListItems& items);

 private:
  PrintFormatsProgram& program_;
};

}  // namespace rd
