#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "frame/resident.h"
#include "host/file_system.h"

namespace rd {

/// Get Help!: pages through the help file RD.HLP, 22 lines to a page, with the pause prompt after each
/// page. Every program with the main menu owns one, so that the help file (the program's help handle)
/// stays open from one Help to the next until the next Help opens it again at its first line.
///
/// RD.HLP is looked for on the current drive first, then at `Resident::installed_help` (the copy installed
/// with the program) when that is set. Each line is a screen text shown with `help_line_end` behind it;
/// a line holding a form feed (code 12) anywhere ends the page and is not shown.
class HelpCommand {
 public:
  static constexpr char kHelpFileName[] = "RD.HLP";
  static constexpr int kPageLines = 22;

  /// `mark_step` is given the location number of each step, for the program's error trap.
  HelpCommand(ProgramContext& context, std::function<void(int32_t)> mark_step)
      : context_(context), mark_step_(std::move(mark_step)) {}
  HelpCommand(const HelpCommand&) = delete;
  HelpCommand& operator=(const HelpCommand&) = delete;

  /// Shows the help file from its first line until the user presses ESC at a pause or RETURN after the
  /// last page; a missing file gives a message and the pause. Read failures raise RaisedError for the
  /// program's error trap.
  void carry_out();

 private:
  /// Opens the help file from its first line, or gives none when neither copy exists.
  std::unique_ptr<TextInputFile> open_help_file();
  /// Shows the next page: up to 22 lines, fewer when a form-feed line or the end of the file comes first.
  void show_page();
  int16_t show(const TextRun& text, const std::vector<ScreenValue>& values = {});
  /// Shows `continue_prompt` and waits; gives the status (above 1: ESC).
  int16_t pause();

  ProgramContext& context_;
  std::function<void(int32_t)> mark_step_;
  std::unique_ptr<TextInputFile> help_file_;
};

}  // namespace rd
