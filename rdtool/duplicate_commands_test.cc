// rdtool duplicates as a user runs it: the groups of a list listed and written as CSV, the items
// chosen by their names or by --items, --remove and --dry-run, a removal compared byte for byte with the
// same deletions made in Update File, and a removal cut short by a full disk.

#include "rdtool/duplicate_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"
#include "rdtool/rdtool_run_test.h"
#include "testing/faulty_file_system.h"
#include "testing/locking_child.h"
#include "testing/system_harness.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// Items Name (20, primary index), Street (25), Zip (5, cross index 1), City (12, cross index 2).
ListSpec addressee_spec() {
  ListSpec spec;
  spec.items = {{"Name", 20}, {"Street", 25}, {"Zip", 5}, {"City", 12}};
  spec.index_items = {1, 3, 4};
  spec.reserved = 20;
  return spec;
}

// The records, in code page 437: 3 and 5 are one addressee written two ways, 8 is near them (an
// apartment more), 6 and 7 are near (another letter, Ave and Avenue), 9 and 10 are one (accents
// folded, ß as ss).
const std::vector<std::vector<std::string>> kRecords = {
    {"SMITH John", "12 Main Street", "12345", "Leeds"},  // 3
    {"Brown Ann", "1 Elm Road", "12345", "Leeds"},       // 4
    {"smith, john", "12 MAIN ST.", "12345", "Leeds"},    // 5
    {"Johnson Mary", "7 Park Ave", "54321", "York"},     // 6
    {"Johnsen Mary", "7 Park Avenue", "54321", "York"},  // 7
    {"Smith John", "12 Main St #4", "12345", "Leeds"},   // 8
    {"M\x81ller J\x94rg",
     "Hauptstra\xE1"
     "e 1",
     "10115", "Berlin"},                                   // 9
    {"MULLER JORG", "Hauptstrasse 1", "10115", "Berlin"},  // 10
};

void make_members(FileSystem& files) {
  TestList list(files, addressee_spec());
  list.create();
  for (const auto& values : kRecords) list.add(values);
}

class DuplicatesTest : public RdtoolRunTest {
 protected:
  std::map<std::string, std::vector<uint8_t>> list_bytes(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (const char* extension : {".QSB", ".DAT", ".KY1", ".KY2", ".KY3"})
      bytes[extension] = read_file_bytes(dir / (std::string("MEMBERS") + extension));
    return bytes;
  }
  std::string read_host_file(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

constexpr const char* kGroups =
    "exact group 1: 2 records\n"
    "  record 3: SMITH John | 12 Main Street | 12345\n"
    "  record 5: smith, john | 12 MAIN ST. | 12345\n"
    "near group 2: 3 records, similarity 0.93\n"
    "  record 3: SMITH John | 12 Main Street | 12345\n"
    "  record 5: smith, john | 12 MAIN ST. | 12345\n"
    "  record 8: Smith John | 12 Main St #4 | 12345\n"
    "near group 3: 2 records, similarity 0.96\n"
    "  record 6: Johnson Mary | 7 Park Ave | 54321\n"
    "  record 7: Johnsen Mary | 7 Park Avenue | 54321\n"
    "exact group 4: 2 records\n"
    "  record 9: Müller Jörg | Hauptstraße 1 | 10115\n"
    "  record 10: MULLER JORG | Hauptstrasse 1 | 10115\n";

TEST_F(DuplicatesTest, ListsTheGroupsOnTheItemsTheNamesSuggest) {
  make_members(fs_);
  const auto before = list_bytes(dir_);
  const Run listed = run({"duplicates", "members"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.out,
            std::string("MEMBERS: 8 records compared on Name, Street, Zip; near: Jaro-Winkler similarity "
                        "0.90 or more in each item\n") +
                kGroups + "MEMBERS: 2 exact groups, 2 near groups\n");
  EXPECT_EQ(list_bytes(dir_), before) << "nothing written";
}

TEST_F(DuplicatesTest, ItemsNamedByItemsWithoutTheZipFindOtherGroups) {
  make_members(fs_);
  // On the city alone: Leeds, York and Berlin each a group.
  const Run by_city = run({"duplicates", "--items", "city", "MEMBERS"});
  EXPECT_EQ(by_city.status, 0) << by_city.err;
  EXPECT_TRUE(by_city.out.starts_with("MEMBERS: 8 records compared on City;")) << by_city.out;
  EXPECT_TRUE(by_city.out.ends_with("MEMBERS: 3 exact groups, 0 near groups\n")) << by_city.out;

  const Run unknown = run({"duplicates", "--items", "Name,Phone", "MEMBERS"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "rdtool duplicates: --items: the list has no item \"Phone\"; its items are Name, Street, Zip, "
            "City\n");
  EXPECT_EQ(unknown.out, "");
}

TEST_F(DuplicatesTest, RemoveOnItemsWithoutANameIsRefused) {
  make_members(fs_);
  const auto before = list_bytes(dir_);
  const Run refused = run({"duplicates", "--items", "City", "--remove", "MEMBERS"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err,
      "rdtool duplicates: --remove deletes records only when a name is among the items compared; add an "
      "item whose name holds \"name\" to --items\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(list_bytes(dir_), before);
}

TEST_F(DuplicatesTest, AListWhoseItemNamesSuggestNothingNeedsItems) {
  ListSpec spec;
  spec.items = {{"Code", 5}, {"Notes", 20}};
  TestList list(fs_, spec);
  list.create();
  list.add({"A1", "x"});
  const Run refused = run({"duplicates", "MEMBERS"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err,
      "rdtool duplicates: MEMBERS: no item's name suggests a name, street, zip or city; name the items to "
      "compare with --items\n");
  EXPECT_EQ(run({"duplicates", "--items", "notes", "MEMBERS"}).status, 0);
}

// A value is shown on one line, whatever it holds: a line break as its code.
TEST_F(DuplicatesTest, ValuesAreShownSafely) {
  TestList list(fs_, addressee_spec());
  list.create();
  list.add({"Ann\nLee", "1 Elm St", "12345"});
  list.add({"ANN\nLEE", "1 Elm Street", "12345"});
  const Run listed = run({"duplicates", "MEMBERS"});
  EXPECT_NE(listed.out.find("  record 3: Ann\\x0ALee | 1 Elm St | 12345\n"), std::string::npos) << listed.out;
}

// A list another process has current is neither read nor written.
TEST_F(DuplicatesTest, AListInUseByAnotherUserIsRefused) {
  make_members(fs_);
  const auto before = list_bytes(dir_);
  LockingChild roster_desk(fs_, "MEMBERS");
  ASSERT_TRUE(roster_desk.holds());
  const Run refused = run({"duplicates", "--remove", "MEMBERS"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(
      refused.err,
      "rdtool duplicates: the list MEMBERS is in use by another user; try again once Roster Desk has left "
      "it\n");
  EXPECT_EQ(list_bytes(dir_), before);
}

TEST_F(DuplicatesTest, GroupsAsCsv) {
  make_members(fs_);
  const std::string file = (dir_ / "groups.csv").string();
  const Run written = run({"duplicates", "MEMBERS", "--csv", file});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "MEMBERS: 2 exact groups, 2 near groups written to " + file + "\n");
  EXPECT_EQ(read_host_file("groups.csv"),
            "group,kind,similarity,record,Name,Street,Zip\r\n"
            "1,exact,1.00,3,SMITH John,12 Main Street,12345\r\n"
            "1,exact,1.00,5,\"smith, john\",12 MAIN ST.,12345\r\n"
            "2,near,0.93,3,SMITH John,12 Main Street,12345\r\n"
            "2,near,0.93,5,\"smith, john\",12 MAIN ST.,12345\r\n"
            "2,near,0.93,8,Smith John,12 Main St #4,12345\r\n"
            "3,near,0.96,6,Johnson Mary,7 Park Ave,54321\r\n"
            "3,near,0.96,7,Johnsen Mary,7 Park Avenue,54321\r\n"
            "4,exact,1.00,9,Müller Jörg,Hauptstraße 1,10115\r\n"
            "4,exact,1.00,10,MULLER JORG,Hauptstrasse 1,10115\r\n");
}

TEST_F(DuplicatesTest, DryRunTellsWhatRemoveWouldDeleteAndDeletesNothing) {
  make_members(fs_);
  const auto before = list_bytes(dir_);
  const Run dry = run({"duplicates", "--remove", "--dry-run", "MEMBERS"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_TRUE(
      dry.out.ends_with("MEMBERS: 2 exact groups, 2 near groups\n"
                        "MEMBERS: record 5 would be deleted (exact group 1)\n"
                        "MEMBERS: record 10 would be deleted (exact group 4)\n"
                        "MEMBERS: 2 records would be deleted; nothing deleted (--dry-run)\n"))
      << dry.out;
  EXPECT_EQ(list_bytes(dir_), before);

  const Run alone = run({"duplicates", "--dry-run", "MEMBERS"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "rdtool duplicates: --dry-run goes with --remove\n");
}

// The list after --remove is, byte for byte, the list in which Update File deleted the same records; it
// checks clean, and the groups left are the near ones.
TEST_F(DuplicatesTest, RemoveDeletesAsUpdateFileDoes) {
  make_members(fs_);
  const Run removed = run({"duplicates", "--remove", "MEMBERS"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_TRUE(
      removed.out.ends_with("MEMBERS: record 5 deleted (exact group 1)\n"
                            "MEMBERS: record 10 deleted (exact group 4)\n"
                            "MEMBERS: 2 records deleted; near groups are only listed\n"))
      << removed.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MEMBERS.JNL"));
  const Run check = run({"check", "MEMBERS"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "MEMBERS: clean: 6 records in use of 20, 3 indexes\n");
  EXPECT_TRUE(run({"duplicates", "MEMBERS"}).out.ends_with("MEMBERS: 0 exact groups, 2 near groups\n"));

  SystemHarness system;
  make_members(system.files());
  // Update File, the look-up prompt by the primary index, each record found by its name and deleted.
  system.type("UF{RET}MEMBERS{RET}{RET}smith, john{RET}D{RET}Y{RET}MULLER JORG{RET}D{RET}Y{RET}{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(list_bytes(system.drive_c()), list_bytes(dir_));
}

// The disk fills up part way through the removal: it is told as not done, and the list is as it was.
TEST_F(DuplicatesTest, ARemovalCutShortLeavesTheListAsItWas) {
  make_members(fs_);
  const auto before = list_bytes(dir_);
  faulty_.fail(
      {.call = FaultyFileSystem::Call::kWrite, .nth = 3, .fault = FaultyFileSystem::Fault::kDiskFull});
  const Run removal = run({"duplicates", "--remove", "MEMBERS"});
  EXPECT_EQ(removal.status, 2);
  EXPECT_EQ(faulty_.failures(), 1);
  EXPECT_TRUE(removal.err.starts_with("rdtool duplicates: could not write the list MEMBERS: error 61"))
      << removal.err;
  EXPECT_TRUE(removal.err.ends_with("; nothing deleted, the list is as it was\n")) << removal.err;
  EXPECT_EQ(removal.out.find("deleted"), std::string::npos) << removal.out;
  EXPECT_EQ(list_bytes(dir_), before);
}

}  // namespace
}  // namespace rd
