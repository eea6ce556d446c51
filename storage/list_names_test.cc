#include "storage/list_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_drive_test_util.h"

namespace rd {
namespace {

TEST(ListFileNameTest, TakesTheExtensionsInTableOrder) {
  const char* kExpected[] = {"B:CLIENTS.QSB", "B:CLIENTS.DAT", "B:CLIENTS.KY1", "B:CLIENTS.KY2",
                             "B:CLIENTS.KY3"};
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(list_file_name("B:CLIENTS", kind), kExpected[kind]);
  EXPECT_EQ(kDataFileKind, 1);
  EXPECT_EQ(list_file_name("X", index_file_kind(3)), "X.KY3");
}

struct TrimCase {
  const char* text;
  int run;
  const char* expected;
};

TEST(TrimTest, EndsTheTextWhereARunOfBlanksBegins) {
  const std::string eighteen(18, ' ');
  const std::string seventeen(17, ' ');
  const TrimCase kCases[] = {
      {"SMITH     ", 18, "SMITH"},                                     // trailing blanks go
      {"MY CLIENTS               ", 18, "MY CLIENTS"},                 // title of two words, then blanks
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 18, "ABCDEFGHIJKLMNOPQRSTUVWXY"},  // a full 25-character title is whole
      {"", 18, ""},                                                    // empty stays empty
      {"              ", 18, ""},                                      // all blanks
      {"  LEADING", 18, "  LEADING"},                                  // leading blanks stay
      {"CITY            STATE   ", 12, "CITY"},                        // reports end at a run of 12
      {"CITY            STATE   ", 18, "CITY            STATE"},       // 16 blanks do not end a name
  };
  for (const TrimCase& c : kCases)
    EXPECT_EQ(trim(c.text, c.run), c.expected) << '"' << c.text << "\" run " << c.run;

  EXPECT_EQ(trim("FIRST" + eighteen + "SECOND"), "FIRST");
  EXPECT_EQ(trim("FIRST" + seventeen + "SECOND"), "FIRST" + seventeen + "SECOND");
}

class ListFileExistsTest : public TempDriveTest {};

TEST_F(ListFileExistsTest, TellsFilesFromMissingNamesAndDirectories) {
  EXPECT_FALSE(list_file_exists(fs_, "CLIENTS.QSB"));
  set_file_bytes("CLIENTS.QSB", {1, 2, 3});
  EXPECT_TRUE(list_file_exists(fs_, "CLIENTS.QSB"));
  EXPECT_TRUE(list_file_exists(fs_, "clients.qsb"));  // the file system keeps names in capitals
  std::filesystem::create_directory(host_path("FOLDER.DAT"));
  EXPECT_TRUE(list_file_exists(fs_, "FOLDER.DAT"));  // there, and opening it says it is a directory
}

}  // namespace
}  // namespace rd
