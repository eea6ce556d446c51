// rdstart: the one executable of Roster Desk. It builds the resident modules over this machine (the
// directory it is started in is drive C), then runs the programs from RDSTART on.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "frame/program_runner.h"
#include "host/change_journal.h"
#include "host/disk_services.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/printer.h"
#include "index/btree_keyed_access.h"
#include "rdstart/fatal_error_line.h"
#include "rdstart/installed_files.h"
#include "rdstart/program_catalog.h"
#include "rdstart/usage_text.h"
#include "screen/curses_terminal.h"
#include "screen/screen_driver.h"
#include "screen/terminal_signals.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(rd::usage_text(rd::InstalledFiles::of_running_program()).c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("rdstart (Roster Desk) 2.00");
      return 0;
    }
    std::fprintf(stderr, "rdstart: unknown option '%s'\nTry 'rdstart --help' for more information.\n",
                 argv[i]);
    return 2;
  }

  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "rdstart: cannot read the current directory: %s\n", error.message().c_str());
    return 1;
  }
  rd::DriveMap drives = rd::DriveMap::from_environment(here);
  rd::HostFileSystem host_files(drives);
  rd::JournaledFileSystem files(host_files);
  rd::HostDiskServices disk(drives);
  rd::BTreeKeyedAccess keyed_access(files);
  rd::CursesTerminal terminal;
  rd::install_terminal_restoring_signal_handlers(terminal);
  rd::ScreenDriver screen(terminal);
  std::unique_ptr<rd::Printer> printer = rd::printer_from_environment();
  rd::Resident resident{screen, keyed_access, disk, files, terminal, printer.get()};
  // The help file installed with the program, read when the current drive has none.
  resident.installed_help = rd::InstalledFiles::of_running_program().help_file();
  rd::HandoverBlock block;

  rd::RunResult result;
  try {
    result = rd::run_system(rd::make_program, block, resident);
  } catch (const rd::RunEndedByUser&) {
    terminal.shutdown();
    return 0;
  } catch (const rd::TerminalClosed& closed) {
    terminal.shutdown();
    std::fprintf(stderr, "rdstart: %s\n", closed.what());
    return 1;
  }
  terminal.shutdown();
  // The fatal-error screen has no room for the error's detail; it goes to standard error once the
  // terminal is back in the shell's hands, where it stays readable.
  if (result.fatal_error) std::fprintf(stderr, "%s\n", rd::fatal_error_line(*result.fatal_error).c_str());
  return result.end == rd::RunEnd::kEnded ? 0 : 1;
}
