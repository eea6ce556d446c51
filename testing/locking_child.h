#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/file_system.h"

namespace rd {

/// Another process that holds a lock: a forked child that takes the lock of a name through `files` and
/// holds it, as a second rdstart holds the lock of its current list, until it is told to let go or is
/// killed. The test goes on in the parent.
class LockingChild {
 public:
  /// Forks the child and returns once it has tried to take the lock of `name`.
  LockingChild(FileSystem& files, std::string_view name);
  /// Lets go, if the child still runs, and waits for it.
  ~LockingChild();
  LockingChild(const LockingChild&) = delete;
  LockingChild& operator=(const LockingChild&) = delete;

  /// Whether the child got the lock (false: it was refused, or the lock raised an error there).
  bool holds() const { return holds_; }
  /// Ends the child with SIGKILL, as a killed rdstart ends: the lock goes back only because the host
  /// gives back what a dead process held. Gives whether the child died of the signal.
  bool kill();
  /// Tells the child to destroy its lock and end; gives whether it ended normally.
  bool let_go();

 private:
  bool wait_for_end(int& status);

  pid_t child_ = -1;
  int tell_ = -1;  // the parent's end of the pipe the child waits on
  bool holds_ = false;
};

}  // namespace rd
