// A full disk at a save, through the screens of every program that saves: Save of a print format, a
// report stored, a list created, a record added and a record changed. Each write of the save fails in
// turn with the disk full: the message row says "Disk full - press RETURN", the files are byte for byte
// as before the save, RETURN goes back to where the save was asked with everything typed still on the
// screen, and once the disk has room the save tried again stores exactly what a save on a disk with
// room stores. A device error at a save still ends in the error trap.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/print_formats_test_util.h"
#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "reports/report_test_fixture.h"
#include "storage/library_file.h"
#include "testing/failed_call_loop.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

struct FullDiskSave {
  const char* what;
  std::function<void(SystemHarness&)> set_up;
  std::string to_save;  // the keys from the start up to the one that asks the save
  std::string save;     // that key
  int message_row;      // where the program's messages stand
  std::string typed;    // a value typed before the save, on the screen again after RETURN
  std::string again;    // the keys that ask the save again from where RETURN goes back to
};

void PrintTo(const FullDiskSave& save, std::ostream* os) { *os << save.what; }

std::string padded(std::string text) {
  text.resize(kDirectoryNameWidth, ' ');
  return text;
}

// MEMBERS with two records, filed under Last name and City.
void make_members(SystemHarness& system) {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  TestList list(system.files(), spec);
  list.create();
  list.add({"Smith", "Ann", "Leeds"});
  list.add({"Brown", "Bob", "York"});
}

// MEMBERS as above with the print format LABELS stored, for a report to print with.
void make_members_with_labels(SystemHarness& system) {
  make_members(system);
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  PrintFormat format;
  format.name = padded("LABELS");
  format.records_across = 1;
  format.label_width = 30;
  format.label_lines = 3;
  DefaultStartColumns(format);
  format.line_items[1] = {{1, 1}};
  ASSERT_TRUE(StoreFormat(library, format));
}

// No list yet, on a drive of 354 free units of 1024 bytes.
void make_room_for_a_list(SystemHarness& system) { system.disk().set_free_space('C', 354, 1024); }

// Name and length of 14 items, the first ones given, then the three index fields.
std::string list_definition(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string keys = "Club{RET}";
  for (size_t k = 0; k < 14; ++k) {
    keys += k < items.size() ? items[k].first + "{RET}" + items[k].second + "{RET}" : "{RET}{RET}";
  }
  return keys + "Y{RET}" + "{RET}2{RET}{RET}" + "Y{RET}";
}

const FullDiskSave kSaves[] = {
    {"a print format saved", make_members,
     to_name_prompt() + new_format("NEWONE", {2, 35, 3, 1, 3}) + "{F3}{RET}{ESC}S", "{RET}", 24,
     "S - Save Definition", "S{RET}"},
    {"a report stored", make_members_with_labels,
     "SF{RET}MEMBERS{RET}PR{RET}NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS", .copies = "3"}.keys() +
         "Y{RET}Y",
     "{RET}", 20, "Include all records", "{RET}"},
    {"a list created", make_room_for_a_list,
     "DF{RET}LIST{RET}" + list_definition({{"Name", "20"}, {"City", "12"}}) + "5", "{RET}", 24, "Title: Club",
     "{RET}"},
    {"a record added", make_members, "UF{RET}MEMBERS{RET}{RET}Zed{RET}Y{RET}{RET}{RET}Kim{RET}Ayr{RET}Y",
     "{RET}", 23, "Kim", "Y{RET}"},
    {"the assumed values saved", make_members, "UF{RET}MEMBERS{RET}{RET}*{RET}Ace{RET}{RET}{RET}{RET}Y",
     "{RET}", 23, "Ace", "Y{RET}"},
    {"a record changed", make_members, "UF{RET}MEMBERS{RET}{RET}Smith{RET}N{RET}Smyth{RET}{RET}Amy{RET}{RET}",
     "{RET}", 23, "Amy", "{RET}"},
};

// The files of drive C after the save on a disk with room.
DriveFiles files_after_a_save(const FullDiskSave& save) {
  SystemHarness system;
  save.set_up(system);
  system.type(save.to_save + save.save);
  EXPECT_EQ(system.run_as_far_as_it_goes(), std::nullopt);
  return list_files_in(system.drive_c());
}

bool stands_on(const VirtualScreen& screen, std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (screen.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

class FullDiskAtSaveTest : public ::testing::TestWithParam<FullDiskSave> {};

TEST_P(FullDiskAtSaveTest, IsToldAndTheSaveCanBeTriedAgainOnceThereIsRoom) {
  const FullDiskSave& save = GetParam();
  const DriveFiles saved = files_after_a_save(save);
  int failed_writes = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of the save on a full disk");
    ASSERT_LT(n, 100);
    SystemHarness system;
    save.set_up(system);
    ScriptedTerminal& terminal = system.terminal();
    DriveFiles before, after_the_failure;
    VirtualScreen asked, told, back;
    bool failed = false;
    terminal.at_script_end([&] {
      before = list_files_in(system.drive_c());
      asked = system.screen();
      system.files().fail({.call = Call::kWrite, .nth = n, .fault = Fault::kDiskFull});
      terminal.at_script_end([&] {
        failed = system.files().failures() > 0;
        if (!failed) return;  // the save makes fewer writes: it is made
        told = system.screen();
        after_the_failure = list_files_in(system.drive_c());
        terminal.at_script_end([&] {
          back = system.screen();
          system.files().disarm();  // room made on the disk
          system.type(save.again);
        });
        system.type("{RET}");
      });
      system.type(save.save);
    });
    system.type(save.to_save);
    EXPECT_EQ(system.run_as_far_as_it_goes(), std::nullopt) << system.screen().dump();
    if (!failed) {
      EXPECT_EQ(list_files_in(system.drive_c()), saved);
      break;
    }
    ++failed_writes;
    EXPECT_TRUE(told.row_text(save.message_row).starts_with("Disk full - press RETURN")) << told.dump();
    EXPECT_EQ(after_the_failure, before) << "the files are as before the save";
    for (int row = 1; row <= kScreenRows; ++row) {
      if (row == save.message_row) continue;
      EXPECT_EQ(back.row_text(row), asked.row_text(row)) << "row " << row << " after RETURN:\n"
                                                         << back.dump();
    }
    EXPECT_TRUE(stands_on(back, save.typed)) << back.dump();
    EXPECT_EQ(list_files_in(system.drive_c()), saved) << "the save tried again";
    EXPECT_FALSE(system.fatal_error().has_value());
  }
  EXPECT_GT(failed_writes, 1) << "every write of the save failed in turn, not only the first";
}

// A disk that stays full from the first write of the save: every try is told and changes nothing, until
// room is made.
TEST_P(FullDiskAtSaveTest, EveryTryOnADiskThatStaysFullIsToldUntilThereIsRoom) {
  const FullDiskSave& save = GetParam();
  const DriveFiles saved = files_after_a_save(save);
  SystemHarness system;
  save.set_up(system);
  ScriptedTerminal& terminal = system.terminal();
  DriveFiles before;
  std::vector<DriveFiles> after_each_try;
  int told = 0;
  auto note_the_try = [&] {
    if (system.row(save.message_row).starts_with("Disk full - press RETURN")) ++told;
    after_each_try.push_back(list_files_in(system.drive_c()));
  };
  terminal.at_script_end([&] {
    before = list_files_in(system.drive_c());
    system.files().fail({.call = Call::kWrite, .fault = Fault::kDiskFull, .persists = true});
    terminal.at_script_end([&] {
      note_the_try();
      terminal.at_script_end([&] {
        note_the_try();
        system.files().disarm();
        system.type("{RET}" + save.again);
      });
      system.type("{RET}" + save.again);
    });
    system.type(save.save);
  });
  system.type(save.to_save);
  EXPECT_EQ(system.run_as_far_as_it_goes(), std::nullopt) << system.screen().dump();
  EXPECT_EQ(told, 2);
  for (const DriveFiles& files : after_each_try) EXPECT_EQ(files, before);
  EXPECT_EQ(list_files_in(system.drive_c()), saved);
}

// A device error is no full disk: the save ends in the error trap with the disk's number.
TEST_P(FullDiskAtSaveTest, ADeviceErrorAtTheSaveEndsInTheErrorTrap) {
  const FullDiskSave& save = GetParam();
  SystemHarness system;
  save.set_up(system);
  system.terminal().at_script_end([&] {
    system.files().fail({.call = Call::kWrite, .fault = Fault::kDeviceError});
    system.type(save.save + "{RET}");
  });
  system.type(save.to_save);
  EXPECT_EQ(system.run_as_far_as_it_goes(), RunEnd::kFatalError);
  ASSERT_TRUE(system.fatal_error().has_value());
  // An index file made by Define File is made by the keyed-access module, which tells the error as 107.
  const int number = system.fatal_error()->number;
  EXPECT_TRUE(number == 57 || number == 107) << number;
}

INSTANTIATE_TEST_SUITE_P(Saves, FullDiskAtSaveTest, ::testing::ValuesIn(kSaves),
                         NameBy<&FullDiskSave::what>());

}  // namespace
}  // namespace rd
