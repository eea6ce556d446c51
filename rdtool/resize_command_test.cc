// rdtool resize as a user runs it: the items named by number or by their column name, what it prints
// for values cut or to be cut and for a print format whose item no longer fits, the export afterwards,
// the command line it refuses, and a list another process has in use.

#include "rdtool/resize_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/change_journal.h"
#include "index/btree_keyed_access.h"
#include "labels/print_format.h"
#include "rdtool/rdtool_commands.h"
#include "rdtool/rdtool_run_test.h"
#include "testing/fake_disk_services.h"
#include "testing/locking_child.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// The expected texts call the two people added here records 3 and 4. CAPITAL CITY fills City's 12
// characters exactly, so a shorter City cuts it, while JOHN, ANN and FLAT 2 leave room for a
// shorter First name and Address/2.
class ResizeCommandTest : public RdtoolRunTest {
 protected:
  ResizeCommandTest() : disks_(drives_), list_(fs_, spec()) {
    // disk_ is inherited and disks_ belongs to this class: after the assignment the free space a
    // test sets on disks_ is the one the command reports.
    disk_ = &disks_;
    list_.create();
    list_.set_assumed_values({"", "", "", "", "SPRINGFIELD"}, 2);
    list_.add({"SMITH", "JOHN", "12 ELM STREET", "", "SPRINGFIELD"});
    list_.add({"BROWN", "ANN", "4 OAK AVENUE", "FLAT 2", "CAPITAL CITY"});
  }

  static ListSpec spec() { return address_spec(); }

  std::vector<uint8_t> data_bytes() { return file_bytes("MEMBERS.DAT"); }

  FakeDiskServices disks_;
  TestList list_;
};

TEST_F(ResizeCommandTest, ItemsByNumberOrName_ResizedTheExportShowingTheSameValues) {
  const Run before = run({"export", "MEMBERS"});
  // The items are named out of order and in three ways: in lower case, as the list spells them,
  // and by number, 2 being First name. The local run hides the method of that name even in its own
  // initialiser, hence this->.
  const Run run = this->run({"resize", "MEMBERS", "city=30", "Address/2=8", "2=6"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The report follows the items' order in the list, not the command's. The record length carries
  // the sum of the changes: 80 - 4 - 12 + 18 = 82.
  EXPECT_EQ(run.out,
            "MEMBERS: resized: First name 10 to 6, Address/2 20 to 8, City 12 to 30; records of 80 bytes "
            "now 82, room for 10 records kept; 2 indexes written anew\n"
            "MEMBERS: clean: 2 records in use of 10, 3 indexes\n");
  EXPECT_EQ(this->run({"check", "MEMBERS"}).status, 0);
  // Equal exports show that no value was cut: JOHN fits in 6 characters and FLAT 2 in 8.
  EXPECT_EQ(this->run({"export", "MEMBERS"}).out, before.out);
}

TEST_F(ResizeCommandTest, ValuesToCut_ToldAndNothingChangedUnlessTruncate) {
  const std::vector<uint8_t> before = data_bytes();
  // Seven characters keep SPRINGF of SPRINGFIELD and CAPITAL of CAPITAL CITY. The assumed value
  // counts as one of the three cuts, beside the two records. The status is 1, not 2, because the
  // command line is valid and the change is held back.
  const Run refused = run({"resize", "MEMBERS", "City=7"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "MEMBERS: the assumed values, City: \"SPRINGFIELD\" would be cut to \"SPRINGF\"\n"
            "MEMBERS: record 3, City: \"SPRINGFIELD\" would be cut to \"SPRINGF\"\n"
            "MEMBERS: record 4, City: \"CAPITAL CITY\" would be cut to \"CAPITAL\"\n"
            "MEMBERS: nothing resized: 3 values would be cut; --truncate cuts them\n");
  EXPECT_EQ(data_bytes(), before);

  const Run cut = run({"resize", "--truncate", "MEMBERS", "City=7"});
  EXPECT_EQ(cut.status, 0) << cut.err;
  // With --truncate the same three cuts are reported as done, and a record loses the 5 characters
  // taken from City: 80 - 5 = 75.
  EXPECT_EQ(cut.out,
            "MEMBERS: the assumed values, City: \"SPRINGFIELD\" cut to \"SPRINGF\"\n"
            "MEMBERS: record 3, City: \"SPRINGFIELD\" cut to \"SPRINGF\"\n"
            "MEMBERS: record 4, City: \"CAPITAL CITY\" cut to \"CAPITAL\"\n"
            "MEMBERS: resized: City 12 to 7; records of 80 bytes now 75, room for 10 records kept; 1 index "
            "written anew; 3 values cut\n"
            "MEMBERS: clean: 2 records in use of 10, 3 indexes\n");
  const Run exported = run({"export", "--order", "record", "MEMBERS"});
  EXPECT_NE(exported.out.find("SMITH,JOHN,12 ELM STREET,,SPRINGF,1\r\n"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("BROWN,ANN,4 OAK AVENUE,FLAT 2,CAPITAL,1\r\n"), std::string::npos);
}

TEST_F(ResizeCommandTest, AFormatWhoseItemNoLongerFits_IsNamed) {
  PrintFormat format;
  format.name = "LABELS  ";
  format.records_across = 1;
  format.label_width = 35;
  format.label_lines = 4;
  DefaultStartColumns(format);
  format.line_items[1] = {{1, 2}, {12, 1}};
  format.line_items[4] = {{1, 5}};
  {
    LibraryFile library = open_library_file(fs_, "MEMBERS");
    ASSERT_TRUE(StoreFormat(library, format));
  }
  const Run run = this->run({"resize", "MEMBERS", "City=40", "First name=12"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The two notices come ahead of the report and do not stop the resize: the status is 0 and
  // records grow by 2 + 28 to 110 bytes.
  EXPECT_EQ(run.out,
            "MEMBERS: print format LABELS: First name on line 1 from column 1 now ends at column 12, into "
            "Last name; the format is kept as it is, the item in its place (Define Print Formats moves it "
            "or widens the label)\n"
            "MEMBERS: print format LABELS: City on line 4 from column 1 now ends at column 40, past the "
            "label's width of 35; the format is kept as it is, the item in its place (Define Print Formats "
            "moves it or widens the label)\n"
            "MEMBERS: resized: First name 10 to 12, City 12 to 40; records of 80 bytes now 110, room for 10 "
            "records kept; 2 indexes written anew\n"
            "MEMBERS: clean: 2 records in use of 10, 3 indexes\n");
}

TEST_F(ResizeCommandTest, CommandLinesAndListsItRefuses) {
  // Status 2 goes with a message on standard error, for a command line or list that cannot be
  // read. Status 1 goes with a message on standard output, for a well-formed request that the list
  // refuses. So the unknown name Town and the unknown number 6 end differently.
  const struct {
    const char* why;
    std::vector<std::string> words;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {"no item length",
       {"resize", "MEMBERS"},
       2,
       "",
       "rdtool resize: give LIST ITEM=LENGTH..., at least 2 operands\n"
       "Try 'rdtool resize --help' for more information.\n"},
      {"no length",
       {"resize", "MEMBERS", "City"},
       2,
       "",
       "rdtool resize: MEMBERS: 'City' is not ITEM=LENGTH: an item's number or name, '=' and a number of "
       "characters\n"},
      {"a length not a number",
       {"resize", "MEMBERS", "City=-3"},
       2,
       "",
       "rdtool resize: MEMBERS: 'City=-3' is not ITEM=LENGTH: an item's number or name, '=' and a number of "
       "characters\n"},
      {"no such item",
       {"resize", "MEMBERS", "Town=5"},
       2,
       "",
       "rdtool resize: MEMBERS: the list has no item 'Town': its items are Last name, First name, Address, "
       "Address/2, City\n"},
      {"no item of that number",
       {"resize", "MEMBERS", "6=5"},
       1,
       "MEMBERS: nothing resized: the list has no item 6: its items are 1 to 5\n",
       ""},
      {"past the limit",
       {"resize", "MEMBERS", "City=67"},
       1,
       "MEMBERS: nothing resized: item 5 can be 1 to 66 characters long, not 67\n",
       ""},
      {"no such list",
       {"resize", "NOLIST", "City=5"},
       2,
       "",
       "rdtool resize: cannot read the list NOLIST: error 53: NOLIST.QSB\n"},
  };
  const std::vector<uint8_t> before = data_bytes();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Run run = this->run(c.words);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(data_bytes(), before);
}

TEST_F(ResizeCommandTest, ADriveWithoutRoom_IsToldAndNothingChanged) {
  const std::vector<uint8_t> before = data_bytes();
  // 10 units of 512 bytes are the 5120 bytes free in the message. The comparison stops before the
  // size needed, which the test leaves open.
  disks_.set_free_space('C', 10, 512);
  const Run run = this->run({"resize", "MEMBERS", "City=60"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.out.starts_with("MEMBERS: nothing resized: drive C has 5120 bytes free, and the resized "
                          "files with the journal of the change need "))
      << run.out;
  EXPECT_EQ(data_bytes(), before);
}

TEST_F(ResizeCommandTest, AListInUse_IsNotTouched) {
  LockingChild roster_desk(fs_, "MEMBERS");
  // Without this check a child that failed to take the lock would let the resize succeed, and the
  // failure would point at the command.
  ASSERT_TRUE(roster_desk.holds());
  const Run run = this->run({"resize", "MEMBERS", "City=20"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "rdtool resize: the list MEMBERS is in use by another user; try again once Roster Desk has left "
            "it\n");
}

}  // namespace
}  // namespace rd
