#include "storage/saved_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/raised_error.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

constexpr RestoreLocations kLocations{10, 20, 30};

// MEMBERS is a list on drive C with two records; the block comes from a command that forgot it.
class SavedListTest : public TempDriveTest {
 protected:
  SavedListTest() : members_(fs_, ListSpec{}) {
    members_.create();
    members_.add({"SMITH", "JOHN", "LEEDS"});
    members_.add({"JONES", "MARY", "YORK"});
    block_.current_file = "OTHER";
    block_.item_names[0] = "Other list";
  }

  TestList members_;
  HandoverBlock block_;
};

TEST_F(SavedListTest, MakesTheSavedListCurrentAgainOrNone) {
  const struct {
    const char* what;
    std::string saved;
    std::optional<bool> library_exists;  // what the file-exists test says; none: asks the disk
    bool current;                        // what restoring gives
    std::string current_file;            // afterwards
    std::string title;
    std::vector<int32_t> steps;
  } kCases[] = {
      {"no list was current", "", std::nullopt, false, "OTHER", "Other list", {}},
      {"its library file is gone", "GONE", std::nullopt, false, "", "", {10}},
      {"the file-exists test says it is gone", "MEMBERS", false, false, "", "", {10}},
      {"it is there", "MEMBERS", std::nullopt, true, "MEMBERS", "Club members", {10, 20, 30}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HandoverBlock block = block_;
    std::vector<int32_t> steps;
    std::vector<std::string> asked;
    const bool current = restore_saved_list(
        fs_, block, c.saved,
        [&](const std::string& name) {
          asked.push_back(name);
          return c.library_exists.value_or(fs_.exists(name));
        },
        kLocations, [&](int32_t step) { steps.push_back(step); });
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(block.current_file, c.current_file);
    EXPECT_EQ(block.item_names[0], c.title);
    EXPECT_EQ(steps, c.steps);
    if (!c.saved.empty()) {
      EXPECT_EQ(asked, std::vector<std::string>{c.saved + ".QSB"});
    }
  }
}

TEST_F(SavedListTest, TheSavedListIsLoadedAsSelectFileLoadsIt) {
  HandoverBlock block = block_;
  ASSERT_TRUE(restore_saved_list(
      fs_, block, "MEMBERS", [&](const std::string& name) { return fs_.exists(name); }, kLocations,
      [](int32_t) {}));
  members_.open_definition();
  const HandoverBlock& made = members_.block();
  EXPECT_EQ(block.item_names, made.item_names);
  EXPECT_EQ(block.item_lengths, made.item_lengths);
  EXPECT_EQ(block.item_count, 3);
  EXPECT_EQ(block.record_length, made.record_length);
  EXPECT_EQ(block.index_count, 1);
  EXPECT_EQ(block.used_count, 2);
  EXPECT_EQ(block.high_record, made.high_record);
  EXPECT_EQ(block.capacity, made.capacity);
}

// A file that the file-exists test counts as there (a drive not ready) and that cannot be read fails at
// the step reading the definition, with the file system's number.
TEST_F(SavedListTest, AListThatCannotBeReadRaisesAtItsStep) {
  HandoverBlock block = block_;
  int32_t last_step = 0;
  EXPECT_RAISES(restore_saved_list(
                    fs_, block, "GONE", [](const std::string&) { return true; }, kLocations,
                    [&](int32_t step) { last_step = step; }),
                error_number::kFileNotFound);
  EXPECT_EQ(last_step, 20);
}

}  // namespace
}  // namespace rd
