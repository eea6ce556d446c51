#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/terminal.h"
#include "screen/virtual_screen.h"

struct screen;  // curses' SCREEN

namespace rd {

/// The terminal a person uses, through wide-character curses. Curses takes the terminal at the first
/// show() or wait_key(); console lines written before that are plain lines on standard output. The
/// 24 x 80 virtual screen is drawn at the top left, high intensity as bold, each code page 437 byte as
/// its Unicode character (or, where the locale's character set lacks it, a line-drawing character or
/// "?"); each drawing writes only the cells that changed since the one before. A terminal smaller than 80 x
/// 24 shows a message asking for a larger one instead, until it is resized; ESC there ends the run
/// (RunEndedByUser). A terminal that cannot place the cursor is refused. Keys are decoded to the PC codes of
/// KeyStroke; a paste, bracketed by the terminal or arriving as a burst of printable characters, comes as one
/// KeyStroke::paste.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal() = default;
  /// Gives the terminal back (shutdown()).
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const VirtualScreen& screen) override;
  void bell() override;
  /// Throws TerminalClosed when the keyboard is gone (end of input) or the terminal cannot be used, and
  /// RunEndedByUser for ESC at the size message.
  KeyStroke wait_key() override;
  /// Reads one key if one is waiting. Before curses has the terminal there is none.
  std::optional<KeyStroke> poll_key() override;
  /// Before curses has the terminal: a line on standard output. After: curses gives the terminal back
  /// first, so that the line stays in the shell's view after the run ends; the next show() takes the
  /// terminal again and draws the whole screen.
  void write_console_line(std::string_view line) override;

  /// Gives the terminal back to the shell and releases curses. Harmless when curses never started.
  void shutdown();

 private:
  // What to draw for one code page 437 byte: a wide character, or else a curses line-drawing character.
  struct Glyph {
    wchar_t wide = 0;
    unsigned long line_drawing = 0;  // chtype
  };

  // Takes the terminal (first time, or again after write_console_line gave it back).
  void start();
  // Gives the terminal back but keeps curses for a later start().
  void suspend();
  /// Sets the terminal back to the modes the shell had when start() found it, when it found any.
  void give_back_shell_modes() const;
  void choose_glyphs();
  // Bracketed paste, where the terminal's description tells how to switch it on and how it marks a paste.
  void choose_bracketed_paste();
  // Sends a terminal mode sequence (bracketed paste on or off) at once.
  void send_mode(const std::string& sequence);
  void arm_signal_restore();
  bool big_enough() const;
  // The kept screen, or the size message when the terminal is too small.
  void draw();
  void draw_size_message();
  // One input; nothing when none came (poll), the input was a resize, or it decodes to no key.
  std::optional<KeyStroke> read_key(bool wait);
  // The rest of a paste whose opening mark has been read, up to its closing mark.
  KeyStroke read_bracketed_paste();
  // `first` alone, or a paste of it and the printable characters that arrived with it.
  KeyStroke gather_plain_paste(KeyStroke first);

  struct screen* curses_screen_ = nullptr;
  std::optional<termios> shell_modes_;  // as the shell had them, when the output is a terminal
  int terminal_descriptor_ = -1;
  bool active_ = false;
  VirtualScreen kept_;
  VirtualScreen drawn_;       // what curses was last given to draw
  bool drawn_whole_ = false;  // false: the next drawing writes every cell
  std::array<Glyph, 256> glyphs_{};
  std::string paste_on_;  // empty: no bracketed paste
  std::string paste_off_;
};

/// The message shown instead of the screen on a terminal of `columns` x `rows` below 80 x 24.
std::string terminal_too_small_message(int columns, int rows);

/// `text` broken at blanks into lines of at most `width` characters; a word longer than a line is cut.
std::vector<std::string> wrap_words(std::string_view text, int width);

}  // namespace rd
