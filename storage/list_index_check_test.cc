#include "storage/list_index_check.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "index/btree_keyed_access.h"
#include "storage/data_file.h"
#include "storage/list_names.h"
#include "storage/storage_errors.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

const char* const kListFiles[] = {"MEMBERS.QSB", "MEMBERS.DAT", "MEMBERS.KY1", "MEMBERS.KY2"};

// Members under last name (index 1, keys of 15) and city (index 2, keys of 12); records of 40 bytes.
// The damages of the cases below reach into it, so its helpers are public.
class ListIndexCheckTest : public TempDriveTest {
 public:
  using TempDriveTest::set_file_bytes;

  ListIndexCheckTest() : list_(fs_, spec()) {
    int16_t status = 0;
    keys_.InitKeyedAccess(status, 10);
    list_.create();
  }
  static ListSpec spec() {
    ListSpec s;
    s.index_items = {1, 3, 0};
    return s;
  }
  void fill() {
    list_.add({"Smith", "Ann", "Leeds"});
    list_.add({"Brown", "Bob", "York"});
    list_.add({"Young", "Cat", "Bath"});
  }
  // Deletes record `record` as Update File does: its keys out of each index, then the record released.
  void remove(int record) {
    const std::vector<std::string> values = list_.values(record);
    open_indexes();
    for (int16_t j = 1; j <= 2; ++j) {
      int16_t status = 0;
      int16_t filed = static_cast<int16_t>(record);
      keys_.DeleteKey(status, j, filed, list_.key(j, values[j == 1 ? 0 : 2]));
      ASSERT_EQ(status, 0);
    }
    close_indexes();
    OpenDataFile(fs_, list_.block()).ReleaseRecord(record);
  }
  void open_indexes() {
    for (int16_t j = 1; j <= 2; ++j) {
      int16_t status = 0;
      keys_.OpenIndex(status, index_file(j), j);
      ASSERT_EQ(status, 0) << index_file(j);
    }
  }
  void close_indexes() {
    for (int16_t j = 1; j <= 2; ++j) {
      int16_t status = 0;
      keys_.CloseIndex(status, j);
    }
  }
  static std::string index_file(int j) { return list_file_name("MEMBERS", index_file_kind(j)); }
  // Opens the list as Update File does: the data file, then each index checked against it.
  void open_list() {
    const int used_count = OpenDataFile(fs_, list_.block()).header().used_count;
    open_indexes();
    const int kKeyLengths[] = {15, 12};
    for (int16_t j = 1; j <= 2; ++j)
      check_list_index(keys_, j, kKeyLengths[j - 1], used_count, index_file(j));
    close_indexes();
  }
  void patch_int(const std::string& file, size_t offset, int16_t value) {
    patch_file(file, offset, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)});
  }
  std::vector<std::vector<uint8_t>> list_bytes() const {
    std::vector<std::vector<uint8_t>> all;
    for (const char* name : kListFiles) all.push_back(file_bytes(name));
    return all;
  }

  TestList list_;
  BTreeKeyedAccess keys_{fs_};
  std::vector<uint8_t> primary_before_third_;  // MEMBERS.KY1 as it was before the third addition
};

TEST_F(ListIndexCheckTest, SoundListsOpen) {
  SCOPED_TRACE("new");
  open_list();
  fill();
  SCOPED_TRACE("filled");
  open_list();
  remove(4);
  SCOPED_TRACE("one deleted");
  open_list();
  remove(3);
  remove(5);
  SCOPED_TRACE("emptied");
  open_list();
  EXPECT_EQ(list_.header(), (std::array<int16_t, 4>{12, 5, 5, 0}));
}

struct Damage {
  const char* what;
  std::function<void(ListIndexCheckTest&)> damage;
  int16_t error;
  const char* detail;
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

// Offsets in the data file: the header's high_record and used_count.
constexpr size_t kHighRecord = 3;
constexpr size_t kUsedCount = 7;

class DamagedListIndexTest : public ListIndexCheckTest, public ::testing::WithParamInterface<Damage> {};

// Three members filed, then one file damaged: the data header still opens, and the open of the indexes
// refuses the list, reading only, with the number of what does not fit.
TEST_P(DamagedListIndexTest, IsRefusedWhenTheIndexesAreOpened) {
  list_.add({"Smith", "Ann", "Leeds"});
  list_.add({"Brown", "Bob", "York"});
  primary_before_third_ = file_bytes("MEMBERS.KY1");
  list_.add({"Young", "Cat", "Bath"});
  GetParam().damage(*this);
  const auto before = list_bytes();
  try {
    open_list();
    ADD_FAILURE() << "opened";
  } catch (const RaisedError& error) {
    EXPECT_EQ(error.number(), GetParam().error);
    EXPECT_EQ(error.detail(), GetParam().detail);
  }
  EXPECT_EQ(list_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedListIndexTest,
    ::testing::Values(
        Damage{"used_count 0", [](ListIndexCheckTest& t) { t.patch_int("MEMBERS.DAT", kUsedCount, 0); },
               error_number::kIndexCountDiffers, "MEMBERS.KY1 holds 3 entries, used_count is 0"},
        Damage{"used_count one short",
               [](ListIndexCheckTest& t) { t.patch_int("MEMBERS.DAT", kUsedCount, 2); },
               error_number::kIndexCountDiffers, "MEMBERS.KY1 holds 3 entries, used_count is 2"},
        // Records 3 to 5 in use, the header saying 3 and 4 with a count to match: the next addition
        // would overwrite record 5.
        Damage{"high_record below a record in use, used_count lowered with it",
               [](ListIndexCheckTest& t) {
                 t.patch_int("MEMBERS.DAT", kHighRecord, 4);
                 t.patch_int("MEMBERS.DAT", kUsedCount, 2);
               },
               error_number::kIndexCountDiffers, "MEMBERS.KY1 holds 3 entries, used_count is 2"},
        Damage{"an entry too many in the cross index",
               [](ListIndexCheckTest& t) {
                 int16_t status = 0;
                 t.keys_.OpenIndex(status, "MEMBERS.KY2", 2);
                 t.keys_.InsertKey(status, 2, 9, t.list_.key(2, "Ayr"));
                 ASSERT_EQ(status, 0);
                 t.keys_.CloseIndex(status, 2);
               },
               error_number::kIndexCountDiffers, "MEMBERS.KY2 holds 4 entries, used_count is 3"},
        Damage{"primary index put back from before the last addition",
               [](ListIndexCheckTest& t) { t.set_file_bytes("MEMBERS.KY1", t.primary_before_third_); },
               error_number::kIndexCountDiffers, "MEMBERS.KY1 holds 2 entries, used_count is 3"},
        // An index made for a list whose cross index is on an item of 10 characters.
        Damage{"cross index of another key length",
               [](ListIndexCheckTest& t) {
                 int16_t status = 0;
                 t.keys_.CreateIndex(status, "MEMBERS.KY2", 10, 20);
                 ASSERT_EQ(status, 0);
               },
               error_number::kIndexKeyLengthDiffers,
               "MEMBERS.KY2 holds keys of 10 characters, its item keys of 12"}),
    NameBy<&Damage::what>());

}  // namespace
}  // namespace rd
