#include "update/select_file.h"

#include "storage/library_file.h"
#include "storage/list_names.h"
#include "update/update_program.h"

namespace rd {

namespace {

// Location numbers of Select File.
constexpr int32_t kSelectFilePrompt = 1000;
constexpr int32_t kSelectFileCheck = 1010;
constexpr int32_t kSelectFileExists = 1020;
constexpr int32_t kSelectFileLock = 1025;
constexpr int32_t kSelectFileDefinition = 1030;
constexpr int32_t kSelectFileDataFile = 1040;

const std::string kPrompt = "[M2210ZL]Current File:[H]<C002400>";
const std::string kErasePrompt = "[M2201Z]<>";
const std::string kFileNotFound = "[M0035HB]File not found - Press RETURN<i006501>";
// Another rdstart process has the list current (or Define File works on it there).
const std::string kListInUse = "[M0035HB]List in use by another user - Press RETURN<i007801>";

// RDUF shows the messages of the drive and name check on the prompt row from column 35.
const DriveMessageStyle kDriveMessages{"[M0035HB]", "[M0035HB]", ""};

}  // namespace

int16_t SelectFile::run(std::optional<DataFile>& data_file) {
  HandoverBlock& b = program_.block();
  while (true) {
    program_.at(kSelectFilePrompt);
    std::string answer = b.blank_file_name;
    int16_t status = program_.show(kPrompt, {answer});
    if (status > 1) {
      program_.show(kErasePrompt);
      program_.redraw_menu = false;  // the menu is still on the screen
      return status;
    }
    if (answer == b.blank_file_name) continue;

    program_.at(kSelectFileCheck);
    const std::string name = trim(answer);
    if (!program_.check_drive_and_name(name, kDriveMessages).accepted) continue;

    program_.at(kSelectFileExists);
    if (!program_.file_exists(list_file_name(name, kLibraryFileKind))) {
      std::string acknowledged = b.blank_answer;
      program_.show(kFileNotFound, {acknowledged});
      continue;
    }
    // The list's lock is taken before anything of it is read; the previous list stays current and
    // locked when it is refused.
    program_.at(kSelectFileLock);
    ListLocks& locks = program_.resident().list_locks;
    if (!locks.take(name)) {
      std::string acknowledged = b.blank_answer;
      program_.show(kListInUse, {acknowledged});
      continue;
    }

    // From here on the previous list is forgotten, even if a later step fails.
    b.forget_current_file();
    locks.keep_only({name});
    data_file.reset();
    screens_.mark_for_rebuilding();
    b.current_file = name;

    program_.at(kSelectFileDefinition);
    {
      LibraryFile library = open_library_file(program_.resident().files, b.current_file);
      put_definition(library.ReadFileDefinition(), b);
    }  // the library file closes here

    program_.at(kSelectFileDataFile);
    data_file.emplace(OpenDataFile(program_.resident().files, b));
    put_data_header(data_file->header(), b);
    if (b.pending_choice != command::kUpdateFile) data_file.reset();
    return status;
  }
}

}  // namespace rd
