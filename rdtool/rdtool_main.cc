// rdtool: checks the files of a list against each other and rebuilds its indexes and its chain of
// released records, and brings its records out and in as CSV, outside the programs. The directory it is
// started in is drive C, and the other drives come from the environment, as for rdstart.

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "host/disk_services.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "rdtool: cannot read the current directory: " << error.message() << "\n";
    return 2;
  }
  try {
    rd::DriveMap drives = rd::DriveMap::from_environment(here);
    rd::HostFileSystem host_files(drives);
    // Named in the lock of every list it takes, so that a second rdtool refused the list can say who has it.
    host_files.set_lock_holder(!words.empty() && !words[0].starts_with("-") ? "rdtool " + words[0]
                                                                            : "rdtool");
    // An import is one change of the list under its journal, as the programs' changes are.
    rd::JournaledFileSystem files(host_files);
    rd::BTreeKeyedAccess keyed_access(files);
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    rd::HostDiskServices disks(drives);
    rd::ToolContext context{files, keyed_access, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &disks};
    return rd::run_rdtool(words, context);
  } catch (const std::exception& failure) {
    // What the commands do not handle themselves: a fault inside rdtool, or memory running out.
    std::cerr << "rdtool: " << failure.what() << "\n";
    return 2;
  }
}
