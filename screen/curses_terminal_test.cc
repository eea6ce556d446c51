#include "screen/curses_terminal.h"

#include <gtest/gtest.h>

namespace rd {
namespace {

TEST(TerminalTooSmallMessageTest, NamesTheSizesAndBothWaysOut) {
  EXPECT_EQ(terminal_too_small_message(60, 20),
            "Roster Desk needs a terminal of at least 80 columns by 24 rows (this one is 60 x 20). "
            "Enlarge the window to go on, or press ESC to end Roster Desk: the terminal is given back, "
            "and all you accepted or saved is kept.");
  EXPECT_NE(terminal_too_small_message(132, 23).find("(this one is 132 x 23)"), std::string::npos);
}

TEST(WrapWordsTest, BreaksAtBlanksWithinTheWidth) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three", 80, {"one two three"}},    // fits on one line
      {"one two three", 7, {"one two", "three"}},  // a line exactly the width
      {"one two three", 6, {"one", "two", "three"}},
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},  // a word longer than the line is cut
      {"  lead  and   inner  ", 20, {"lead and inner"}},   // runs of blanks do not make empty lines
      {"", 10, {}},
      {"text", 0, {}},  // no room at all
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

TEST(WrapWordsTest, SizeMessageOnANarrowTerminalKeepsEveryWord) {
  std::string message = terminal_too_small_message(20, 10);
  std::string joined;
  for (const std::string& line : wrap_words(message, 20)) {
    EXPECT_LE(line.size(), 20u) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, message);
}

}  // namespace
}  // namespace rd
