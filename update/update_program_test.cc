// The Update File run over the files of the current list: what it reports when the definition or an
// index file is damaged, and the data header it works from.

#include "update/update_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "frame/menu_program.h"
#include "index/btree_keyed_access.h"
#include "storage/library_file.h"
#include "storage/storage_errors.h"
#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Members filed under last name (index 1) and city (index 2).
class UpdateProgramTest : public ::testing::Test {
 protected:
  TestList& make_list(ListSpec spec = two_indexes()) {
    list_.emplace(system.files(), spec);
    list_->create();
    list_->add({"Smith", "Ann", "Leeds"});
    list_->add({"Brown", "Bob", "York"});
    return *list_;
  }
  static ListSpec two_indexes() {
    ListSpec spec;
    spec.index_items = {1, 3, 0};
    return spec;
  }
  // The number and location of the fatal error the run ended with; none when it ended otherwise.
  std::optional<std::pair<int, int>> fatal_error() const {
    if (!system.fatal_error()) return std::nullopt;
    return std::pair<int, int>{system.fatal_error()->number, system.fatal_error()->location};
  }

  SystemHarness system;
  std::optional<TestList> list_;
};

// An index item the definition holds, and the error trap's number and location for it: the run stops
// before any index is opened or any screen built from it.
struct IndexItemCase {
  int index;
  int16_t item;
  const char* why;
};

class DamagedIndexItemTest : public UpdateProgramTest, public ::testing::WithParamInterface<IndexItemCase> {};

TEST_P(DamagedIndexItemTest, IsReportedAsADamagedFile) {
  make_list();
  {
    LibraryFile library = open_library_file(system.files(), "MEMBERS");
    FileDefinition definition = library.ReadFileDefinition();
    definition.set_index_item(GetParam().index, GetParam().item);
    library.WriteFileDefinition(definition);
  }
  system.type("UF{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError) << GetParam().why;
  EXPECT_EQ(fatal_error(), std::pair(140, 2010)) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Items, DamagedIndexItemTest,
                         ::testing::Values(IndexItemCase{1, 0, "the primary index names no item"},
                                           IndexItemCase{2, 4, "an item past the list's three"},
                                           IndexItemCase{2, 15, "an item past the fourteen of any list"}));

// An index file that is missing or foreign, and the keyed-access status the error trap shows for it, at
// the opening of that index.
struct IndexFileCase {
  const char* file;
  bool foreign;  // else missing
  int error;
  int location;
};

class DamagedIndexFileTest : public UpdateProgramTest, public ::testing::WithParamInterface<IndexFileCase> {};

TEST_P(DamagedIndexFileTest, IsReportedWhenItIsOpened) {
  make_list();
  const std::filesystem::path file = system.drive_c() / GetParam().file;
  if (GetParam().foreign) {
    write_file_text(file, std::string(512, 'x'));
  } else {
    std::filesystem::remove(file);
  }
  system.type("UF{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_EQ(fatal_error(), std::pair(GetParam().error, GetParam().location));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedIndexFileTest,
                         ::testing::Values(IndexFileCase{"MEMBERS.KY1", false, 104, 2021},
                                           IndexFileCase{"MEMBERS.KY2", false, 104, 2022},
                                           IndexFileCase{"MEMBERS.KY2", true, 105, 2022}));

// A damage of a list's counts or of an index header that would open with wrong data, and what the
// fatal-error screen and the detail kept for standard error say of it.
struct OpenCheckCase {
  const char* what;
  std::function<void(SystemHarness&)> damage;
  int16_t error;
  int32_t location;
  const char* detail;
};

void PrintTo(const OpenCheckCase& c, std::ostream* os) { *os << c.what; }

// The data header's high_record (bytes 4-5) or used_count (bytes 8-9) set to `value`.
void patch_header(SystemHarness& system, size_t offset, int16_t value) {
  const uint8_t bytes[] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
  patch_file_bytes(system.drive_c() / "MEMBERS.DAT", offset, bytes);
}

class OpenCheckTest : public UpdateProgramTest, public ::testing::WithParamInterface<OpenCheckCase> {};

// Smith (record 3) and Brown (record 4) filed under last name and city; the damaged list is refused as
// Update File opens it, before any screen of it is shown.
TEST_P(OpenCheckTest, DamageIsReportedThroughTheErrorTrap) {
  make_list();
  GetParam().damage(system);
  system.type("UF{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(*system.fatal_error(), (FatalError{GetParam().error, GetParam().location, GetParam().detail}));
  const VirtualScreen& shown = system.terminal().screens_at_waits().back();
  EXPECT_EQ(shown.row_text(23).substr(0, 20), "* * FATAL ERROR: " + std::to_string(GetParam().error));
  EXPECT_EQ(shown.row_text(24).substr(0, 23), "* * LINE NUMBER:   " + std::to_string(GetParam().location));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, OpenCheckTest,
    ::testing::Values(
        // The next addition would be given record 4 and overwrite Brown.
        OpenCheckCase{
            "high_record below a record in use", [](SystemHarness& s) { patch_header(s, 3, 3); },
            error_number::kHighRecordBelowInUse, 1040,
            "data header: high_record 3 is below the 4 that used_count 2 and 0 released records need"},
        OpenCheckCase{"used_count 0 beside two filed records",
                      [](SystemHarness& s) { patch_header(s, 7, 0); }, error_number::kIndexCountDiffers, 2021,
                      "MEMBERS.KY1 holds 2 entries, used_count is 0"},
        OpenCheckCase{"high_record and used_count both lowered",
                      [](SystemHarness& s) {
                        patch_header(s, 3, 3);
                        patch_header(s, 7, 1);
                      },
                      error_number::kIndexCountDiffers, 2021, "MEMBERS.KY1 holds 2 entries, used_count is 1"},
        OpenCheckCase{"city index made for keys of 10",
                      [](SystemHarness& s) {
                        BTreeKeyedAccess keys(s.files());
                        int16_t status = 0;
                        keys.InitKeyedAccess(status, 3);
                        keys.CreateIndex(status, "MEMBERS.KY2", 10, 20);
                        ASSERT_EQ(status, 0);
                      },
                      error_number::kIndexKeyLengthDiffers, 2022,
                      "MEMBERS.KY2 holds keys of 10 characters, its item keys of 12"}),
    NameBy<&OpenCheckCase::what>());

// Lists as the programs leave them open without a fault: the checks at opening never refuse a sound
// list. After the script that makes the list, a new run opens it for Update File.
struct SoundListCase {
  const char* what;
  const char* keys;    // from the main menu, making the list
  const char* list;    // the list made
  int16_t used_count;  // its records in use
};

void PrintTo(const SoundListCase& c, std::ostream* os) { *os << c.what; }

class SoundListTest : public UpdateProgramTest, public ::testing::WithParamInterface<SoundListCase> {};

TEST_P(SoundListTest, OpensForUpdateFile) {
  make_list();  // Smith and Brown
  TestList add(system.files(), ListSpec{"ADD", "To add", {{"Surname", 30}, {"Town", 12}}, {1, 0, 0}, 10});
  add.create();
  for (const char* name : {"Fox", "Bell", "Dunn"}) add.add({name, std::string(name) + "ton"});
  system.disk().set_free_space('C', 354, 1024);
  system.type(GetParam().keys);
  system.run_until_script_ends();
  ASSERT_FALSE(system.fatal_error().has_value()) << system.screen().dump();

  system.type(std::string("UF{RET}") + GetParam().list + "{RET}");
  system.run_until_script_ends();
  EXPECT_FALSE(system.fatal_error().has_value())
      << system.fatal_error()->number << " at " << system.fatal_error()->location << ": "
      << system.fatal_error()->detail;
  EXPECT_EQ(system.row(2).substr(0, 16), "** Update File: ") << system.screen().dump();
  EXPECT_EQ(system.block().current_file, GetParam().list);
  EXPECT_EQ(system.block().used_count, GetParam().used_count);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SoundListTest,
    ::testing::Values(
        SoundListCase{"filled", "", "MEMBERS", 2},
        SoundListCase{"one added in Update File",
                      "UF{RET}MEMBERS{RET}{RET}Zed{RET}Y{RET}{RET}{RET}Kim{RET}Ayr{RET}Y{RET}", "MEMBERS", 3},
        SoundListCase{"emptied in Update File",
                      "UF{RET}MEMBERS{RET}{RET}Brown{RET}D{RET}Y{RET}Smith{RET}D{RET}Y{RET}", "MEMBERS", 0},
        SoundListCase{"combined with another", "CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}Y{RET}", "MEMBERS", 5},
        SoundListCase{
            "made by Define File",
            "DF{RET}NEW{RET}Club{RET}Name{RET}20{RET}Street{RET}30{RET}City{RET}20{RET}"
            "{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}{RET}"
            "Y{RET}{RET}3{RET}{RET}Y{RET}5{RET}",
            "NEW", 0}),
    NameBy<&SoundListCase::what>());

// Update File on the current list reads the data header again: another program may have added records
// since the list was selected, and the room check counts them.
TEST_F(UpdateProgramTest, UpdateFileTakesTheDataHeaderAsTheFileHoldsItNow) {
  ListSpec spec = two_indexes();
  spec.reserved = 3;  // capacity 5: room for three members
  TestList& list = make_list(spec);
  system.type("SF{RET}MEMBERS{RET}");
  system.run_until_script_ends();
  ASSERT_EQ(system.block().used_count, 2);
  list.add({"Young", "Cat", "Bath"});  // the last free record

  system.block().pending_choice = command::kUpdateFile;
  system.type("{RET}Zed{RET}Y{RET}");
  system.run_from(program_name::kUpdate, true);
  EXPECT_EQ(system.row(8), "** File is full - To continue addition you can:");
  EXPECT_EQ(system.block().used_count, 3);
}

}  // namespace
}  // namespace rd
