#pragma once

#include <filesystem>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/list_locks.h"
#include "handover/handover_block.h"
#include "host/clock.h"
#include "host/disk_services.h"
#include "host/file_system.h"
#include "index/keyed_access.h"
#include "screen/screen_driver.h"
#include "screen/terminal.h"

namespace rd {

class Printer;  // host/printer.h

/// The resident modules, which live outside the programs for the whole run and are handed to each
/// program as it is built. Programs reach them only through here, never through globals.
struct Resident {
  ScreenDriver& screen;
  KeyedAccess& keyed_access;
  DiskServices& disk;
  FileSystem& files;
  Terminal& terminal;          // console lines before the screen driver is configured
  Printer* printer = nullptr;  // where printed lines go; none in tests that print nothing
  // The help file installed with the program, which Help reads when the current drive has no RD.HLP;
  // empty when there is none.
  std::filesystem::path installed_help = {};
  // The locks of the current list and of the lists Define File works on, which last as long as the
  // run: a second process is refused those lists.
  ListLocks list_locks{files};
  // The clock that paces the report run's poll of the keyboard; none: the host's.
  Clock* clock = nullptr;
};

/// What a program is built with: the hand-over block, which crosses from program to program, and the
/// resident modules.
struct ProgramContext {
  HandoverBlock& block;
  Resident& resident;
  // Set by the error trap, so that the run can end with a failure exit status and tell what went wrong.
  std::optional<FatalError> fatal_error = std::nullopt;
};

}  // namespace rd
