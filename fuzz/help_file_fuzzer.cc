// Fuzz target: the help file RD.HLP as Get Help! reads it (frame/help_command.h): its lines, read by the
// text file reader, each shown as a screen text, and the pages cut by the line count and by form feeds.
//
// Input: the bytes of the help file.
//
// Checks, with RETURN pressed at every wait: Help ends; every screen shown has its cursor on the screen;
// the last wait is the pause prompt; when no line starts a field list ("<", the only way a line can ask
// for a key), Help waits once per page, the pages being those the file's lines give (22 lines, or fewer
// before a line holding a form feed; a line ends at LF, a CR before it is not part of the line). With ESC
// at the first wait, Help ends there.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/help_command.h"
#include "frame/startup_program.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_terminal.h"
#include "host/disk_services.h"
#include "index/btree_keyed_access.h"
#include "screen/screen_driver.h"

namespace rd::fuzz {
namespace {

constexpr char kPausePrompt[] = "Press RETURN to continue or ESC to stop:";
const KeyStroke kReturn{13, 0};
const KeyStroke kEscape{27, 0};

// The lines of the file, as a reader that ends lines at LF (dropping a CR at a line's end) gives them.
std::vector<std::string> lines_of(const std::vector<uint8_t>& file) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '\n') {
      line += static_cast<char>(file[i]);
      if (i + 1 < file.size()) continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

// The pages Help shows: up to 22 lines each, a line holding a form feed ending its page; after a page
// Help stops when no line is left. An empty file is one empty page.
size_t pages_of(const std::vector<std::string>& lines) {
  size_t pages = 0, next = 0;
  do {
    ++pages;
    for (int n = 0; n < HelpCommand::kPageLines && next < lines.size(); ++n) {
      if (lines[next++].find('\f') != std::string::npos) break;
    }
  } while (next < lines.size());
  return pages;
}

// Starts the system on `terminal` and runs Help over the file.
void run_help(const std::vector<uint8_t>& file, FuzzTerminal& terminal) {
  MemoryFileSystem files;
  files.put(HelpCommand::kHelpFileName, file);
  ScreenDriver screen(terminal);
  BTreeKeyedAccess keyed_access(files);
  HostDiskServices disk(files.drives());
  Resident resident{screen, keyed_access, disk, files, terminal};
  HandoverBlock block;
  ProgramContext context{block, resident};
  require(StartupProgram(context).run().has_value(), "the system starts");
  HelpCommand help(context, [](int32_t) {});
  help.carry_out();
}

void check_help(const std::vector<uint8_t>& file) {
  const std::vector<std::string> lines = lines_of(file);
  const bool asks_for_keys = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find('<') != std::string::npos;
  });
  const size_t pages = pages_of(lines);

  FuzzTerminal paging({}, kReturn, 4 * file.size() + 64);
  try {
    run_help(file, paging);
  } catch (const TerminalClosed&) {
    require(false, "Help never ends");
  }
  require(
      !paging.last_rows_at_waits().empty() && paging.last_rows_at_waits().back().starts_with(kPausePrompt),
      "the last wait is the pause");
  if (!asks_for_keys) require(paging.waits() == pages, "one wait per page");

  FuzzTerminal stopped({kEscape}, kReturn, 4 * file.size() + 64);
  run_help(file, stopped);
  if (!asks_for_keys) require(stopped.waits() == 1, "ESC at the pause ends Help");
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::check_help(std::vector<uint8_t>(data, data + size));
  return 0;
}
