// rdstart: the one executable of Roster Desk. It builds the resident modules over this machine (the
// directory it is started in is drive C), then runs the programs from RDSTART on.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "frame/program_runner.h"
#include "host/disk_services.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/printer.h"
#include "index/btree_keyed_access.h"
#include "rdstart/fatal_error_line.h"
#include "rdstart/program_catalog.h"
#include "screen/curses_terminal.h"
#include "screen/screen_driver.h"
#include "screen/terminal_signals.h"

namespace {

const char kHelp[] =
    "Usage: rdstart [--help | --version]\n"
    "\n"
    "Roster Desk keeps mailing lists and prints labels from them. Start it in the directory that holds\n"
    "your lists: that directory is drive C, the current drive.\n"
    "\n"
    "Keys: RETURN finishes a field and goes to the next; Up/F1 and Down/F2 move between fields;\n"
    "Left, Right and Home move in a field; Del and Backspace delete; ESC goes one level back.\n"
    "Typing before any other key replaces a field's whole value. EN at the main menu ends.\n"
    "\n"
    "Environment:\n"
    "  ROSTER_DRIVE_A ... ROSTER_DRIVE_Z  directory that stands for that drive letter (C is the\n"
    "                                     starting directory)\n"
    "  ROSTER_PRINTER                     where printed lines go: \"file:PATH\" appends to a file,\n"
    "                                     \"command:PROGRAM ARGS\" sends them to a program's input\n"
    "                                     (no shell); not set: the system's lp\n"
    "  ESCDELAY                           milliseconds to wait after ESC for a key sequence (default 25)\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("rdstart (Roster Desk) 2.00");
      return 0;
    }
    std::fprintf(stderr, "rdstart: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }

  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "rdstart: cannot read the current directory: %s\n", error.message().c_str());
    return 1;
  }
  rd::DriveMap drives = rd::DriveMap::from_environment(here);
  rd::HostFileSystem files(drives);
  rd::HostDiskServices disk(drives);
  rd::BTreeKeyedAccess keyed_access(files);
  rd::CursesTerminal terminal;
  rd::install_terminal_restoring_signal_handlers(terminal);
  rd::ScreenDriver screen(terminal);
  std::unique_ptr<rd::Printer> printer = rd::printer_from_environment();
  rd::Resident resident{screen, keyed_access, disk, files, terminal, printer.get()};
  // The help file installed beside the program: <prefix>/share/roster-desk/RD.HLP for <prefix>/bin/rdstart.
  std::error_code exe_error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", exe_error);
  if (!exe_error)
    resident.installed_help = exe.parent_path().parent_path() / "share" / "roster-desk" / "RD.HLP";
  rd::HandoverBlock block;

  rd::RunResult result;
  try {
    result = rd::run_system(rd::make_program, block, resident);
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
