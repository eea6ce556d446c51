#include "combine/combine_program.h"

#include <array>
#include <vector>

#include "combine/copy_room.h"
#include "combine/record_copy.h"
#include "combine/same_list.h"
#include "host/disk_services.h"
#include "host/raised_error.h"
#include "storage/library_file.h"
#include "storage/list_names.h"
#include "storage/saved_list.h"

namespace rd {

namespace {

// Location numbers of Combine Files: 7000 to 7999 (the table's in item_correspondence.cc, the copy's in
// record_copy.cc).
constexpr int32_t kCommandStarted = 7000;
constexpr int32_t kAddFileAsked = 7010;
constexpr int32_t kAddFileChecked = 7020;
constexpr int32_t kAddFileLookedFor = 7030;
constexpr int32_t kToFileAsked = 7040;
constexpr int32_t kToFileChecked = 7050;
constexpr int32_t kToFileLookedFor = 7060;
constexpr int32_t kAddDefinitionRead = 7100;
constexpr int32_t kAddDataFileOpened = 7110;
constexpr int32_t kToDefinitionRead = 7120;
constexpr int32_t kToDataFileOpened = 7130;
constexpr int32_t kSpaceChecked = 7140;
constexpr int32_t kCopyReported = 7600;
constexpr int32_t kSavedListLookedFor = 7700;
constexpr int32_t kSavedDefinitionRead = 7710;
constexpr int32_t kSavedDataFileOpened = 7720;

// The screens of Combine Files.
const std::string kHeading = "[LM0201]** Combine Files **";
const std::string kAddFilePrompt = "[M0501LK]Add File:[RZ] To File:[H]<C051100>";
const std::string kToFilePrompt = "[M0622Z]<C061100>";
const std::string kFileNotFound = "[M0026HB]File not found - Press RETURN<i005601>";
const std::string kListInUse = "[M0026HB]List in use by another user - Press RETURN<i006901>";
const std::string kSameList = "[M0026HB]Invalid drive or file name - <>";
const std::string kPressReturn = "Press RETURN<i000001>";
const std::string kNotEnoughSpace =
    "[M0801BL]Not enough space in[S12]for the records from[H]<a082100A085300!";
const std::string kContinue = "[M2301L]Press RETURN to continue : <i232701>";

// RDCF shows the messages of the drive and name check on the prompt's row from column 26.
const DriveMessageStyle kDriveMessages{"[M0026HB]", "[M0026HB]", ""};

}  // namespace

void CombineProgram::start() { block().menu_texts[1] = "   "; }

MenuProgram::Outcome CombineProgram::carry_out(int16_t) {
  at(kCommandStarted);
  // Taken before any step runs, because copy() overwrites current_file, and both add_file() and
  // leave() need the old name.
  saved_name_ = block().current_file;
  Step step = Step::kAddFile;
  while (true) {
    switch (step) {
      case Step::kAddFile:
      case Step::kAddFileAgain:
        step = add_file(step == Step::kAddFile);
        break;
      case Step::kToFile:
        step = to_file();
        break;
      case Step::kOpenLists:
        step = open_lists();
        break;
      case Step::kTable:
        step = correspondence_.run(add_, to_) == ItemCorrespondence::Answer::kAccepted ? Step::kCopy
                                                                                       : Step::kAddFile;
        break;
      case Step::kCopy:
        step = copy();
        break;
      case Step::kLeave:
        leave();
        return std::nullopt;
      case Step::kMainMenu:
        return std::nullopt;
    }
  }
}

CombineProgram::Step CombineProgram::add_file(bool fresh) {
  // Each pass opens both lists again from their names, and holds only the locks it takes again.
  close_lists();
  resident().list_locks.keep_only({saved_name_});
  if (fresh) show_title_screen();
  const std::array<std::string, 2> prompt{kHeading, kAddFilePrompt};
  while (true) {
    at(kAddFileAsked);
    std::string answer = block().blank_file_name;
    if (show(TextRun(std::span<const std::string>(prompt)), {answer}) > 1) return Step::kLeave;
    const std::string name = trim(answer);
    at(kAddFileChecked);
    const DriveCheck drive = check_drive_and_name(name, kDriveMessages);
    if (!drive.accepted) continue;
    at(kAddFileLookedFor);
    if (!list_found(name) || !list_free(name)) continue;
    add_.name = name;
    add_.drive_letter = drive.drive_letter;
    return Step::kToFile;
  }
}

CombineProgram::Step CombineProgram::to_file() {
  while (true) {
    at(kToFileAsked);
    std::string answer = block().blank_file_name;
    if (show(kToFilePrompt, {answer}) > 1) return Step::kAddFileAgain;
    const std::string name = trim(answer);
    at(kToFileChecked);
    const DriveCheck drive = check_drive_and_name(name, kDriveMessages);
    if (!drive.accepted) continue;
    // Copying a list into itself would meet its own new records again while reading it.
    if (same_list(resident().files, name, add_.name)) {
      show(kSameList);
      std::string acknowledged = block().blank_answer;
      show(kPressReturn, {acknowledged});
      continue;
    }
    at(kToFileLookedFor);
    if (!list_found(name) || !list_free(name)) continue;
    to_.name = name;
    to_.drive_letter = drive.drive_letter;
    return Step::kOpenLists;
  }
}

bool CombineProgram::list_found(const std::string& name) {
  // Only the library file is looked for; the data file is first opened in open_lists().
  if (file_exists(list_file_name(name, kLibraryFileKind))) return true;
  std::string acknowledged = block().blank_answer;
  show(kFileNotFound, {acknowledged});
  return false;
}

bool CombineProgram::list_free(const std::string& name) {
  // Another process with the list current would lose its changes to the copy, or see a half copy. The
  // list current here, reached under another name (a drive letter bind-mounted onto its directory), is
  // held by this process already: its lock under the other name would be refused.
  const bool held_here = !saved_name_.empty() && resident().list_locks.holds(saved_name_) &&
                         same_list(resident().files, name, saved_name_);
  if (held_here || resident().list_locks.take(name)) return true;
  std::string acknowledged = block().blank_answer;
  show(kListInUse, {acknowledged});
  return false;
}

CombineProgram::Step CombineProgram::open_lists() {
  FileSystem& files = resident().files;
  const std::array<std::pair<CombineList*, int32_t>, 2> lists{std::pair{&add_, kAddDefinitionRead},
                                                              std::pair{&to_, kToDefinitionRead}};
  for (const auto& [list, location] : lists) {
    at(location);
    {
      LibraryFile library = open_library_file(files, list->name);
      list->definition = library.ReadFileDefinition();
    }  // the library file closes here
    at(location == kAddDefinitionRead ? kAddDataFileOpened : kToDataFileOpened);
    list->data.emplace(OpenDataFile(files, list->name, RecordLayout::of(list->definition)));
  }

  at(kSpaceChecked);
  // The To File's room for the records, and its disk's room for the journal the copy writes: the old
  // bytes of what it overwrites, so that a copy cut short can be undone.
  if (add_.data->header().used_count > to_.remaining() || !journal_room_free()) {
    std::string to_name = to_.name, add_name = add_.name;
    show(kNotEnoughSpace, {to_name, add_name});
    std::string acknowledged = block().blank_answer;
    show(kContinue, {acknowledged});
    return Step::kLeave;
  }
  return Step::kTable;
}

bool CombineProgram::journal_room_free() {
  FileSystem& files = resident().files;
  std::vector<uint64_t> index_sizes;
  for (int j = 1; j <= to_.definition.index_count(); ++j) {
    // A missing index file is raised when the copy opens it, with the keyed-access module's number.
    const std::string index = list_file_name(to_.name, index_file_kind(j));
    index_sizes.push_back(files.exists(index) ? files.open_bytes(index, OpenMode::kRead)->size() : 0);
  }
  const uint64_t room = copy_journal_room(to_.name, to_.definition.record_length(), to_.data->header(),
                                          add_.data->header().used_count, index_sizes);
  int16_t status = 0, free_units = 0, unit_size = 0;
  const int16_t drive_number = static_cast<int16_t>(to_.drive_letter - 'A');
  resident().disk.GetDiskFreeSpace(status, free_units, unit_size, drive_number);
  if (status != 0 || unit_size <= 0 || free_units < 0) {
    throw RaisedError(error_number::kFreeSpaceQueryFailed,
                      "free space of drive " + std::string(1, to_.drive_letter));
  }
  return static_cast<uint64_t>(free_units) * static_cast<uint64_t>(unit_size) >= room;
}

CombineProgram::Step CombineProgram::copy() {
  RecordCopy record_copy(*this, working_memory_);
  const int lost = record_copy.run(add_, to_, correspondence_.item_map());

  // The To File is the current list now, title and all, so the menu shows its new counts.
  HandoverBlock& b = block();
  b.forget_current_file();
  b.current_file = to_.name;
  put_definition(to_.definition, b);
  put_data_header(to_.data->header(), b);
  close_lists();
  resident().list_locks.keep_only({to_.name});

  at(kCopyReported);
  // What the copy could not bring over whole is told before the menu: records lost, and values cut
  // short to fit their To File items (those the table marked "*").
  const int cut = record_copy.values_cut();
  if (lost > 0) show("[RRL] " + std::to_string(lost) + " Records lost due to disk read errors<>");
  if (cut > 0)
    show(std::string(lost > 0 ? "[RL] " : "[RRL] ") + std::to_string(cut) +
         " Values truncated in items marked *<>");
  if (lost > 0 || cut > 0) pause();
  return Step::kMainMenu;
}

// Harmless when nothing is open, as on the first pass through add_file(). Callers close before
// they cut back the locks, so a list is not given up while its data file is still open here.
void CombineProgram::close_lists() {
  add_.data.reset();
  to_.data.reset();
}

void CombineProgram::leave() {
  close_lists();
  resident().list_locks.keep_only({saved_name_});
  HandoverBlock& b = block();
  // The list is read again from its files, so records added since it was selected are counted.
  restore_saved_list(
      resident().files, b, saved_name_, [this](const std::string& name) { return file_exists(name); },
      {kSavedListLookedFor, kSavedDefinitionRead, kSavedDataFileOpened}, [this](int32_t step) { at(step); });
}

}  // namespace rd
