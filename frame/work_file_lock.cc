#include "frame/work_file_lock.h"

#include <algorithm>
#include <thread>

#include "screen/terminal_configuration.h"

namespace rd {

namespace {

// How long the wait sleeps at most before it looks at the keyboard again, so that ESC is taken at once.
constexpr std::chrono::milliseconds kKeyboardInterval{20};

const std::string kEraseLine24 = "[M2401Z]<>";

void show(ScreenDriver& screen, const std::string& text) {
  int16_t status = 0;
  const int16_t count = 0;
  screen.show_screen(TextRun(text), status, {}, count);
}

// Sleeps for `interval`, looking at the keyboard in between: false when ESC was pressed.
bool wait_unless_escape(ScreenDriver& screen, std::chrono::milliseconds interval) {
  const auto until = std::chrono::steady_clock::now() + interval;
  while (true) {
    int16_t key = 0;
    do {
      screen.poll_key(key);
      if (key == TerminalConfiguration::kEscape) return false;
    } while (key != -2);  // every waiting key is read; only ESC counts
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, kKeyboardInterval));
  }
}

}  // namespace

std::optional<WorkFileLock> WorkFileLock::take(FileSystem& files, ScreenDriver& screen,
                                               std::chrono::milliseconds retry_interval) {
  std::unique_ptr<FileLock> lock = files.lock(kLockName);
  if (lock) return WorkFileLock(std::move(lock));
  show(screen, kWaitingMessage);
  while (true) {
    if (!wait_unless_escape(screen, retry_interval)) {
      show(screen, kEraseLine24);
      return std::nullopt;
    }
    lock = files.lock(kLockName);
    if (lock) {
      show(screen, kEraseLine24);
      return WorkFileLock(std::move(lock));
    }
  }
}

}  // namespace rd
