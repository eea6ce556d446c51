#include "frame/help_command.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testing/file_bytes.h"
#include "testing/system_harness.h"
#include "testing/test_names.h"

namespace rd {
namespace {

const char kPausePrompt[] = "Press RETURN to continue or ESC to stop:";

using Lines = std::vector<std::string>;

// Writes `lines` as a help file, each line ended by CR LF.
void write_help_file(const std::filesystem::path& path, const Lines& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

// Lines "prefix1" to "prefixN".
Lines numbered(const std::string& prefix, int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

Lines joined(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The text rows 1 to 23 of a screen, trailing blanks removed, up to the last row that is not blank.
Lines page_rows(const VirtualScreen& screen) {
  Lines rows;
  for (int row = 1; row <= 23; ++row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class HelpTest : public ::testing::Test {
 protected:
  void write_help(const Lines& lines) { write_help_file(system.drive_c() / "RD.HLP", lines); }

  // The screens Help showed at its pauses, in order.
  std::vector<VirtualScreen> pauses() {
    std::vector<VirtualScreen> found;
    for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
      if (screen.row_text(24).starts_with(kPausePrompt)) found.push_back(screen);
    }
    return found;
  }

  std::vector<Lines> pages() {
    std::vector<Lines> shown;
    for (const VirtualScreen& screen : pauses()) shown.push_back(page_rows(screen));
    return shown;
  }

  // Every key was used and the main menu asks for the next selection.
  void expect_back_at_menu() {
    EXPECT_EQ(system.terminal().keys_left(), 0u);
    EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:") << system.screen().dump();
    EXPECT_EQ(system.row(24), "");
  }

  SystemHarness system;
};

// Help files and the pages they give when RETURN is pressed at every pause.
struct Paging {
  const char* what;
  Lines file;
  std::vector<Lines> pages;
};

void PrintTo(const Paging& c, std::ostream* os) { *os << c.what; }

class PagingTest : public HelpTest, public ::testing::WithParamInterface<Paging> {};

TEST_P(PagingTest, ShowsEachPageWithThePauseAndReturnsAfterTheLast) {
  write_help(GetParam().file);
  system.type("?{RET}");
  for (size_t i = 0; i < GetParam().pages.size(); ++i) system.type("{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(pages(), GetParam().pages) << GetParam().what;
  expect_back_at_menu();
  EXPECT_EQ(system.terminal().bells(), 0);
  EXPECT_EQ(system.block().pending_choice, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PagingTest,
    ::testing::Values(
        Paging{"exactly 22 lines: one page", numbered("line ", 22), {numbered("line ", 22)}},
        Paging{"23 lines: the 23rd on a page of its own",
               numbered("line ", 23),
               {numbered("line ", 22), {"line 23"}}},
        Paging{"an empty file: one empty page", {}, {{}}},
        Paging{"a form-feed line ends the page and is not shown", {"one", "\f", "two"}, {{"one"}, {"two"}}},
        Paging{"text on a form-feed line is never shown",
               {"one", "hidden\fhidden", "two", "also\f"},
               {{"one"}, {"two"}}},
        Paging{"a form-feed line first on a page gives an empty page",
               joined(numbered("line ", 22), {"\f", "after"}),
               {numbered("line ", 22), {}, {"after"}}},
        Paging{"a form-feed line first in the file gives an empty page", {"\f", "after"}, {{}, {"after"}}},
        Paging{"a form-feed line that ends the file gives no empty last page", {"one", "\f"}, {{"one"}}},
        Paging{"markup codes take effect and are not shown",
               {"[H]Title[L]", "[S05]indented", "[M0510]placed"},
               {{"Title", "     indented", "", "", "         placed"}}},
        Paging{"a line that closes its own field list is not ended with a new row",
               {"first<>", "second"},
               {{"firstsecond"}}}),
    NameBy<&Paging::what>());

TEST_F(HelpTest, MarkupIntensityIsShown) {
  write_help({"[H]High[L] low"});
  system.type("?{RET}{RET}");
  system.run_until_script_ends();
  ASSERT_EQ(pauses().size(), 1u);
  EXPECT_TRUE(pauses()[0].at(1, 1).high);
  EXPECT_FALSE(pauses()[0].at(1, 6).high);
}

// ESC at the pause after page `at_page` (counted from 1) of a three-page file.
class EscapeTest : public HelpTest, public ::testing::WithParamInterface<int> {};

TEST_P(EscapeTest, EscAtAnyPauseEndsHelpAtOnce) {
  write_help(joined(joined(numbered("a", 22), numbered("b", 22)), numbered("c", 5)));
  system.type("?{RET}");
  for (int page = 1; page < GetParam(); ++page) system.type("{RET}");
  system.type("{ESC}");
  system.run_until_script_ends();
  EXPECT_EQ(pauses().size(), static_cast<size_t>(GetParam()));
  expect_back_at_menu();
}

INSTANTIATE_TEST_SUITE_P(Pauses, EscapeTest, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "AtPage" + std::to_string(info.param); });

TEST_F(HelpTest, HelpAskedAgainStartsAtTheFirstLine) {
  write_help(joined(numbered("a", 22), numbered("b", 3)));
  system.type("?{RET}{ESC}?{RET}{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(pages(), (std::vector<Lines>{numbered("a", 22), numbered("a", 22), numbered("b", 3)}));
  expect_back_at_menu();
}

TEST_F(HelpTest, HelpAfterTheWholeFileStartsAtTheFirstLineAgain) {
  write_help({"only"});
  system.type("?{RET}{RET}?{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(pages(), (std::vector<Lines>{{"only"}, {"only"}}));
}

TEST_F(HelpTest, AForeignFileAsHelpFileEndsAtTheMenu) {
  // Bytes of every value, markup characters and line ends among them: a field list inside a line may even
  // ask for input. Whatever the lines hold, ESC leaves each prompt and Help returns to the menu.
  std::string bytes;
  uint32_t state = 12345;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(state >> 24);
  }
  std::ofstream(system.drive_c() / "RD.HLP", std::ios::binary) << bytes;
  system.type("?{RET}");
  for (int i = 0; i < 100; ++i) system.type("{ESC}");
  system.run_until_script_ends();
  EXPECT_FALSE(pauses().empty());
  EXPECT_EQ(system.row(16), std::string(28, ' ') + "Enter selection:") << system.screen().dump();
}

// RETURN or ESC at the pause after the message: the menu follows either way.
class MissingFileTest : public HelpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingFileTest, SaysSoWithTheBellAndPauses) {
  system.type(std::string("?{RET}") + GetParam());
  system.run_until_script_ends();
  ASSERT_EQ(pauses().size(), 1u);
  const VirtualScreen shown = pauses()[0];
  EXPECT_EQ(page_rows(shown), (Lines{"", "", "Help file RD.HLP not found on program disk!"})) << shown.dump();
  EXPECT_FALSE(shown.at(3, 1).high);
  EXPECT_EQ(system.terminal().bells(), 1);
  expect_back_at_menu();
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingFileTest, ::testing::Values("{RET}", "{ESC}"), NameBy<>());

class InstalledHelpTest : public HelpTest {
 protected:
  void SetUp() override {
    installed = system.drive_c().parent_path() / (system.drive_c().filename().string() + "-installed.HLP");
    write_help_file(installed, {"installed copy"});
    system.use_installed_help(installed);
  }
  void TearDown() override { std::filesystem::remove(installed); }

  std::filesystem::path installed;
};

TEST_F(InstalledHelpTest, IsReadWhenTheCurrentDriveHasNoHelpFile) {
  system.type("?{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(pages(), std::vector<Lines>{{"installed copy"}});
  expect_back_at_menu();
}

TEST_F(InstalledHelpTest, TheCurrentDriveComesFirst) {
  write_help({"current drive copy"});
  system.type("?{RET}{RET}");
  system.run_until_script_ends();
  EXPECT_EQ(pages(), std::vector<Lines>{{"current drive copy"}});
}

TEST_F(InstalledHelpTest, MissingInstalledCopyGivesTheMessage) {
  std::filesystem::remove(installed);
  system.type("?{RET}{RET}");
  system.run_until_script_ends();
  ASSERT_EQ(pauses().size(), 1u);
  EXPECT_EQ(page_rows(pauses()[0]), (Lines{"", "", "Help file RD.HLP not found on program disk!"}));
  expect_back_at_menu();
}

// A help file whose open or read fails: the error trap shows the file system's number at the step.
struct HelpFailure {
  const char* what;
  bool on_current_drive;  // RD.HLP on the current drive; else only the installed copy
  FaultyFileSystem::Call call;
  FaultyFileSystem::Fault fault;
  const char* number;
  const char* location;
};

void PrintTo(const HelpFailure& c, std::ostream* os) { *os << c.what; }

class HelpFailureTest : public InstalledHelpTest, public ::testing::WithParamInterface<HelpFailure> {};

TEST_P(HelpFailureTest, GoesToTheErrorTrap) {
  const HelpFailure& c = GetParam();
  if (c.on_current_drive) write_help({"current drive copy"});
  const std::string file = c.on_current_drive ? "RD.HLP" : installed.string();
  system.files().fail({.call = c.call, .fault = c.fault, .file = file});
  system.type("?{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  EXPECT_EQ(system.files().failures(), 1);
  const VirtualScreen& shown = system.terminal().screens_at_waits().back();
  EXPECT_EQ(shown.row_text(23).substr(0, 16), "* * FATAL ERROR:") << shown.dump();
  EXPECT_EQ(shown.row_text(23).substr(17, 3), c.number);
  EXPECT_EQ(shown.row_text(24).substr(17, 6), c.location);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HelpFailureTest,
    ::testing::Values(HelpFailure{"current drive: the open", true, FaultyFileSystem::Call::kOpen,
                                  FaultyFileSystem::Fault::kDeviceError, " 57", "    70"},
                      HelpFailure{"current drive: a read", true, FaultyFileSystem::Call::kRead,
                                  FaultyFileSystem::Fault::kDeviceError, " 57", "    71"},
                      HelpFailure{"installed copy: the open", false, FaultyFileSystem::Call::kOpen,
                                  FaultyFileSystem::Fault::kDeviceError, " 57", "    70"},
                      HelpFailure{"installed copy: a read", false, FaultyFileSystem::Call::kRead,
                                  FaultyFileSystem::Fault::kDeviceError, " 57", "    71"}),
    NameBy<&HelpFailure::what>());

TEST_F(HelpTest, AHelpFileThatCannotBeOpenedGoesToTheErrorTrap) {
  // It exists (the rename to its own name succeeds) but is no file, so the open fails.
  std::filesystem::create_directory(system.drive_c() / "RD.HLP");
  system.type("?{RET}{RET}");
  EXPECT_EQ(system.run(), RunEnd::kFatalError);
  const VirtualScreen& shown = system.terminal().screens_at_waits().back();
  EXPECT_EQ(shown.row_text(23).substr(0, 16), "* * FATAL ERROR:") << shown.dump();
  EXPECT_EQ(shown.row_text(23).substr(17, 3), " 75");
  EXPECT_EQ(shown.row_text(24).substr(17, 6), "    70");
}

// The help file that ships with the program, at the root of the source tree.
std::filesystem::path shipped_help_file() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "RD.HLP";
}

// The columns a help line writes to when it starts at column 1, following the cursor through the markup
// codes; none when the line holds what a help line must not: a field list (each line is ended by
// help_line_end), or a code group that is unclosed or holds an unknown code.
std::optional<int> last_column_written(const std::string& line) {
  int column = 1, last = 0;
  auto digits = [&](size_t at, size_t count) -> std::optional<int> {
    if (at + count > line.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (!isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
      value = value * 10 + (line[i] - '0');
    }
    return value;
  };
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '<' || c == '\r' || c == '\f') return std::nullopt;
    if (c != '[') {
      last = std::max(last, column++);
      ++i;
      continue;
    }
    for (++i; i < line.size() && line[i] != ']';) {
      const char code = line[i++];
      if (code == 'M') {
        std::optional<int> place = digits(i, 4);
        if (!place) return std::nullopt;
        if (*place % 100 != 0) column = *place % 100;
        i += 4;
      } else if (code == 'S') {
        std::optional<int> blanks = digits(i, 2);
        if (!blanks) return std::nullopt;
        column += *blanks;
        last = std::max(last, column - 1);
        i += 2;
      } else if (code == 'V') {
        if (i + 2 > line.size() || !isxdigit(static_cast<unsigned char>(line[i])) ||
            !isxdigit(static_cast<unsigned char>(line[i + 1]))) {
          return std::nullopt;
        }
        last = std::max(last, column++);
        i += 2;
      } else if (code == 'R' || code == 'C') {
        column = 1;
      } else if (std::string_view("KZHLB").find(code) == std::string_view::npos) {
        return std::nullopt;
      }
    }
    if (i >= line.size()) return std::nullopt;  // the group is not closed
    ++i;
  }
  return last;
}

TEST(LastColumnWrittenTest, FollowsTheMarkup) {
  EXPECT_EQ(last_column_written("abc"), 3);
  EXPECT_EQ(last_column_written("[H]ab[L]c"), 3);
  EXPECT_EQ(last_column_written("[S10]x"), 11);
  EXPECT_EQ(last_column_written("[M0075]123456"), 80);
  EXPECT_EQ(last_column_written("[M0076]123456"), 81);
  EXPECT_EQ(last_column_written("[V3E]"), 1);
  EXPECT_EQ(last_column_written("a<>"), std::nullopt);
  EXPECT_EQ(last_column_written("[H"), std::nullopt);
  EXPECT_EQ(last_column_written("[Q]"), std::nullopt);
}

TEST_F(HelpTest, ShippedHelpFileFitsTheScreenAndPagesToTheEnd) {
  ASSERT_TRUE(std::filesystem::is_regular_file(shipped_help_file())) << shipped_help_file();
  const std::string bytes = read_file_text(shipped_help_file());
  ASSERT_TRUE(bytes.ends_with("\r\n"));

  // Split into lines, each ended by CR LF, and into the pages the form-feed lines mark.
  std::vector<Lines> intended_pages(1);
  size_t start = 0;
  int line_number = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    ++line_number;
    ASSERT_TRUE(end > start && bytes[end - 1] == '\r')
        << "line " << line_number << " does not end with CR LF";
    const std::string line = bytes.substr(start, end - 1 - start);
    start = end + 1;
    if (line.find('\f') != std::string::npos) {
      // The form-feed line is read as one of the 22 lines of its page.
      EXPECT_LE(intended_pages.back().size(), 21u) << "page " << intended_pages.size() << " is too long";
      intended_pages.emplace_back();
      continue;
    }
    std::optional<int> last = last_column_written(line);
    ASSERT_TRUE(last.has_value()) << "line " << line_number << " is no plain help line: " << line;
    EXPECT_LE(*last, 80) << "line " << line_number << " runs past column 80: " << line;
    intended_pages.back().push_back(line);
  }
  EXPECT_LE(intended_pages.back().size(), 22u) << "the last page is too long";
  ASSERT_GE(intended_pages.size(), 3u) << "a few pages";

  // Paging through the whole file shows every intended page once, none of them empty.
  std::filesystem::copy_file(shipped_help_file(), system.drive_c() / "RD.HLP");
  system.type("?{RET}");
  for (size_t i = 0; i < intended_pages.size(); ++i) system.type("{RET}");
  system.run_until_script_ends();
  std::vector<Lines> shown = pages();
  ASSERT_EQ(shown.size(), intended_pages.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_FALSE(shown[i].empty()) << "page " << i + 1 << " is empty";
    EXPECT_LE(shown[i].size(), 22u) << "page " << i + 1 << " writes on row 23";
  }
  expect_back_at_menu();
}

// The keys of the README's table "Keys on every screen", one name each: "Up / F1, Down / F2" gives Up,
// F1, Down and F2.
std::vector<std::string> readme_keys() {
  std::ifstream in(shipped_help_file().parent_path() / "README.md");
  std::vector<std::string> keys;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Keys on every screen")) {
      in_table = true;
      continue;
    }
    if (!in_table || line.starts_with("| Key ") || line.starts_with("|---")) continue;
    if (!line.starts_with("|")) {
      if (!keys.empty()) break;
      continue;
    }
    const std::string names = line.substr(1, line.find('|', 1) - 1);
    std::string name;
    for (char c : names + ",") {
      if (c == '/' || c == ',') {
        if (!name.empty()) keys.push_back(name);
        name.clear();
      } else if (c != ' ') {
        name += c;
      }
    }
  }
  return keys;
}

// Help's first page names the keys the README's table names, each as a word of its own on the page.
TEST_F(HelpTest, ShippedHelpFilesFirstPageNamesTheKeysOfTheReadme) {
  const std::vector<std::string> keys = readme_keys();
  ASSERT_GE(keys.size(), 10u) << "the README's key table was not found";
  std::filesystem::copy_file(shipped_help_file(), system.drive_c() / "RD.HLP");
  system.type("?{RET}{ESC}");
  system.run_until_script_ends();
  const std::vector<Lines> shown = pages();
  ASSERT_FALSE(shown.empty());
  std::string page;
  for (const std::string& row : shown[0]) page += " " + row + " ";
  for (const std::string& key : keys) {
    bool named = false;
    for (size_t at = page.find(key); at != std::string::npos && !named; at = page.find(key, at + 1)) {
      auto is_word_character = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
      named = !is_word_character(page[at - 1]) && !is_word_character(page[at + key.size()]);
    }
    EXPECT_TRUE(named) << key << " is not named on Help's first page:\n" << page;
  }
}

// Help's Produce Report page and the README tell how a selection profile compares letters, with the
// example that the comparison itself is tested on: the value MÜLLER selects Müller and MÜLLER alike.
TEST_F(HelpTest, ShippedHelpAndReadmeTellHowAProfileComparesLetters) {
  std::filesystem::copy_file(shipped_help_file(), system.drive_c() / "RD.HLP");
  system.type("?{RET}");
  for (int page = 0; page < 12; ++page) system.type("{RET}");
  system.run_until_script_ends();
  std::string shown;
  for (const Lines& page : pages()) {
    for (const std::string& row : page) shown += row + " ";
  }
  // Code page 437: 0x9A is the capital u umlaut, 0x81 the small one.
  EXPECT_NE(
      shown.find("A value typed in capitals matches the item in any letter case, accented letters too: the "
                 "value M\x9aLLER selects M\x81ller and M\x9aLLER."),
      std::string::npos)
      << shown;

  std::ifstream in(shipped_help_file().parent_path() / "README.md");
  std::string readme;
  for (std::string line; std::getline(in, line);) readme += line + " ";
  EXPECT_NE(readme.find(
                "A selection profile compares letters without regard to their case, accented ones included, "
                "when the value is typed in capitals: the value `MÜLLER` selects Müller and MÜLLER alike."),
            std::string::npos);
  EXPECT_NE(readme.find("every other character matches only itself: `[X]` selects `[X]`, not `{X}`."),
            std::string::npos);
}

}  // namespace
}  // namespace rd
