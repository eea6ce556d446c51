// Combine Files shows the first item of each record it copies: drawn at most once per interval of the
// screen driver's clock, never once per record, and the screens the user is left with are as when every
// record is drawn.

#include <gtest/gtest.h>

#include "combine/combine_test_fixture.h"

namespace rd {
namespace {

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

ListSpec to_spec() {
  ListSpec spec;
  spec.index_items = {1, 3, 0};
  spec.reserved = 80;
  return spec;
}

ListSpec add_spec() {
  ListSpec spec;
  spec.name = "ADD";
  spec.items = {{"Surname", 30}, {"Town", 12}};
  spec.reserved = 80;
  return spec;
}

constexpr const char* kUpToAccept = "CF{RET}ADD{RET}MEMBERS{RET}1{RET}3{RET}";

class CopyProgressTest : public CombineTest {
 protected:
  // `count` Add File records, "R3" on, each in a town of its own.
  std::vector<std::vector<std::string>> records(int count) {
    std::vector<std::vector<std::string>> out;
    for (int r = 3; r < 3 + count; ++r) out.push_back({"R" + std::to_string(r), "T" + std::to_string(r)});
    return out;
  }
};

TEST_F(CopyProgressTest, RecordsReusedAndAppendedAreNotDrawnOneByOne) {
  TestList members = make_list(to_spec(), {{"Smith", "Ann", "Leeds"}, {"Gone", "", "Ely"}});
  release(members, 4);
  make_list(add_spec(), records(60));
  system.screen_clock().set_step(0);  // the whole copy within one interval
  // The drawings up to the Accept prompt, then those of the whole command from the start again.
  run(kUpToAccept);
  const int up_to_accept = system.terminal().shows();
  run(std::string(kUpToAccept) + "Y{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  EXPECT_EQ(members.header()[1], 63) << "one record reused, 59 appended";
  // The answer, "Copying ...", "Indexing by ..." and each index's item, then the menu.
  const int copy_shows = system.terminal().shows() - 2 * up_to_accept;
  EXPECT_LE(copy_shows, 12) << "drawn for each of 60 records";
}

// The copy ends in the reused records with a record lost: the report of the loss stands over the last
// record's item, as it did when every record was drawn.
TEST_F(CopyProgressTest, TheLossReportedStandsOverTheLastItemCopied) {
  TestList members =
      make_list(to_spec(), {{"Smith", "Ann", "Leeds"}, {"A", "", "B"}, {"C", "", "D"}, {"E", "", "F"}});
  for (int record : {4, 5, 6}) release(members, record);
  make_list(add_spec(), records(3));
  system.screen_clock().set_step(0);
  const int reads_before = system.files().calls(Call::kRead, "ADD.DAT");
  run(kUpToAccept);
  const int before_copy = system.files().calls(Call::kRead, "ADD.DAT") - reads_before;
  system.files().fail(
      {.call = Call::kRead, .nth = before_copy + 4 - 2, .fault = Fault::kDeviceError, .file = "ADD.DAT"});
  run(std::string(kUpToAccept) + "Y{RET}");
  ASSERT_EQ(system.fatal_error(), std::nullopt);
  const VirtualScreen& report = screen_at_wait();
  EXPECT_EQ(report.row_text(5).substr(0, 16), "    Copying R5  ") << report.dump();
  EXPECT_EQ(report.row_text(7).substr(0, 39), " 1 Records lost due to disk read errors") << report.dump();
}

}  // namespace
}  // namespace rd
