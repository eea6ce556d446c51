#include "frame/startup_program.h"

#include <gtest/gtest.h>

#include "testing/system_harness.h"
#include "testing/test_names.h"

namespace rd {
namespace {

TEST(TerminalConfiguration, BuiltInTablesGiveSixtyEightCharactersStartingWithThePoint) {
  std::string configuration = build_terminal_configuration(StartupTables::built_in().configuration_lines);
  ASSERT_EQ(configuration.size(), 68u);
  EXPECT_EQ(configuration[0], '.');
  EXPECT_EQ(static_cast<uint8_t>(configuration[3]), 255);
  EXPECT_EQ(configuration.substr(11, 2), "YN");
  // Key definition 0 (RETURN) starts at position 17; definition 5 is character 127 or scan code 83 (Del).
  EXPECT_EQ(configuration[16], '\r');
  EXPECT_EQ(configuration.substr(16 + 5 * 4, 4), std::string("\x7f\0\0\x53", 4));
}

TEST(TerminalConfiguration, ShortTableLeavesBlanksAndTrailingBlanksAreNotCodes) {
  std::array<std::string, 14> lines;
  lines[0] = "065066   ";
  std::string configuration = build_terminal_configuration(lines);
  EXPECT_EQ(configuration, "AB" + std::string(66, ' '));
}

class StartupTest : public ::testing::Test {
 protected:
  SystemHarness system;
};

// Movement-key lines and the tables RDSTART builds from them: the prefix is the first code of the last
// extended pair; with a prefix, an extended pair gives its second code to `move_key_ext_codes`.
struct MoveKeyCase {
  const char* line;
  std::string codes;      // 8 characters
  std::string ext_codes;  // 7 characters
};

void PrintTo(const MoveKeyCase& c, std::ostream* os) {
  *os << c.line << ": " << printable(c.codes) << ", " << printable(c.ext_codes);
}

class MoveKeyTableTest : public ::testing::TestWithParam<MoveKeyCase> {};

TEST_P(MoveKeyTableTest, BuildsBothTables) {
  SystemHarness system;
  StartupTables tables = StartupTables::built_in();
  tables.movement_key_line = GetParam().line;
  system.use_startup_tables(tables);
  system.start_up();
  EXPECT_EQ(system.block().move_key_codes, GetParam().codes);
  EXPECT_EQ(system.block().move_key_ext_codes, GetParam().ext_codes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MoveKeyTableTest,
    ::testing::Values(
        // Extended pairs with first code 0: the prefix is 0, so every first code is taken as it is.
        MoveKeyCase{"000075000077003000000080011000004000007000", std::string("\0\0\0\x03\0\x0b\x04\x07", 8),
                    std::string(7, '\0')},
        // The last extended pair (27, 83) gives the prefix; the extended pairs keep only their second codes.
        MoveKeyCase{"000075000077003000000080011000027083007000", std::string("\x1b\0\0\x03\0\x0b\0\x07", 8),
                    std::string("\x4b\x4d\0\x50\0\x53\0", 7)}),
    // The prefix is the first code of the table.
    [](const auto& info) {
      return "Prefix" + std::to_string(static_cast<unsigned char>(info.param.codes[0]));
    });

TEST_F(StartupTest, FillsTheHandoverBlockAndShowsTheMenu) {
  system.type("EN{RET}");
  EXPECT_EQ(system.run(), RunEnd::kEnded);
  const HandoverBlock& b = system.block();
  EXPECT_EQ(system.programs_run(), (std::vector<std::string>{"RDSTART", "RDUF"}));
  EXPECT_EQ(b.move_key_codes, std::string("\0\x09\x0a\x03\x02\x0b\x04\x07", 8));
  EXPECT_EQ(b.move_key_ext_codes, std::string(7, '\0'));
  EXPECT_EQ(b.place_key_name, "F3");
  EXPECT_EQ(b.erase_key_name, "F9");
  EXPECT_EQ((std::array<int16_t, 5>{b.count_0, b.count_1, b.count_2, b.count_3, b.count_4}),
            (std::array<int16_t, 5>{0, 1, 2, 3, 4}));
  EXPECT_EQ(b.max_items, 14);
  EXPECT_EQ(b.item_name_width, 14);
  EXPECT_EQ(b.max_key_length, 23);
  EXPECT_EQ(b.max_record_length, 512);
  EXPECT_EQ(b.data_file_number, 1);
  EXPECT_EQ(b.library_file_number, 2);
  EXPECT_EQ(b.blank_file_name, std::string(10, ' '));
  EXPECT_EQ(b.blank_answer, " ");
  EXPECT_EQ(b.menu_codes, "SFUFPRDPDFCF? EN");
  EXPECT_EQ(b.help_texts[1], "[R]<>");
  EXPECT_EQ(b.continue_prompt, "[M2401]Press RETURN to continue or ESC to stop:<i240001>");
  EXPECT_EQ(b.fatal_end_prompt, "[M2428L]PRESS 'RETURN' TO END[H]<I005101>");
  EXPECT_TRUE(b.current_file.empty());
  EXPECT_EQ(system.terminal().console_lines().size(), 0u);
}

// A keyed-access module whose start-up fails.
class FailingKeyedAccess : public BTreeKeyedAccess {
 public:
  using BTreeKeyedAccess::BTreeKeyedAccess;
  void InitKeyedAccess(int16_t& status, const int16_t&) override { status = 1; }
};

TEST_F(StartupTest, KeyedAccessFailureStopsBeforeTheConfigurationIsInstalled) {
  system.use_keyed_access(std::make_unique<FailingKeyedAccess>(system.files()));
  // A faulty configuration as well: had RDSTART gone on to install it, it would have said so.
  StartupTables tables = StartupTables::built_in();
  tables.configuration_lines[1] = "";
  system.use_startup_tables(tables);
  EXPECT_EQ(system.run(), RunEnd::kStartupFailed);
  EXPECT_EQ(system.terminal().console_lines(), std::vector<std::string>{"SETUP ERROR"});
  EXPECT_EQ(system.programs_run(), std::vector<std::string>{"RDSTART"});
  EXPECT_TRUE(system.terminal().screens_at_waits().empty());
}

TEST_F(StartupTest, FaultyConfigurationStopsWithItsConsoleLine) {
  StartupTables tables = StartupTables::built_in();
  tables.configuration_lines[0] += "046";  // 69 characters
  system.use_startup_tables(tables);
  EXPECT_EQ(system.run(), RunEnd::kStartupFailed);
  EXPECT_EQ(system.terminal().console_lines(), std::vector<std::string>{"TERMINAL CONFIGURATION ERROR"});
  EXPECT_EQ(system.programs_run(), std::vector<std::string>{"RDSTART"});
}

}  // namespace
}  // namespace rd
