#include "update/update_program.h"

#include "storage/library_file.h"
#include "storage/list_names.h"

namespace rd {

namespace {

// Location numbers of Select File.
constexpr int32_t kSelectFilePrompt = 1000;
constexpr int32_t kSelectFileCheck = 1010;
constexpr int32_t kSelectFileExists = 1020;
constexpr int32_t kSelectFileDefinition = 1030;
constexpr int32_t kSelectFileDataFile = 1040;

// RDUF shows the messages of the drive and name check on the prompt row from column 35.
const DriveMessageStyle kDriveMessages{"[M0035HB]", "[M0035HB]", ""};

}  // namespace

MenuProgram::Outcome UpdateProgram::carry_out(int16_t choice) {
  if (choice == command::kSelectFile) {
    select_file();
  } else {
    update_file();
  }
  return std::nullopt;
}

MenuProgram::Outcome UpdateProgram::list_needed(int16_t choice) {
  if (select_file() > 1) return std::nullopt;  // the command is dropped
  return std::string(owner_of_command(choice));
}

int16_t UpdateProgram::select_file() {
  HandoverBlock& b = block();
  while (true) {
    at(kSelectFilePrompt);
    std::string answer = b.blank_file_name;
    int16_t status = show(std::string("[M2210ZL]Current File:[H]<C002400>"), {answer});
    if (status > 1) {
      show(std::string("[M2201Z]<>"));
      redraw_menu = false;  // the menu is still on the screen
      return status;
    }
    if (answer == b.blank_file_name) continue;

    at(kSelectFileCheck);
    const std::string name = trim(answer);
    if (!check_drive_and_name(name, kDriveMessages).accepted) continue;

    at(kSelectFileExists);
    if (!file_exists(list_file_name(name, kLibraryFileKind))) {
      std::string acknowledged = b.blank_answer;
      show(std::string("[M0035HB]File not found - Press RETURN<i006501>"), {acknowledged});
      continue;
    }

    // From here on the previous list is forgotten, even if a later step fails.
    b.forget_current_file();
    data_file_.reset();
    screens_.mark_for_rebuilding();
    b.current_file = name;

    at(kSelectFileDefinition);
    {
      LibraryFile library = OpenLibraryFile(resident().files, b.current_file);
      PutDefinition(library.ReadFileDefinition(), b);
    }  // the library file closes here

    at(kSelectFileDataFile);
    data_file_.emplace(OpenDataFile(resident().files, b));
    if (b.pending_choice != command::kUpdateFile) data_file_.reset();
    return status;
  }
}

}  // namespace rd
