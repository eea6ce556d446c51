#pragma once

#include <optional>
#include <string>

#include "formats/label_description.h"
#include "labels/print_format.h"

namespace rd {

class PrintFormatsProgram;

/// The format description screen: how many labels across, their width and lines, the lines between
/// rows and the characters between labels, and the extra lines every so many rows. The seven fields edit
/// values of the screen's own; only values that pass every check and are accepted leave it, so a format
/// never holds a description that was not checked.
class FormatDescription {
 public:
  explicit FormatDescription(PrintFormatsProgram& program) : program_(program) {}

  /// Shows the description with `values`, checks what is typed against `required` (the smallest label
  /// the placed items need) and asks for acceptance. Gives the accepted values; none after ESC.
  std::optional<LabelDescription> run(LabelDescription values, RequiredLabelSize required);

  /// The message of the first check that `values` fail, in the order the checks are made; none when all
  /// pass. A count across of 0 becomes 1 on the way.
  static std::optional<std::string> check(LabelDescription& values, RequiredLabelSize required);

 private:
  PrintFormatsProgram& program_;
};

}  // namespace rd
