#pragma once

#include <cstdint>
#include <optional>

#include "storage/data_file.h"
#include "update/record_screens.h"

namespace rd {

class UpdateProgram;

/// Select File: asks for a list's file name on the menu screen and makes that list current, its
/// definition and data header in the hand-over block. RDUF runs it for the menu command SF, before
/// Update File when no list is current, and before it passes on Produce Report or Define Print Formats
/// when no list is current. It has no state of its own.
class SelectFile {
 public:
  SelectFile(UpdateProgram& program, RecordScreens& screens) : program_(program), screens_(screens) {}

  /// Asks for a list and makes it current; gives the status (above 1: left with ESC, row 22 erased, the
  /// current list as it was). A list whose lock another process holds is refused with "List in use by
  /// another user - Press RETURN" on the prompt row and the prompt comes again, nothing read or changed.
  /// Once a list is chosen its lock is held in place of the previous list's, the previous list is
  /// forgotten and the Update File screens are marked for rebuilding. `data_file` receives the new
  /// list's data file, left open when Update File follows (`pending_choice` 2) and closed otherwise.
  int16_t run(std::optional<DataFile>& data_file);

 private:
  UpdateProgram& program_;
  RecordScreens& screens_;
};

}  // namespace rd
