#include "platform/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/curses_terminal.h"

namespace rd {

namespace {

// The handler cannot call curses: endwin is not async-signal-safe, and an asynchronous signal may arrive
// in the middle of curses' own output. It restores the terminal with write() and tcsetattr(), which are
// safe, from data prepared while curses took the terminal.
constexpr size_t kResetCapacity = 512;

volatile sig_atomic_t restore_armed = 0;
int restore_descriptor = -1;
termios restore_modes;
char reset_bytes_buffer[kResetCapacity];
size_t reset_length = 0;

CursesTerminal* terminal_at_exit = nullptr;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

extern "C" void restore_terminal_and_reraise(int signal_number) {
  if (restore_armed) {
    restore_armed = 0;
    size_t written = 0;
    while (written < reset_length) {
      ssize_t n = write(restore_descriptor, reset_bytes_buffer + written, reset_length - written);
      if (n <= 0) break;  // a hung-up terminal takes nothing; the modes are still worth setting
      written += static_cast<size_t>(n);
    }
    tcsetattr(restore_descriptor, TCSANOW, &restore_modes);
  }
  // SA_RESETHAND has put back the default action; the signal is blocked until the handler returns, so
  // it takes effect then (a crash that returns re-executes the fault and dies by the same signal).
  raise(signal_number);
}

extern "C" void restore_terminal_at_exit() {
  if (terminal_at_exit != nullptr) terminal_at_exit->shutdown();
}

}  // namespace

void arm_terminal_restore(int descriptor, const termios& shell_modes, std::string_view reset_bytes) {
  restore_armed = 0;  // a signal while the data changes must not use half of it
  restore_descriptor = descriptor;
  restore_modes = shell_modes;
  reset_length = std::min(reset_bytes.size(), kResetCapacity);
  std::memcpy(reset_bytes_buffer, reset_bytes.data(), reset_length);
  restore_armed = 1;
}

void disarm_terminal_restore() { restore_armed = 0; }

void forget_terminal_at_exit(const CursesTerminal& terminal) {
  if (terminal_at_exit == &terminal) terminal_at_exit = nullptr;
}

void install_terminal_restoring_signal_handlers(CursesTerminal& terminal) {
  static bool exit_hook_registered = false;
  terminal_at_exit = &terminal;
  if (!exit_hook_registered) {
    std::atexit(restore_terminal_at_exit);
    exit_hook_registered = true;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = restore_terminal_and_reraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : kRestoringSignals) {
    struct sigaction previous;
    // A signal the invoking shell told us to ignore (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN &&
        (signal_number == SIGINT || signal_number == SIGHUP || signal_number == SIGTERM))
      continue;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace rd
