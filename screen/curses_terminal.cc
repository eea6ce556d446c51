#include "screen/curses_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/code_page_437.h"
#include "screen/curses_keys.h"
#include "screen/terminal_signals.h"

namespace rd {

namespace {

// Milliseconds after an ESC byte before it counts as the ESC key rather than the start of a function
// key's sequence; ESCDELAY in the environment overrides it.
constexpr int kEscapeDelayMs = 25;

int escape_delay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kEscapeDelayMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 10000) return kEscapeDelayMs;
  return static_cast<int>(value);
}

// The character curses draws for a code page 437 byte whose Unicode character the locale cannot show:
// line drawing for the box, shade and block characters, else "?".
chtype line_drawing_substitute(uint8_t byte) {
  switch (byte) {
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return ACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return ACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD8:
    case 0xD7:
      return ACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return ACS_BLOCK;
    case 0xF8:
      return ACS_DEGREE;
    case 0xF1:
      return ACS_PLMINUS;
    default:
      return '?';
  }
}

// The locale can show `c` in one column.
bool shows_in_one_column(wchar_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, c, &state) != static_cast<size_t>(-1) && wcwidth(c) == 1;
}

// A terminfo string as bytes to send, without its padding marks ("$<5>"): the delays they ask for only
// matter to slow hardware terminals.
void append_capability(std::string& out, const char* capability) {
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return;
  std::string_view text(capability);
  while (!text.empty()) {
    size_t mark = text.find("$<");
    size_t close = mark == std::string_view::npos ? mark : text.find('>', mark);
    if (close == std::string_view::npos) {
      out += text;
      return;
    }
    out += text.substr(0, mark);
    text.remove_prefix(close + 1);
  }
}

const char* capability(const char* name) { return tigetstr(name); }

// tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string one.
bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1) && *capability != '\0';
}

// Key codes of our own for the marks a terminal puts around a bracketed paste; curses keeps key codes
// in 16 bits, and its own extended keys are numbered just above KEY_MAX.
constexpr int kPasteStartCode = 0x7000;
constexpr int kPasteEndCode = 0x7001;
// The longest pause inside a bracketed paste before it counts as ended without its closing mark.
constexpr int kPasteGapMs = 500;

std::string unusable_terminal_message() {
  const char* type = std::getenv("TERM");
  return std::string("cannot use a terminal of type \"") + (type ? type : "") +
         "\": Roster Desk needs one that can place the cursor (set TERM to its type, for example "
         "TERM=xterm-256color)";
}

}  // namespace

CursesTerminal::~CursesTerminal() {
  shutdown();
  forget_terminal_at_exit(*this);
}

void CursesTerminal::start() {
  if (active_) return;
  if (curses_screen_ == nullptr) {
    // Only the character type: the numeric and other categories stay "C", so that number formatting
    // everywhere else in the system is not changed by the user's locale.
    std::setlocale(LC_CTYPE, "");
    terminal_descriptor_ = isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDIN_FILENO;
    termios modes;
    if (tcgetattr(terminal_descriptor_, &modes) == 0) shell_modes_ = modes;
    curses_screen_ = newterm(nullptr, stdout, stdin);
    // newterm has already set the terminal's modes for the screen, so a refused terminal is given back
    // the modes the shell had, with echo and line editing.
    if (curses_screen_ == nullptr) {
      give_back_shell_modes();
      throw TerminalClosed(unusable_terminal_message());
    }
    set_term(curses_screen_);
    // A terminal that cannot place the cursor (TERM=dumb) would show every screen as one run-on line.
    if (!present(capability("cup"))) {
      delscreen(curses_screen_);  // nothing was sent yet
      curses_screen_ = nullptr;
      give_back_shell_modes();
      throw TerminalClosed(unusable_terminal_message());
    }
    cbreak();  // Ctrl-C still interrupts; the handlers of terminal_signals restore the terminal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(escape_delay());
    choose_glyphs();
    choose_bracketed_paste();
  } else {
    reset_prog_mode();
    clearok(curscr, TRUE);  // the shell wrote on the terminal meanwhile
  }
  curs_set(1);
  send_mode(paste_on_);
  active_ = true;
  arm_signal_restore();
}

void CursesTerminal::give_back_shell_modes() const {
  if (shell_modes_) tcsetattr(terminal_descriptor_, TCSADRAIN, &*shell_modes_);
}

void CursesTerminal::suspend() {
  if (!active_) return;
  send_mode(paste_off_);
  endwin();
  active_ = false;
  disarm_terminal_restore();
}

void CursesTerminal::shutdown() {
  suspend();
  if (curses_screen_ != nullptr) {
    delscreen(curses_screen_);
    curses_screen_ = nullptr;
  }
}

void CursesTerminal::choose_glyphs() {
  // In a UTF-8 locale every character shows; another character set shows those it has.
  for (int byte = 0; byte < 256; ++byte) {
    auto c = static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(byte)));
    if (shows_in_one_column(c))
      glyphs_[byte] = {c, 0};
    else
      glyphs_[byte] = {0, line_drawing_substitute(static_cast<uint8_t>(byte))};
  }
}

void CursesTerminal::choose_bracketed_paste() {
  // Only where the terminal's description says how: a terminal without the mode would show the bytes.
  const char* on = capability("BE");
  const char* off = capability("BD");
  const char* start_mark = capability("PS");
  const char* end_mark = capability("PE");
  if (!present(on) || !present(off) || !present(start_mark) || !present(end_mark)) return;
  if (define_key(start_mark, kPasteStartCode) == ERR || define_key(end_mark, kPasteEndCode) == ERR) return;
  paste_on_ = on;
  paste_off_ = off;
}

void CursesTerminal::send_mode(const std::string& sequence) {
  if (sequence.empty()) return;
  // putp writes through standard output, which curses' own output does not flush.
  putp(sequence.c_str());
  std::fflush(stdout);
}

void CursesTerminal::arm_signal_restore() {
  if (!shell_modes_) return;
  // What endwin would send: attributes off, cursor to the bottom line, keypad mode off, cursor shown,
  // back from the alternate screen.
  std::string reset;
  append_capability(reset, capability("sgr0"));
  if (const char* move = capability("cup"); move != nullptr && move != reinterpret_cast<const char*>(-1))
    append_capability(reset, tiparm(move, LINES - 1, 0));
  append_capability(reset, capability("rmkx"));
  append_capability(reset, capability("cnorm"));
  append_capability(reset, capability("rmcup"));
  if (!paste_off_.empty()) append_capability(reset, paste_off_.c_str());
  arm_terminal_restore(terminal_descriptor_, *shell_modes_, reset);
}

bool CursesTerminal::big_enough() const { return COLS >= kScreenColumns && LINES >= kScreenRows; }

void CursesTerminal::show(const VirtualScreen& screen) {
  kept_ = screen;
  start();
  draw();
}

void CursesTerminal::draw() {
  if (!big_enough()) {
    draw_size_message();
    return;
  }
  // Only the cells that changed since the last drawing are written, so that curses' own change tracking
  // sends (and compares) only those. The whole screen is written afresh the first time, and after the
  // size message or a resize, with everything beside it erased.
  const bool whole = !drawn_whole_;
  if (whole) erase();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& cell = kept_.at(row, column);
      if (!whole && cell == drawn_.at(row, column)) continue;
      const Glyph& glyph = glyphs_[cell.character];
      attr_t attributes = cell.high ? A_BOLD : A_NORMAL;
      if (glyph.wide != 0) {
        wchar_t text[2] = {glyph.wide, 0};
        cchar_t drawn;
        setcchar(&drawn, text, attributes, 0, nullptr);
        mvadd_wch(row - 1, column - 1, &drawn);  // ERR at the last cell only means no room for the cursor
      } else {
        mvaddch(row - 1, column - 1, static_cast<chtype>(glyph.line_drawing) | attributes);
      }
    }
  }
  drawn_ = kept_;
  drawn_whole_ = true;
  int row = std::clamp(kept_.cursor_row, 1, kScreenRows);
  int column = std::clamp(kept_.cursor_column, 1, kScreenColumns);
  move(row - 1, column - 1);
  refresh();
}

void CursesTerminal::draw_size_message() {
  drawn_whole_ = false;
  erase();
  std::vector<std::string> lines = wrap_words(terminal_too_small_message(COLS, LINES), COLS);
  for (int i = 0; i < static_cast<int>(lines.size()) && i < LINES; ++i)
    mvaddnstr(i, 0, lines[i].c_str(), COLS);
  refresh();
}

void CursesTerminal::bell() {
  if (active_) {
    beep();
    return;
  }
  std::fputc('\a', stdout);
  std::fflush(stdout);
}

std::optional<KeyStroke> CursesTerminal::read_key(bool wait) {
  timeout(wait ? -1 : 0);
  wint_t code = 0;
  errno = 0;
  int kind = get_wch(&code);
  if (kind == ERR) {
    // Without waiting, ERR is "no key". While waiting it is an interrupted wait (a resume after Ctrl-Z,
    // for instance) or the end of input, which would otherwise return ERR for ever.
    if (!wait || errno == EINTR) return std::nullopt;
    throw TerminalClosed("the keyboard input has ended");
  }
  if (kind == KEY_CODE_YES && code == KEY_RESIZE) {
    arm_signal_restore();  // the bottom line moved
    drawn_whole_ = false;
    draw();
    return std::nullopt;
  }
  const bool function_key = kind == KEY_CODE_YES;
  std::optional<KeyStroke> key = decode_curses_input({function_key, static_cast<uint32_t>(code)});
  if (!big_enough()) {
    // Keys typed at the size message are not passed on; ESC there ends the run, as the message says.
    if (key && key->character == 27) throw RunEndedByUser("ended at the terminal size message");
    return std::nullopt;
  }
  if (function_key && code == kPasteStartCode) return read_bracketed_paste();
  if (function_key && code == kPasteEndCode) return std::nullopt;  // its paste was cut off
  if (!key) {
    beep();
    return key;
  }
  if (key->scan == 0 && key->character >= 32) return gather_plain_paste(*key);
  return key;
}

KeyStroke CursesTerminal::read_bracketed_paste() {
  std::string text;
  timeout(kPasteGapMs);
  for (;;) {
    wint_t code = 0;
    int kind = get_wch(&code);
    if (kind == ERR) break;  // the closing mark never came
    if (kind == KEY_CODE_YES) {
      if (code == kPasteEndCode) break;
      if (code == KEY_RESIZE) {
        ungetch(KEY_RESIZE);
        break;
      }
      text += static_cast<char>(code == KEY_ENTER ? 13 : 0);
      continue;
    }
    text += static_cast<char>(pasted_character(static_cast<uint32_t>(code)));
  }
  return KeyStroke::paste(std::move(text));
}

KeyStroke CursesTerminal::gather_plain_paste(KeyStroke first) {
  // A terminal without bracketed paste sends a paste as plain characters at once: whatever printable
  // characters already wait behind the first one belong to it. The first other input waits for later.
  std::string text(1, static_cast<char>(first.character));
  timeout(0);
  for (;;) {
    wint_t code = 0;
    int kind = get_wch(&code);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(code));
      break;
    }
    std::optional<KeyStroke> next = decode_curses_input({false, static_cast<uint32_t>(code)});
    if (!next || next->character < 32) {
      unget_wch(static_cast<wchar_t>(code));
      break;
    }
    text += static_cast<char>(next->character);
  }
  if (text.size() == 1) return first;
  return KeyStroke::paste(std::move(text));
}

KeyStroke CursesTerminal::wait_key() {
  start();
  for (;;) {
    if (std::optional<KeyStroke> key = read_key(true)) return *key;
  }
}

std::optional<KeyStroke> CursesTerminal::poll_key() {
  if (!active_) return std::nullopt;
  return read_key(false);
}

void CursesTerminal::write_console_line(std::string_view line) {
  suspend();
  std::string text = cp437_to_utf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string terminal_too_small_message(int columns, int rows) {
  return "Roster Desk needs a terminal of at least " + std::to_string(kScreenColumns) + " columns by " +
         std::to_string(kScreenRows) + " rows (this one is " + std::to_string(columns) + " x " +
         std::to_string(rows) + "). Enlarge the window to go on, or press ESC to end Roster Desk: the " +
         "terminal is given back, and all you accepted or saved is kept.";
}

std::vector<std::string> wrap_words(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  auto limit = static_cast<size_t>(width);
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    if (!line.empty() && line.size() + 1 + word.size() <= limit) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    while (word.size() > limit) {
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    line = std::string(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace rd
