// A list's files copied under another name while a change of the list was cut short, its journal among
// them, as a user copies them by hand: each journal rolls back its own list's files and no other's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/btree_keyed_access.h"
#include "rdtool/rdtool_commands.h"
#include "rdtool/rdtool_run_test.h"
#include "storage/list_change.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

constexpr const char* kHeader = "Last name,First name,Address,Address/2,City,copies\r\n";
constexpr const char* kExtensions[] = {".QSB", ".DAT", ".KY1", ".KY2", ".KY3", ".JNL"};

class CopiedListJournalTest : public RdtoolRunTest {
 protected:
  // CLUB, of two records, then an import of `rows` rows into it killed part way through the writes its
  // commit makes: its journal is left, the list's files half changed.
  void club_with_an_import_cut_short(int rows) {
    TestList club(fs_, address_spec("CLUB", rows + 10));
    club.create();
    club.add({"SMITH", "JOHN", "1 Main St", "", "SPRINGFIELD"});
    club.add({"BROWN", "ANN", "2 Elm St", "Flat 3", "CAPITAL CITY"});
    std::string csv = kHeader;
    for (int n = 0; n < rows; ++n)
      csv += "NAME" + std::to_string(n) + ",FIRST,STREET,,TOWN" + std::to_string(n % 7) + ",1\r\n";
    std::ofstream(dir_ / "big.csv", std::ios::binary) << csv;
    before_ = run({"export", "CLUB"}).out;
    faulty_.start_journal();
    ASSERT_EQ(run({"import", "CLUB", (dir_ / "big.csv").string()}).status, 0);
    faulty_.restore_after_write(faulty_.journal_writes() / 2);
    ASSERT_EQ(journal_effect(fs_, "CLUB.JNL"), JournalEffect::kUndo) << "a change cut short";
  }
  // Copies the files of list `from` there are, its journal included, to list `to`.
  void copy_list(const std::string& from, const std::string& to) const {
    for (const char* extension : kExtensions) {
      if (std::filesystem::exists(dir_ / (from + extension)))
        std::filesystem::copy_file(dir_ / (from + extension), dir_ / (to + extension));
    }
  }

  std::string before_;  // CLUB's records before the import, as rdtool export gives them
};

// As a user tried it: the import killed, CLUB's files copied to NEW, CLUB exported, a small import into
// CLUB, NEW exported. CLUB keeps its two new records and checks clean; NEW is rolled back to CLUB as it
// was before the import cut short.
TEST_F(CopiedListJournalTest, TheCopysJournalRollsBackTheCopyAndLeavesTheOriginal) {
  club_with_an_import_cut_short(3000);
  copy_list("CLUB", "NEW");
  const Run club = run({"export", "CLUB"});
  EXPECT_EQ(club.out, before_);
  EXPECT_NE(club.err.find("a change cut short was undone (CLUB.JNL)"), std::string::npos) << club.err;
  std::ofstream(dir_ / "two.csv", std::ios::binary) << kHeader << "GREEN,TOM,3 Oak St,,TOWN,1\r\n"
                                                    << "WHITE,EVE,4 Ash St,,TOWN,1\r\n";
  ASSERT_EQ(run({"import", "CLUB", (dir_ / "two.csv").string()}).status, 0);
  const std::string club_after = run({"export", "CLUB"}).out;
  const Run copy = run({"export", "NEW"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, before_) << "the copy as CLUB was before the import";
  EXPECT_NE(copy.err.find("a change cut short was undone (NEW.JNL)"), std::string::npos) << copy.err;
  const Run checked = run({"check", "CLUB"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("CLUB: clean: 4 records"), std::string::npos) << checked.out;
  EXPECT_EQ(run({"export", "CLUB"}).out, club_after);
  const Run copy_checked = run({"check", "NEW"});
  EXPECT_EQ(copy_checked.status, 0) << copy_checked.out << copy_checked.err;
}

// Every file of a list, by extension: its bytes, or none when it is not there.
std::vector<std::optional<std::vector<uint8_t>>> files_of(const std::filesystem::path& dir,
                                                          const std::string& base) {
  std::vector<std::optional<std::vector<uint8_t>>> bytes;
  for (const char* extension : kExtensions) {
    const std::filesystem::path path = dir / (base + extension);
    bytes.push_back(std::filesystem::exists(path) ? std::optional(read_file_bytes(path)) : std::nullopt);
  }
  return bytes;
}

// CLUB's journal renamed beside another list of the same layout, and CLUB's files renamed by hand while
// its journal stays, another list's files then put under CLUB's name: the journal is never rolled over
// files it was not written for. The list is told unreadable (156), every file left as it was; the
// journal given the name of the files it was written for rolls them back.
TEST_F(CopiedListJournalTest, AJournalBesideFilesItWasNotWrittenForIsRefusedChangingNothing) {
  club_with_an_import_cut_short(3000);
  for (const char* extension : kExtensions) {
    if (std::filesystem::exists(dir_ / ("CLUB" + std::string(extension))) && std::string(extension) != ".JNL")
      std::filesystem::rename(dir_ / ("CLUB" + std::string(extension)),
                              dir_ / ("MOVED" + std::string(extension)));
  }
  // OTHER: a list of the same items, made and changed on its own.
  TestList other_list(fs_, address_spec("OTHER", 500));
  other_list.create();
  other_list.add({"GREEN", "TOM", "3 Oak St", "", "TOWN"});
  const std::string other_records = run({"export", "OTHER"}).out;

  // The journal renamed to OTHER's name.
  if (std::filesystem::exists(dir_ / "OTHER.JNL"))
    std::filesystem::rename(dir_ / "OTHER.JNL", dir_ / "KEPT.JNL");
  std::filesystem::copy_file(dir_ / "CLUB.JNL", dir_ / "OTHER.JNL");
  const auto other = files_of(dir_, "OTHER");
  const Run refused = run({"export", "OTHER"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("156"), std::string::npos) << refused.err;
  EXPECT_EQ(files_of(dir_, "OTHER"), other) << "nothing rolled back";
  std::filesystem::remove(dir_ / "OTHER.JNL");
  EXPECT_EQ(run({"export", "OTHER"}).out, other_records);
  EXPECT_EQ(run({"check", "OTHER"}).status, 0);

  // OTHER's files under CLUB's name, CLUB's journal still there.
  for (const char* extension : kExtensions) {
    if (std::filesystem::exists(dir_ / ("OTHER" + std::string(extension))))
      std::filesystem::copy_file(dir_ / ("OTHER" + std::string(extension)),
                                 dir_ / ("CLUB" + std::string(extension)));
  }
  const auto club = files_of(dir_, "CLUB");
  const auto moved = files_of(dir_, "MOVED");
  EXPECT_NE(run({"export", "CLUB"}).err.find("156"), std::string::npos);
  EXPECT_EQ(files_of(dir_, "CLUB"), club) << "nothing rolled back";
  EXPECT_EQ(files_of(dir_, "MOVED"), moved) << "no other list touched";

  // The journal moved to the files it was written for rolls them back.
  std::filesystem::rename(dir_ / "CLUB.JNL", dir_ / "MOVED.JNL");
  EXPECT_EQ(run({"export", "MOVED"}).out, before_);
  EXPECT_EQ(run({"check", "MOVED"}).status, 0);
}

}  // namespace
}  // namespace rd
