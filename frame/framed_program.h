#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/program.h"

namespace rd {

/// How the drive and name check of one program shows its messages: the position prefix of the first
/// message ("Invalid drive or file name - ") and of the other four, and the text that erases the message
/// row after RETURN (empty when nothing is erased).
struct DriveMessageStyle {
  std::string first_prefix;
  std::string other_prefix;
  std::string erase_after;
};

/// The result of the drive and name check beyond `drive_check_result`: the drive letter the name is on.
struct DriveCheck {
  bool accepted = false;
  char drive_letter = ' ';
};

/// The frame every program but RDSTART carries: the error trap, End, the file-exists test and the drive
/// and name check, and the numbering of steps that the fatal-error screen shows as the location.
class FramedProgram : public Program {
 public:
  /// Runs the program under its error trap: an error that no routine handles shows the fatal-error screen
  /// with the error number and the location of the failing step, waits for RETURN and carries out End.
  /// The number, the location and the error's detail are kept in the context's `fatal_error`.
  std::optional<std::string> run() final;

 protected:
  explicit FramedProgram(ProgramContext& context) : context_(context) {}

  /// The program's own work: gives the program to pass control to, or none after End.
  virtual std::optional<std::string> run_program() = 0;

  /// Marks the step now running; its number is the location shown if an error arises.
  void at(int32_t location) { location_ = location; }
  int32_t location() const { return location_; }

  /// Shows a screen text (and the texts after it) with values; gives the status.
  int16_t show(const TextRun& text, const std::vector<ScreenValue>& values = {});
  int16_t show(const std::string& text, const std::vector<ScreenValue>& values = {}) {
    return show(TextRun(text), values);
  }
  /// Sounds the bell through `beep_text`.
  void beep();
  /// Shows `continue_prompt` and waits; gives the status (above 1: ESC).
  int16_t pause();

  /// Tells that the disk was full at a save: "Disk full - press RETURN" where the markup `position`
  /// puts it (the program's message row, "[M2401ZLB]"), then waits for RETURN (ESC counts as RETURN).
  /// The save undid itself: the caller goes back to where it was asked, everything typed kept, so that
  /// it can be tried again once there is room.
  void tell_disk_full(const std::string& position);

  /// End: forgets the current list, gives back the locks of lists, and clears the screen. The caller then
  /// stops (gives no next program).
  void end();

  /// The file-exists test: true when renaming the file to its own name fails with anything but "file not
  /// found" (a file on a drive that is not ready counts as existing, and the open that follows fails).
  bool file_exists(const std::string& name);

  /// The drive and name check of a trimmed name: sets `drive_check_result` to 0 or -1; a rejected name
  /// has had its message shown and acknowledged.
  DriveCheck check_drive_and_name(const std::string& name, const DriveMessageStyle& style);

  HandoverBlock& block() { return context_.block; }
  Resident& resident() { return context_.resident; }
  ProgramContext& context() { return context_; }

 private:
  void trap(int16_t number, std::string detail);

  ProgramContext& context_;
  int32_t location_ = 0;
};

}  // namespace rd
