#include "combine/copy_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "combine/combine_test_fixture.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Worked by hand: an entry of the journal is 18 bytes and the file's name without the drive (11 for
// "MEMBERS.DAT", 7 for "BIG.DAT"), an entry of old bytes 512 more, and the journal opens with its
// header of 16 bytes.
struct RoomCase {
  const char* what;
  const char* to;
  int record_length;
  DataHeader header;
  int records;
  std::vector<uint64_t> index_sizes;
  uint64_t room;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.what; }

const RoomCase kRoomCases[] = {
    // The data file is one block of 480 bytes, whatever the copy fills in it: 16 + (102 + 534) for it
    // (each file named by its extension: its old length with its sample, 18 + 4 + 80; a block 18 + 4 +
    // 512), 102 + 2 x 534 for the 1,024 bytes of index 1 and 102 + 4 x 534 for the 2,048 of index 2.
    {"a small list: its whole data file and every index block",
     "MEMBERS",
     40,
     {12, 4, 4, 1},
     6,
     {1024, 2048},
     16 + 636 + 1170 + 2238},
    // 18 freed records (500 - 2 - 480), each in at most two blocks; 32 appended from byte 50,000 to
    // 53,200, blocks 97 to 103; the header's block: 44 blocks of 22 + 512, and an empty index.
    {"a big data file on drive B: the blocks of the records filled",
     "B:BIG",
     100,
     {1000, 500, 3, 480},
     50,
     {0},
     16 + 102 + 44 * 534 + 102},
    // More freed records than records copied: only as many are reused, the rest is not appended.
    {"fewer records than freed ones", "B:BIG", 100, {1000, 500, 3, 480}, 4, {0}, 16 + 102 + 9 * 534 + 102},
    // A header that counts more in use than handed out reuses none: the header's block, and records 11
    // and 12 in blocks 1 and 2.
    {"a header of impossible counts", "B:BIG", 100, {1000, 10, 0, 20}, 2, {0}, 16 + 102 + 3 * 534 + 102},
};

class CopyRoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(CopyRoomTest, TellsTheJournalOfTheBlocksTheCopyOverwrites) {
  const RoomCase& c = GetParam();
  EXPECT_EQ(copy_journal_room(c.to, c.record_length, c.header, c.records, c.index_sizes), c.room);
}

INSTANTIATE_TEST_SUITE_P(Lists, CopyRoomTest, ::testing::ValuesIn(kRoomCases),
                         [](const auto& info) { return test_name(info.param.what); });

// A copy into a list with a freed record and three indexes, the rest appended: its journal, as long as it
// ever is on the disk, takes no more than the room told for it before the copy.
class CopyJournalTest : public CombineTest {};

TEST_F(CopyJournalTest, TheJournalOfACopyTakesNoMoreThanTheRoomTold) {
  ListSpec members;
  members.index_items = {1, 3, 2};
  members.reserved = 300;
  TestList to = make_list(members, {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}});
  release(to, 4);
  ListSpec add;
  add.name = "ADD";
  add.reserved = 200;
  add.items = {{"Surname", 30}, {"Town", 12}};
  TestList from = make_list(add);
  for (int i = 0; i < 200; ++i) from.add({"Name" + std::to_string(i), "Town" + std::to_string(i % 7)});

  std::vector<uint64_t> index_sizes;
  for (const char* index : {"MEMBERS.KY1", "MEMBERS.KY2", "MEMBERS.KY3"})
    index_sizes.push_back(std::filesystem::file_size(system.drive_c() / index));
  const std::array<int16_t, 4> header = to.header();
  const uint64_t room = copy_journal_room("MEMBERS", to.block().record_length,
                                          {header[0], header[1], header[2], header[3]}, 200, index_sizes);
  system.files().start_journal();
  run("CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}Y{RET}");
  ASSERT_EQ(to.header()[3], 201) << system.screen().dump();
  size_t longest = 0;
  for (const FaultyFileSystem::Change& change : system.files().journal()) {
    if (change.file == system.drive_c() / "MEMBERS.JNL" && change.bytes)
      longest = std::max(longest, change.bytes->size());
  }
  EXPECT_GT(longest, 0u);
  EXPECT_LE(longest, room);
}

}  // namespace
}  // namespace rd
