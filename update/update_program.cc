#include "update/update_program.h"

#include <optional>

#include "host/raised_error.h"
#include "index/keyed_access.h"
#include "storage/journal_room.h"
#include "storage/list_index_check.h"
#include "storage/list_names.h"
#include "update/index_keys.h"

namespace rd {

namespace {

// Location numbers of the Update File run.
constexpr int32_t kOpenDataFile = 2000;
constexpr int32_t kBuildScreens = 2010;
constexpr int32_t kOpenIndex = 2020;  // + the index number
constexpr int32_t kHeading = 2030;
constexpr int32_t kCloseFiles = 2500;

constexpr int16_t kHighestAcceptedOpen = 103;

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
  std::optional<DataFile> data_file;
  return select_file_.run(data_file);
}

void UpdateProgram::update_file() {
  HandoverBlock& b = block();
  at(kOpenDataFile);
  std::optional<DataFile> data_file;
  if (b.current_file.empty()) {
    if (select_file_.run(data_file) > 1) return;  // the data file is left open for us
  } else {
    data_file.emplace(OpenDataFile(resident().files, b));
    put_data_header(data_file->header(), b);
  }

  at(kBuildScreens);
  // Every index must name one of the list's items; a damaged definition is reported, not followed.
  for (int n = 1; n <= b.index_count; ++n) {
    const int item = b.index_item(n);
    if (item < 1 || item > b.item_count) {
      throw RaisedError(error_number::kDamagedFile,
                        "index " + std::to_string(n) + " names item " + std::to_string(item));
    }
  }
  if (screens_.need_rebuild()) {
    screens_.build(b);
    entry_.prepare(b);
  }

  open_indexes();
  // A list made before lists kept their journal gets one here where the drive has the room.
  keep_list_journal(resident().files, b.current_file, b.record_length);

  at(kHeading);
  show_title_screen();
  show(screens_.texts[RecordScreens::kHeading]);

  lookup_.run(*data_file);

  at(kCloseFiles);
  data_file.reset();
  close_indexes();
}

void UpdateProgram::open_indexes() {
  HandoverBlock& b = block();
  KeyedAccess& keys = resident().keyed_access;
  for (int16_t j = 1; j <= b.index_count; ++j) {
    at(kOpenIndex + j);
    int16_t status = 0;
    const std::string index_file = list_file_name(b.current_file, index_file_kind(j));
    keys.OpenIndex(status, index_file, j);
    if (status > kHighestAcceptedOpen) raise_keyed_status(status);
    check_list_index(keys, j, key_length_of(b, j), b.used_count, index_file);
  }
}

void UpdateProgram::close_indexes() {
  for (int16_t j = 1; j <= block().index_count; ++j) {
    int16_t ignored = 0;
    resident().keyed_access.CloseIndex(ignored, j);
  }
}

void UpdateProgram::reopen_files(DataFile& data) {
  close_indexes();
  at(kOpenDataFile);
  data = OpenDataFile(resident().files, block());
  put_data_header(data.header(), block());
  open_indexes();
}

}  // namespace rd
