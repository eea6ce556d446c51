#pragma once

// Real `command:` printers for tests of what the system does while a printer is slow to take a job: a
// shell script that takes its lines slowly, and a program that takes nothing.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/printer.h"

namespace rd {

/// A `command:` printer slow to take its lines, not stuck: a shell script that takes a hundred lines and
/// then rests 100 ms, again and again. Like a spooler it prints a job only once it has had all of it: the
/// lines gather in `output`.part, which becomes `output` at the end of the job, so a job whose program is
/// ended early prints nothing. The script is written into `directory`.
inline std::unique_ptr<Printer> slow_command_printer(const std::filesystem::path& directory,
                                                     const std::filesystem::path& output) {
  const std::filesystem::path script = directory / "slow-printer.sh";
  std::ofstream(script) << "n=0\n"
                           "while IFS= read -r line; do\n"
                           "  printf '%s\\n' \"$line\" >> \"$1.part\"\n"
                           "  n=$((n + 1))\n"
                           "  if [ $((n % 100)) -eq 0 ]; then sleep 0.1; fi\n"
                           "done\n"
                           "mv \"$1.part\" \"$1\"\n";
  return printer_from_setting(("command:/bin/sh " + script.string() + " " + output.string()).c_str());
}

/// A `command:` printer that takes nothing: it reads no line for 30 seconds, which stand for never, and
/// then takes the whole job and prints it, so an ESC that failed to end it shows as a job printed.
inline std::unique_ptr<Printer> command_printer_taking_nothing(const std::filesystem::path& directory) {
  const std::filesystem::path script = directory / "stuck-printer.sh";
  std::ofstream(script) << "sleep 30\n"
                           "cat > /dev/null\n";
  return printer_from_setting(("command:/bin/sh " + script.string()).c_str());
}

}  // namespace rd
