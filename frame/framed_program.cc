#include "frame/framed_program.h"

#include <cctype>
#include <exception>
#include <utility>

#include "frame/file_exists.h"
#include "host/raised_error.h"

namespace rd {

namespace {

// Numbers for failures that carry none of their own. Location 0 means the error arose outside any
// numbered step.
constexpr int16_t kOutOfMemory = 7;
constexpr int16_t kInternalError = 51;  // an unexpected failure inside the program

// Characters that make a typed file name invalid: besides the DOS set, "/", "\" and control characters
// are refused so that a name can never reach outside its drive's directory.
bool refused_in_name(unsigned char c) {
  static const std::string kRefused = std::string("{}<>.,;:=?*[] ") + '"' + "/\\";
  return c < 32 || c == 127 || kRefused.find(static_cast<char>(c)) != std::string::npos;
}

}  // namespace

std::optional<std::string> FramedProgram::run() {
  try {
    return run_program();
  } catch (const RaisedError& error) {
    trap(error.number(), error.detail());
  } catch (const TerminalClosed&) {
    throw;  // the keyboard is gone: nothing can be shown or answered
  } catch (const std::bad_alloc& error) {
    trap(kOutOfMemory, error.what());
  } catch (const std::exception& error) {
    trap(kInternalError, error.what());
  }
  return std::nullopt;
}

void FramedProgram::trap(int16_t number, std::string detail) {
  // Kept before the screen is shown, so that it survives a further error there.
  context_.fatal_error = FatalError{number, location_, std::move(detail)};
  HandoverBlock& b = block();
  try {
    int16_t error_number = number;
    float location = static_cast<float>(location_);
    show(b.fatal_error_text, {error_number, location});
    std::string answer = b.blank_answer;
    show(b.fatal_end_prompt, {answer});
    end();
  } catch (const TerminalClosed&) {
    throw;
  } catch (const std::exception&) {
    // A further error while the fatal-error screen is shown ends the run at once; the block is lost anyway.
    b.forget_current_file();
    resident().list_locks.release_all();
  }
}

int16_t FramedProgram::show(const TextRun& text, const std::vector<ScreenValue>& values) {
  int16_t status = 0;
  const int16_t count = static_cast<int16_t>(values.size());
  resident().screen.show_screen(text, status, values, count);
  return status;
}

void FramedProgram::beep() { show(block().beep_text); }

int16_t FramedProgram::pause() {
  std::string answer = block().blank_answer;
  return show(block().continue_prompt, {answer});
}

void FramedProgram::tell_disk_full(const std::string& position) {
  std::string answer = block().blank_answer;
  show(position + "Disk full - press RETURN<i000001>", {answer});
}

void FramedProgram::end() {
  block().forget_current_file();
  resident().list_locks.release_all();
  show(std::string("[LC]<>"));
}

bool FramedProgram::file_exists(const std::string& name) { return rd::file_exists(resident().files, name); }

DriveCheck FramedProgram::check_drive_and_name(const std::string& name, const DriveMessageStyle& style) {
  HandoverBlock& b = block();
  DriveCheck check;
  auto reject = [&](const std::string& message, bool first) {
    show((first ? style.first_prefix : style.other_prefix) + message + "<>");
    std::string answer = b.blank_answer;
    show(std::string("Press RETURN<i000001>"), {answer});
    if (!style.erase_after.empty()) show(style.erase_after);
    b.drive_check_result = -1;
    return check;
  };

  size_t start = 0;
  if (name.size() >= 2 && name[1] == ':') {
    check.drive_letter = name[0];
    start = 2;
    if (name.size() < 3) return reject("Invalid drive or file name - ", true);
  } else {
    if (name.empty() || name.size() > 8) return reject("Invalid drive or file name - ", true);
    std::string drive = " ";
    resident().disk.GetCurrentDrive(drive);
    check.drive_letter = drive[0];
  }
  for (size_t i = start; i < name.size(); ++i) {
    if (refused_in_name(static_cast<unsigned char>(name[i])))
      return reject("Invalid drive or file name - ", true);
  }

  const int16_t function = 140;
  const int16_t letter_code = static_cast<unsigned char>(check.drive_letter);
  int16_t result = 0, unused1 = 0, unused2 = 0;
  resident().disk.CheckDrive(function, letter_code, result, unused1, unused2);
  switch (result) {
    case 255:
    case 3:
      return reject("Invalid disk drive. ", false);
    case 1:
      return reject("Drive not ready. ", false);
    case 2:
      return reject("Disk is write protected. ", false);
    case 4:
      return reject("Drive not in system. ", false);
    default:
      break;
  }
  b.drive_check_result = 0;
  check.accepted = true;
  check.drive_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(check.drive_letter)));
  return check;
}

}  // namespace rd
