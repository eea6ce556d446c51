#include "rdstart/fatal_error_line.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

struct LineCase {
  FatalError error;
  const char* line;
};

const LineCase kLines[] = {
    {{142, 2000, "data header: high_record 9"}, "rdstart: error 142 at 2000: data header: high_record 9"},
    // No detail: nothing after the location.
    {{53, 1200, ""}, "rdstart: error 53 at 1200"},
    // An error outside any numbered step.
    {{51, 0, "index"}, "rdstart: error 51 at 0: index"},
    // A detail never breaks the line and sends the terminal nothing: control characters (a name typed
    // with a tab, an escape sequence read from a file) are shown escaped.
    {{64, 1040, "bad name A\tB\nC\x7f"}, "rdstart: error 64 at 1040: bad name A\\x09B\\x0AC\\x7F"},
    {{140, 6040, "format \x1b]0;owned\x07"}, "rdstart: error 140 at 6040: format \\x1B]0;owned\\x07"},
    // Bytes above 127 that are no UTF-8 (code page 437 letters in a name) are shown escaped too.
    {{53, 1040, "MEMB\x84R.QSB"}, "rdstart: error 53 at 1040: MEMB\\x84R.QSB"},
};

TEST(FatalErrorLineTest, NumberLocationAndDetail) {
  for (const LineCase& c : kLines) EXPECT_EQ(fatal_error_line(c.error), c.line);
}

// A detail that carries a long run of a damaged file's bytes is cut, so the line stays a line.
TEST(FatalErrorLineTest, ALongDetailIsCut) {
  const std::string line = fatal_error_line({145, 1040, std::string(100000, 'x')});
  EXPECT_EQ(line, "rdstart: error 145 at 1040: " + std::string(kShownDetailLength, 'x') + "...");
}

// The whole system: a list whose data header says more records were handed out than the file holds. The
// fatal-error screen shows 142 and the location; the detail reaches the line rdstart writes.
TEST(FatalErrorLineTest, DamagedDataHeaderGivesItsDetail) {
  SystemHarness system;
  ListSpec spec;
  spec.reserved = 5;  // capacity 7: the header, the assumed values and five records
  TestList(system.files(), spec).create();
  {
    std::fstream data(system.drive_c() / "MEMBERS.DAT", std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(3);  // high_record, bytes 4-5
    data.put(9).put(0);
  }
  system.type("SF{RET}MEMBERS{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);

  const VirtualScreen& shown = system.terminal().screens_at_waits().back();
  EXPECT_EQ(shown.row_text(23).substr(0, 20), "* * FATAL ERROR: 142");
  EXPECT_EQ(shown.row_text(24).substr(0, 23), "* * LINE NUMBER:   1040");
  ASSERT_TRUE(system.fatal_error().has_value());
  EXPECT_EQ(*system.fatal_error(), (FatalError{142, 1040, "data header: high_record 9"}));
  EXPECT_EQ(fatal_error_line(*system.fatal_error()),
            "rdstart: error 142 at 1040: data header: high_record 9");
}

TEST(FatalErrorLineTest, ARunThatEndsWithEndKeepsNoFatalError) {
  SystemHarness system;
  system.type("EN{RET}");
  EXPECT_EQ(system.run(), RunEnd::kEnded);
  EXPECT_FALSE(system.fatal_error().has_value());
}

}  // namespace
}  // namespace rd
