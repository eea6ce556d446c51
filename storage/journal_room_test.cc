#include "storage/journal_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/change_journal.h"
#include "host/host_file_system.h"
#include "testing/faulty_file_system.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

TEST(JournalRoomTest, BlocksOverwrittenCountsTheBlocksOfTheBytesBelowTheOldLength) {
  struct Case {
    const char* what;
    uint64_t from, to, old_size, blocks;
  };
  const Case kCases[] = {
      {"nothing", 100, 100, 4096, 0},
      {"inside one block", 10, 20, 4096, 1},
      {"one whole block", 512, 1024, 4096, 1},
      {"across a block boundary", 500, 520, 4096, 2},
      {"three blocks and a byte", 0, 1537, 4096, 4},
      {"past the old length", 4096, 5000, 4096, 0},
      {"up to past the old length", 4000, 5000, 4096, 1},
      {"a file that was not there", 0, 512, 0, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(blocks_overwritten(c.from, c.to, c.old_size), c.blocks) << c.what;
  }
}

// A change through the journal overwrites whole blocks of two files, part of a third's last block, and
// grows a fourth: the journal it writes is exactly as long as the room told for it, or shorter where a
// file's last block is short.
TEST(JournalRoomTest, TheJournalOfAChangeTakesNoMoreThanItsRoom) {
  TemporaryDirectory drive_c;
  DriveMap drives(drive_c.path());
  HostFileSystem host(drives);
  FaultyFileSystem faulty(host);
  write_file_bytes(drive_c.path() / "LIST.DAT", std::vector<uint8_t>(8 * 512, 1));
  write_file_bytes(drive_c.path() / "LIST.KY1", std::vector<uint8_t>(4 * 512, 2));
  write_file_bytes(drive_c.path() / "LIST.KY2", std::vector<uint8_t>(700, 3));
  write_file_bytes(drive_c.path() / "LIST.KY3", std::vector<uint8_t>(512, 4));
  faulty.start_journal();
  {
    JournaledFileSystem journaled(faulty);
    journaled.begin_change("LIST.JNL");
    const std::vector<uint8_t> bytes(600, 9);
    journaled.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(1000, bytes);     // blocks 1 to 3
    journaled.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(3 * 512, bytes);  // 3 again, and 4
    journaled.open_bytes("LIST.KY1", OpenMode::kUpdate)->write_at(0, bytes);        // blocks 0 and 1
    journaled.open_bytes("LIST.KY2", OpenMode::kUpdate)->write_at(600, bytes);      // its short last block
    journaled.open_bytes("LIST.KY3", OpenMode::kUpdate)->write_at(512, bytes);      // grown: no old bytes
    journaled.commit_change();
  }
  size_t longest = 0;
  for (const FaultyFileSystem::Change& change : faulty.journal()) {
    if (change.file == drive_c.path() / "LIST.JNL" && change.bytes)
      longest = std::max(longest, change.bytes->size());
  }
  const OverwrittenFile kWhole[] = {{"LIST.DAT", 4}, {"LIST.KY1", 2}, {"LIST.KY3", 0}};
  const OverwrittenFile kWithShort[] = {{"LIST.DAT", 4}, {"LIST.KY1", 2}, {"LIST.KY2", 1}, {"LIST.KY3", 0}};
  const uint64_t whole = journal_room(kWhole);
  const uint64_t with_short = journal_room(kWithShort);
  // The short block's old bytes are 700 - 512 = 188 bytes, not 512.
  EXPECT_EQ(longest, with_short - (512 - 188));
  EXPECT_GT(longest, whole);
  // The drive is not part of the name the journal keeps.
  const OverwrittenFile kOnDriveB[] = {{"B:LIST.DAT", 4}, {"B:LIST.KY1", 2}, {"B:LIST.KY3", 0}};
  EXPECT_EQ(journal_room(kOnDriveB), whole);
}

}  // namespace
}  // namespace rd
