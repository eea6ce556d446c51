#pragma once

#include <termios.h>

#include <string_view>

namespace rd {

class CursesTerminal;

/// Gives the terminal back to the shell when the run ends by a signal: on every signal that would end
/// it and can be caught (SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1 ... and the real-time
/// signals), a crash among them (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). The handler restores the terminal
/// if curses holds it, puts back the action the signal had before (normally the default; in a checked build
/// the checker's crash report) and lets the signal take it, so the run ends as that signal would end it (exit
/// status 128 + signal number in the shell; a core dump for a crash). Also makes a run that ends through
/// exit() give the terminal back. Call once from main, before the first screen is shown, so that curses keeps
/// these handlers instead of installing its own. SIGTSTP and SIGWINCH are left to curses, which suspends,
/// resumes and reports resizes itself.
void install_terminal_restoring_signal_handlers(CursesTerminal& terminal);

/// How a signal handler gives the terminal back, recorded by CursesTerminal whenever curses takes the
/// terminal: the descriptor of the terminal, the modes the shell had, and the bytes that undo the
/// screen modes curses set (attributes, keypad mode, cursor, alternate screen). Kept as plain data
/// because curses itself cannot be called safely from a signal handler.
void arm_terminal_restore(int descriptor, const termios& shell_modes, std::string_view reset_bytes);
/// Curses has given the terminal back itself; a signal now leaves the terminal alone.
void disarm_terminal_restore();

/// Called by a CursesTerminal as it is destroyed, so that the end-of-run hook no longer reaches it.
void forget_terminal_at_exit(const CursesTerminal& terminal);

}  // namespace rd
