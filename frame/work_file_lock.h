#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "screen/screen_driver.h"

namespace rd {

/// The report work files "QSSI.$$$" and "QSSO.$$$" of the current directory are the same two files for
/// every report run started there, from any terminal: one run at a time may use them. A run holds this
/// lock from before it creates them until it has deleted them again; a second run waits for it. The
/// lock is the file system's advisory lock of the name "QSSI.$$$", which stands for both files; the host
/// gives it back when the holder dies, so a killed run never keeps the others waiting.
class WorkFileLock {
 public:
  /// The name whose lock stands for both work files.
  static constexpr std::string_view kLockName = "QSSI.$$$";
  /// Shown on row 24 while a run waits for another to finish with the work files.
  static inline const std::string kWaitingMessage =
      "[M2401ZHB]Sort work files in use by another report - waiting, ESC to stop<>";
  /// How often a waiting run tries the lock again.
  static constexpr std::chrono::milliseconds kRetryInterval{200};

  /// Takes the lock. While another run holds it, shows kWaitingMessage (with the bell) and tries again
  /// every `retry_interval`, reading waiting keys in between: ESC gives up, other keys are dropped. Row
  /// 24 is erased when the wait ends. Gives the lock, or none when the user gave up; the work files
  /// must not be touched then.
  static std::optional<WorkFileLock> take(FileSystem& files, ScreenDriver& screen,
                                          std::chrono::milliseconds retry_interval = kRetryInterval);

 private:
  explicit WorkFileLock(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {}

  std::unique_ptr<FileLock> lock_;
};

}  // namespace rd
