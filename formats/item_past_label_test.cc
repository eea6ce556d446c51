// A stored format with an item that runs past its label, as rdtool resize leaves a format when it
// lengthens a placed item: Define Print Formats loads it and shows it, the description asks for the
// width the item now needs, Item Positioning moves the item to where it fits and Save stores that, and
// the test print prints the item at its place, at its full length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/print_formats_test_util.h"

namespace rd {
namespace {

using Lines = std::vector<std::string>;

class ItemPastLabelTest : public PrintFormatsTest {
 protected:
  void SetUp() override {
    // City lengthened from 12 to 40 after the format was stored: on line 2 from column 60 of a label
    // of 75, it now ends at column 99.
    ListSpec spec;
    spec.items = {{"Last name", 15}, {"First name", 10}, {"City", 40}};
    make_list(spec);
    PrintFormat format = layout(1, 75, 3);
    format.line_items[1] = {{1, 1}};
    format.line_items[2] = {{60, 3}};
    store("WIDE", format);
  }
};

TEST_F(ItemPastLabelTest, IsLoadedAndShownWithTheCommands) {
  run("WIDE{RET}");
  EXPECT_EQ(system.fatal_error(), std::nullopt);
  EXPECT_EQ(system.row(24), "    Selection:");
  EXPECT_EQ(system.row(17), "    F - Format Description         1 - Last name");
  EXPECT_EQ(system.row(19), "    I - Item Positioning           3 - City");
  // The item's placeholder runs over the grid's right edge and is cut at the screen's.
  EXPECT_EQ(system.row(7), " ." + std::string(59, ' ') + "City" + std::string(15, '*'));
}

TEST_F(ItemPastLabelTest, TheDescriptionAsksForTheWidthTheItemNeeds_EscapeKeepsTheFormat) {
  const std::string to_message = "WIDE{RET}F{RET}" + description({1, 75, 3});
  run(to_message + "{ESC}");
  EXPECT_EQ(row_of(screen_after(to_message), 24),
            "The current item positions require at least 99 characters!");
  EXPECT_EQ(system.row(24), "    Selection:") << "ESC goes back to the command line";
}

TEST_F(ItemPastLabelTest, ItemPositioningMovesTheItemWhereItFits_AndSaveStoresIt) {
  run("WIDE{RET}I{RET}{F9}3{RET}{DOWN}{DOWN}{F3}3{RET}{ESC}S{RET}");
  EXPECT_EQ(system.fatal_error(), std::nullopt);
  const std::optional<PrintFormat> saved = stored("WIDE");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(saved->line_items[2], LineList{});
  EXPECT_EQ(saved->line_items[3], (LineList{{1, 3}}));
}

TEST_F(ItemPastLabelTest, TheTestPrintPrintsTheItemAtItsPlaceAtFullLength) {
  run("WIDE{RET}T{RET}");
  EXPECT_EQ(system.fatal_error(), std::nullopt);
  const auto& jobs = system.printer().jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], (Lines{"Last name******", std::string(59, ' ') + "City" + std::string(36, '*'), ""}));
}

}  // namespace
}  // namespace rd
