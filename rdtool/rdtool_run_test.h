#pragma once

// The commands of rdtool run in-process as rdtool_main runs them, for the tests of rdtool's commands:
// over the journaled file system (laid over a failing file system that fails only what a test asks)
// on a drive C of its own, with the keyed-access module over it; what they print caught.

#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "host/disk_services.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {

class RdtoolRunTest : public TempDriveTest {
 protected:
  struct Run {
    int status;
    std::string out;
    std::string err;
  };

  RdtoolRunTest() : faulty_(fs_), journaled_(faulty_), keyed_access_(journaled_) {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access_.InitKeyedAccess(status, count);
  }

  /// Runs rdtool with `words` over `files` (none: the journaled file system) and the free space of
  /// `disk_` (none: the host's).
  Run run(const std::vector<std::string>& words, FileSystem* files = nullptr) {
    std::ostringstream out, err;
    ToolContext context{files ? *files : journaled_, keyed_access_, out, err, false, disk_};
    const int status = run_rdtool(words, context);
    return {status, out.str(), err.str()};
  }

  FaultyFileSystem faulty_;  // below the journal: fails only what a test arms, keeps a journal when asked
  JournaledFileSystem journaled_;
  BTreeKeyedAccess keyed_access_;
  DiskServices* disk_ = nullptr;
};

/// Items Last name (15, primary index), First name (10, cross index 2), Address (20) and its
/// continuation (20), City (12, cross index 1).
inline ListSpec address_spec(const std::string& name = "MEMBERS", int reserved = 10) {
  ListSpec spec;
  spec.name = name;
  spec.items = {{"Last name", 15}, {"First name", 10}, {"Address", 20}, {"", 20}, {"City", 12}};
  spec.index_items = {1, 5, 2};
  spec.reserved = reserved;
  return spec;
}

}  // namespace rd
