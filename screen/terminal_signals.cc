#include "screen/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "screen/curses_terminal.h"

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

// Every signal whose default action ends the process and that can be caught, but the real-time ones,
// which are added when the handlers are installed. SIGTSTP, SIGTTIN and SIGTTOU only stop it, and curses
// handles the stop and the return itself.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// What each signal did before, by signal number: the default action, or a handler of a run-time checker,
// which then still reports a crash.
struct sigaction previous_actions[NSIG];
bool handled[NSIG];

// A fault of the processor happens again when its handler returns: the failing instruction runs again.
bool is_processor_fault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
         signal_number == SIGILL;
}

extern "C" void restore_terminal_and_resignal(int signal_number, siginfo_t* info, void*) {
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
  if (signal_number > 0 && signal_number < NSIG && handled[signal_number])
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
  // A fault of the processor happens again when the handler returns, now under the previous action. A
  // signal that was sent is sent again; it is blocked until the handler returns, and takes effect then.
  if (!is_processor_fault(signal_number) || info == nullptr || info->si_code <= 0) raise(signal_number);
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
  static bool installed = false;
  terminal_at_exit = &terminal;
  if (installed) return;  // a second install would chain the handler to itself
  installed = true;
  std::atexit(restore_terminal_at_exit);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = restore_terminal_and_resignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  auto install = [&](int signal_number) {
    if (signal_number <= 0 || signal_number >= NSIG) return;
    if (sigaction(signal_number, nullptr, &previous_actions[signal_number]) != 0) return;
    // A signal the invoking shell told us to ignore (nohup, a background job) stays ignored.
    if (previous_actions[signal_number].sa_handler == SIG_IGN && !is_processor_fault(signal_number) &&
        signal_number != SIGABRT)
      return;
    if (sigaction(signal_number, &action, nullptr) == 0) handled[signal_number] = true;
  };
  for (int signal_number : kEndingSignals) install(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) install(signal_number);
}

}  // namespace rd
