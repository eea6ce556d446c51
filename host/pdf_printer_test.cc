/*
 * Exercises the printer from its settings to its finished files: text goes in as paper, offset or
 * printer settings, jobs run into a temporary directory, and the PDFs are read back as text, word
 * boxes or rendered dots. The settings tests are tables of cases, each with a label that serves
 * failure messages and test names. The printing tests share a fixture that owns the directory,
 * runs a whole job from begin to end and lists the files it left. What a job leaves in the
 * directory is checked as closely as its outcome, because a failed or abandoned job must leave no
 * PDF. Checks of the environment put the variables back as they were when their scope ends.
 */
#include "host/pdf_printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "host/code_page_437.h"
#include "testing/file_bytes.h"
#include "testing/file_size_limit.h"
#include "testing/pdf_reading.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Here 72 is an integer but 25.4 is not, so the division keeps its fraction: about 2.835 points.
// The printer's own constant is local to its source file, so the tests state the value again.
constexpr double kMillimetre = 72 / 25.4;  // points

// --- The settings ---------------------------------------------------------------------------------------

struct PaperCase {
  // Must not be null in a case that expects a refusal: the expected message is built from it as a
  // std::string.
  const char* setting;
  // Empty when the setting must be refused; the test then expects the message as well.
  std::optional<PaperSize> paper;
  // The label of the case, not the text that the function under test writes into its own `why`.
  const char* why;
};
// gtest finds this overload through the namespace of PaperCase, so it must stay beside the type;
// without it a failure would show the struct as raw bytes.
void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.why; }

class PaperSettingTest : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperSettingTest, NamesThePaperOrSaysWhyNot) {
  std::string why;
  // Compares the name along with the size, so "a4" has to give the paper called "A4", not an echo
  // of the setting.
  EXPECT_EQ(paper_from_setting(GetParam().setting, &why), GetParam().paper);
  // An accepted setting must leave `why` untouched, hence the empty string.
  EXPECT_EQ(why, GetParam().paper
                     ? ""
                     : "ROSTER_PAPER=\"" + std::string(GetParam().setting) + "\" is neither A4 nor Letter");
}

// The name must match as a whole, so both "A4 " and "A" are refused. Null and empty are not in the
// table because their answer depends on the locale of the machine; the locale test below sets one
// up for them.
INSTANTIATE_TEST_SUITE_P(Settings, PaperSettingTest,
                         ::testing::Values(PaperCase{"A4", kA4, "A4"}, PaperCase{"a4", kA4, "small a4"},
                                           PaperCase{"Letter", kLetter, "Letter"},
                                           PaperCase{"lEtTeR", kLetter, "mixed case"},
                                           PaperCase{"Legal", std::nullopt, "a size not offered"},
                                           PaperCase{"A4 ", std::nullopt, "a trailing blank"},
                                           PaperCase{"A", std::nullopt, "half a name"}),
                         NameBy<&PaperCase::why>());

// A4 is 841.8898 points high: divided by 12 points a line that is 70.16, rounded down to 70, and
// the remaining 1.9 points stay blank. Letter gives 792 / 12 = 66 with nothing to spare.
TEST(PaperTest, LinesPerPageAreWholeLinesOfASixthOfAnInch) {
  EXPECT_EQ(lines_per_page(kA4), 70);      // 11.69 inches
  EXPECT_EQ(lines_per_page(kLetter), 66);  // exactly 11 inches
}

// The arguments are height first, then width. Legal has Letter's width of 216, so its case shows
// that the height counts too.
TEST(PaperTest, TheLocalesSizeInMillimetresNamesThePaper) {
  EXPECT_EQ(paper_of_size(279, 216), kLetter);  // glibc's Letter, rounded to whole millimetres
  EXPECT_EQ(paper_of_size(297, 210), kA4);
  EXPECT_EQ(paper_of_size(356, 216), kA4);  // Legal: not offered, so the common size
  EXPECT_EQ(paper_of_size(0, 0), kA4);
}

// Sets an environment variable for as long as it lives.
class EnvironmentSetting {
 public:
  // Keeps the pointer `name`, not a copy, so the name must outlive the object; the tests pass
  // string literals.
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // Copied before the setenv below, which may change or free the text getenv points to.
    if (old) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was not set is removed again rather than left empty, since the two can mean
  // different things to whoever reads it.
  ~EnvironmentSetting() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly in the middle of another setting's
  // life.
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  // Empty optional: the variable was not set. An empty string in it: it was set, to nothing.
  std::optional<std::string> saved_;
};

// The locale's paper as glibc gives it: a locale of the United States prints on Letter, one of Germany on
// A4. Both are compiled for the test into a directory of its own (LOCPATH), so none need be installed.
TEST(PaperTest, WithoutASettingThePaperIsTheLocales) {
  TemporaryDirectory locales;
  for (const char* name : {"en_US", "de_DE"}) {
    // The output path contains slashes, so localedef writes into that directory and not among the
    // system's locales.
    const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                                (locales.path() / (std::string(name) + ".UTF-8")).string() +
                                " >/dev/null 2>&1";
    // localedef's own messages are thrown away, so the command is shown for running it by hand.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Has to be in place before the first paper_of_locale call, which makes glibc look the locale up
  // by the environment of that moment.
  EnvironmentSetting path("LOCPATH", locales.path().string());
  // LC_ALL would win over LC_PAPER; an empty value counts as not set, so the LC_PAPER of each
  // block below decides.
  EnvironmentSetting all("LC_ALL", "");
  std::string why;
  {
    EnvironmentSetting paper("LC_PAPER", "en_US.UTF-8");
    EXPECT_EQ(paper_of_locale(), kLetter);
    EXPECT_EQ(paper_from_setting(nullptr, &why), kLetter);
    EXPECT_EQ(paper_from_setting("", &why), kLetter);
    EXPECT_EQ(paper_from_setting("A4", &why), kA4);  // ROSTER_PAPER comes first
  }
  {
    EnvironmentSetting paper("LC_PAPER", "de_DE.UTF-8");
    EXPECT_EQ(paper_of_locale(), kA4);
  }
  {
    // newlocale gives no locale object for this name, so A4 comes from the early return and not
    // from a size that was read.
    EnvironmentSetting paper("LC_PAPER", "xx_NOWHERE.UTF-8");  // not installed
    EXPECT_EQ(paper_of_locale(), kA4);
  }
}

// As with the paper cases, `setting` must not be null where no offset is expected, because the
// message is built from it.
struct OffsetCase {
  const char* setting;
  std::optional<PrintOffset> offset;
  const char* why;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.why; }

class OffsetSettingTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetSettingTest, GivesTheOffsetOrSaysWhyNot) {
  std::string why;
  // The doubles are compared exactly: strtod and the compiler turn the same decimal text into the
  // same value.
  EXPECT_EQ(offset_from_setting(GetParam().setting, &why), GetParam().offset);
  EXPECT_EQ(why, GetParam().offset ? ""
                                   : "ROSTER_PRINTER_OFFSET=\"" + std::string(GetParam().setting) +
                                         "\" is not TOP,LEFT in millimetres (such as 12.7,4.8)");
}

// The text is split at the first comma, so "1,2,3" fails on its second half, "2,3", which is not
// one whole number. The limit itself is excluded: 999 passes and 1000 does not. strtod does accept
// "nan", which the check for a finite value then drops, while "1e400" sets errno.
INSTANTIATE_TEST_SUITE_P(Settings, OffsetSettingTest,
                         ::testing::Values(OffsetCase{"12.7,4.8", PrintOffset{12.7, 4.8}, "decimals"},
                                           OffsetCase{"", PrintOffset{0, 0}, "empty"},
                                           OffsetCase{"-3,0", PrintOffset{-3, 0}, "negative moves up"},
                                           OffsetCase{"999,-999", PrintOffset{999, -999}, "the largest"},
                                           OffsetCase{"12.7", std::nullopt, "one number"},
                                           OffsetCase{"12.7,", std::nullopt, "no left"},
                                           OffsetCase{",4.8", std::nullopt, "no top"},
                                           OffsetCase{"1,2,3", std::nullopt, "three numbers"},
                                           OffsetCase{"1;2", std::nullopt, "a semicolon"},
                                           OffsetCase{"a,b", std::nullopt, "words"},
                                           OffsetCase{"1mm,2mm", std::nullopt, "units"},
                                           OffsetCase{"1000,0", std::nullopt, "a metre down"},
                                           OffsetCase{"0,nan", std::nullopt, "not a number"},
                                           OffsetCase{"1e400,0", std::nullopt, "out of range"}),
                         NameBy<&OffsetCase::why>());

// --- Printing -------------------------------------------------------------------------------------------

class PdfPrinterTest : public ::testing::Test {
 protected:
  // The one PDF file of the directory; fails the test when there is not exactly one.
  std::filesystem::path only_file() const {
    // The local variable hides the method of the same name, hence `this->`.
    std::vector<std::filesystem::path> files = this->files();
    // An ASSERT cannot be used in a function that returns a value, so the test runs on and the
    // next line must cope with an empty list.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path() : files[0];
  }
  std::vector<std::filesystem::path> files() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) found.push_back(entry.path());
    // A directory is listed in no particular order; sorted, the lists can be compared.
    std::sort(found.begin(), found.end());
    return found;
  }
  // Runs one whole job. The outcome is returned, and the reason for a failure stays with the
  // printer for the caller to show.
  static PrintOutcome print_lines(Printer& printer, const std::vector<std::string>& lines) {
    printer.begin();
    for (const std::string& line : lines) printer.line(line);
    return printer.end();
  }

  // Must be declared before `dir_`, which is initialised from it. gtest builds a new fixture for
  // each test, so no test sees another's files.
  TemporaryDirectory temp_;
  const std::string dir_ = temp_.path().string();
};

TEST_F(PdfPrinterTest, ReadsBackAsTheLinesAtTheirColumns) {
  PdfPrinter printer(dir_, kA4, {});
  printer.begin();
  printer.line("ROSTER DESK");
  printer.empty_lines(1);
  printer.move_to_column(5);
  printer.write("Smith");
  printer.move_to_column(31);
  printer.write("M\x81ller");  // cp437: u with diaeresis
  printer.end_line();
  ASSERT_EQ(printer.end(), PrintOutcome::kPrinted) << printer.failure();
  const std::filesystem::path pdf = only_file();
  EXPECT_EQ(printer.last_file(), pdf.string());
  // The printer draws no glyph for a blank, so the blanks read back come from the positions alone.
  // Columns count from 1: column 5 leaves 4 blanks, "Smith" ends in column 9, and 21 blanks lead
  // to column 31. The form feed marks the end of the page.
  EXPECT_EQ(pdf_layout_text(pdf),
            "ROSTER DESK\n"
            "\n"
            "    Smith                     M\xC3\xBCller\n\f");
  const PdfInfo info = pdf_info(pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.page_width, 595.28, 0.01);
  EXPECT_NEAR(info.page_height, 841.89, 0.01);
}

TEST_F(PdfPrinterTest, EveryCodePage437CharacterReadsBackAsItself) {
  std::vector<std::string> lines;
  std::string expected;
  // Rows of 32 bytes starting at 1 put the blank (32) at the end of the first row and 255 at the
  // end of the last, which is one byte short: 225 to 255.
  for (int first = 1; first < 256; first += 32) {  // byte 0 prints as a blank
    std::string line;
    for (int byte = first; byte < first + 32 && byte < 256; ++byte) line += static_cast<char>(byte);
    lines.push_back(line);
    std::string utf8 = cp437_to_utf8(line);
    // A blank (32) or a no-break space (255) at the end of a line is not read back.
    if (utf8.ends_with(" ")) utf8.pop_back();
    // The no-break space takes two bytes in UTF-8, so two are cut off where the plain blank needed
    // one.
    if (utf8.ends_with("\u00A0")) utf8.resize(utf8.size() - 2);
    expected += utf8 + "\n";
  }
  PdfPrinter printer(dir_, kA4, {});
  ASSERT_EQ(print_lines(printer, lines), PrintOutcome::kPrinted) << printer.failure();
  EXPECT_EQ(pdf_layout_text(only_file()), expected + "\f");
}

struct PageCase {
  PaperSize paper;
  int lines;
  // Lines divided by the page length, rounded up: 141 lines on A4 are 70 + 70 + 1, so 3 pages.
  int pages;
  const char* why;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.why; }

class PageLengthTest : public PdfPrinterTest, public ::testing::WithParamInterface<PageCase> {};

// Continuous forms: a new page every page length, the next line at the top of the next form.
TEST_P(PageLengthTest, ANewPageEveryPageLength) {
  std::vector<std::string> lines;
  // No blank inside the text, so each line reads back as exactly one word and word i belongs to
  // line i.
  for (int i = 1; i <= GetParam().lines; ++i) lines.push_back("LINE" + std::to_string(i));
  PdfPrinter printer(dir_, GetParam().paper, {});
  ASSERT_EQ(print_lines(printer, lines), PrintOutcome::kPrinted) << printer.failure();
  const std::filesystem::path pdf = only_file();
  const PdfInfo info = pdf_info(pdf);
  EXPECT_EQ(info.pages, GetParam().pages);
  EXPECT_NEAR(info.page_width, GetParam().paper.width, 0.01);
  EXPECT_NEAR(info.page_height, GetParam().paper.height, 0.01);
  // Each line on its page, at its place down the page.
  const int per_page = lines_per_page(GetParam().paper);
  const std::vector<PdfWord> words = pdf_words(pdf);
  // Stops the test on a mismatch, because the loop uses the index of a word to look up its line.
  ASSERT_EQ(words.size(), lines.size());
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, lines[i]);
    // On A4 the word with index 70 is on page 70 / 70 + 1 = 2, and 70 % 70 = 0 puts it at the top.
    EXPECT_EQ(words[i].page, static_cast<int>(i) / per_page + 1) << lines[i];
    // The word's box reaches from the font's ascent (2.1 points above the line) to its descent.
    const double line_top = (static_cast<int>(i) % per_page) * kPointsPerLine;
    EXPECT_NEAR(words[i].y_min, line_top - 2.1, 0.5) << lines[i];
    // For the second line of a page the top is at 12 points, so its box runs from about 9.9 to 24.
    EXPECT_NEAR(words[i].y_max, line_top + kPointsPerLine, 0.5) << lines[i];
  }
}

// Each paper is tried exactly full and one line over. The printer turns the page only when a
// further line arrives, so a full page must not be followed by a blank one.
INSTANTIATE_TEST_SUITE_P(Papers, PageLengthTest,
                         ::testing::Values(PageCase{kLetter, 66, 1, "Letter full page"},
                                           PageCase{kLetter, 67, 2, "Letter one line over"},
                                           PageCase{kA4, 70, 1, "A4 full page"},
                                           PageCase{kA4, 71, 2, "A4 one line over"},
                                           PageCase{kA4, 141, 3, "A4 one line into page 3"}),
                         NameBy<&PageCase::why>());

// --- Where the glyphs land ------------------------------------------------------------------------------

// Full blocks (cp437 219) at chosen lines and columns, rendered at 120 dots per inch, where a column is 12
// dots and a line 20: each block must fill its own cell and leave the neighbouring cells white.
struct GridCase {
  PrintOffset offset;
  const char* why;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.why; }

class GlyphGridTest : public PdfPrinterTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GlyphGridTest, EachCharacterLandsInItsCell) {
  struct Cell {
    int line, column;
  };
  const Cell kCells[] = {{1, 1}, {2, 5}, {2, 7}, {10, 80}, {40, 33}, {66, 3}};
  std::vector<std::string> lines(66);
  for (const Cell& cell : kCells) {
    std::string& line = lines[cell.line - 1];
    line.resize(std::max<size_t>(line.size(), cell.column), ' ');
    line[cell.column - 1] = '\xDB';
  }
  PdfPrinter printer(dir_, kLetter, GetParam().offset);
  ASSERT_EQ(print_lines(printer, lines), PrintOutcome::kPrinted) << printer.failure();
  constexpr int kDots = 120;
  // At 120 dots per inch, 612 by 792 points become 1020 by 1320 dots.
  const GreyImage page = render_pdf_page(only_file(), 1, kDots);
  ASSERT_EQ(page.width, 1020);  // 8.5 inches
  ASSERT_EQ(page.height, 1320);
  const double dots_per_point = kDots / 72.0;
  // Half an inch, 12.7 mm, is 36 points or 60 dots, the width of 5 columns; an inch down is 120
  // dots, or 6 lines.
  const double left = GetParam().offset.left_mm * kMillimetre * dots_per_point;
  const double top = GetParam().offset.top_mm * kMillimetre * dots_per_point;
  // Takes the nearest dot and counts it as dark below the middle of the grey scale, so softened
  // edges do not need to be pure black.
  auto dark = [&](double x, double y) {
    return page.at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))) < 128;
  };
  for (const Cell& cell : kCells) {
    SCOPED_TRACE("line " + std::to_string(cell.line) + ", column " + std::to_string(cell.column));
    const double cell_left = left + (cell.column - 1) * 12;
    const double middle_x = cell_left + 6;
    const double middle_y = top + (cell.line - 1) * 20 + 10;  // the block spans the whole line
    // The neighbours to the right and below are probed too, so they must lie inside the image.
    // With half an inch to the right, column 80 has its middle at 60 + 948 + 6 = 1014, and its
    // neighbour at 1026 is past the width of 1020.
    if (middle_x + 12 >= page.width || middle_y + 20 >= page.height) continue;  // moved off the sheet
    EXPECT_TRUE(dark(middle_x, middle_y));
    // The probes sit 1.5 dots in from either edge, so rounding to a dot keeps them inside the
    // 12-dot cell.
    EXPECT_TRUE(dark(cell_left + 1.5, middle_y)) << "the block starts at the cell's left edge";
    EXPECT_TRUE(dark(cell_left + 10.5, middle_y)) << "the block reaches the cell's right edge";
    if (cell.column > 1 && cell.column != 7) {
      EXPECT_FALSE(dark(middle_x - 12, middle_y));
    }
    if (cell.column != 5) {
      EXPECT_FALSE(dark(middle_x + 12, middle_y));
    }
    if (cell.line > 1) {
      EXPECT_FALSE(dark(middle_x, middle_y - 20));
    }
    if (cell.line < 66) {
      EXPECT_FALSE(dark(middle_x, middle_y + 20));
    }
  }
  // Column 6 between the blocks of columns 5 and 7 stays white: the columns do not run together.
  EXPECT_FALSE(dark(left + 5 * 12 + 6, top + 20 + 10));
}

INSTANTIATE_TEST_SUITE_P(Offsets, GlyphGridTest,
                         ::testing::Values(GridCase{{0, 0}, "no offset"},
                                           // An inch down and half an inch right: 6 lines, 5 columns.
                                           GridCase{{0, 12.7}, "half an inch right"},
                                           GridCase{{25.4, 12.7}, "an inch down and half right"}),
                         NameBy<&GridCase::why>());

// --- Files ----------------------------------------------------------------------------------------------

TEST_F(PdfPrinterTest, EachJobIsANewFileAndNoneIsOverwritten) {
  PdfPrinter first(dir_, kA4, {});
  ASSERT_EQ(print_lines(first, {"FIRST"}), PrintOutcome::kPrinted) << first.failure();
  ASSERT_EQ(print_lines(first, {"SECOND"}), PrintOutcome::kPrinted) << first.failure();
  // Another printer (a second run of the program) counts from 001 again, past the names taken.
  PdfPrinter other(dir_, kA4, {});
  ASSERT_EQ(print_lines(other, {"THIRD"}), PrintOutcome::kPrinted) << other.failure();

  const std::vector<std::filesystem::path> files = this->files();
  ASSERT_EQ(files.size(), 3u);
  // The number depends on the clock. Within one second the other printer finds 001 and 002 taken
  // and uses 003, but once the second has changed its first name is free and it uses 001.
  const std::regex name("roster-20[0-9]{6}-[0-9]{6}-00[1-3]\\.pdf");
  std::vector<std::string> texts;
  for (const auto& file : files) {
    EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << file;
    texts.push_back(pdf_layout_text(file));
  }
  // Sorted, so that the check rests on the contents and not on which name each job got.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"FIRST\n\f", "SECOND\n\f", "THIRD\n\f"}));
}

TEST_F(PdfPrinterTest, AJobThatFillsTheDiskLeavesNoFileAndTheNextOnePrints) {
  PdfPrinter printer(dir_, kA4, {});
  std::vector<std::string> page(70, std::string(80, 'X'));
  {
    // Lives only for this block, so the limit is gone before the same printer tries again. One
    // page of 70 full lines needs more than 2000 bytes.
    FileSizeLimit disk_full_after(2000);
    EXPECT_EQ(print_lines(printer, page), PrintOutcome::kNotReady);
  }
  EXPECT_TRUE(printer.failure().starts_with("cannot write " + dir_ + "/roster-")) << printer.failure();
  // The text of the errno that the failed write left behind, which the printer keeps until it
  // reports the failure.
  EXPECT_NE(printer.failure().find("File too large"), std::string::npos) << printer.failure();
  EXPECT_TRUE(files().empty());
  // A new job clears the write error of the last one, so one failure does not spoil the printer.
  EXPECT_EQ(print_lines(printer, page), PrintOutcome::kPrinted) << printer.failure();
  EXPECT_EQ(pdf_info(only_file()).pages, 1);
}

// Directories that cannot take a job: not ready, saying why, and nothing is left behind.
TEST_F(PdfPrinterTest, ADirectoryThatCannotTakeTheFileIsNotReady) {
  write_file_text(temp_.path() / "a-file", "");
  // One path does not exist and the other runs through a plain file. Neither error means "name
  // taken", so the printer gives up at the first name instead of counting on.
  for (const std::string& directory : {dir_ + "/no-such-directory", dir_ + "/a-file"}) {
    PdfPrinter printer(directory, kA4, {});
    EXPECT_EQ(print_lines(printer, {"LOST"}), PrintOutcome::kNotReady) << directory;
    EXPECT_TRUE(printer.failure().starts_with("cannot create " + directory + "/roster-"))
        << printer.failure();
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{temp_.path() / "a-file"});
  }
  // Once the directory is there, the same printer prints.
  PdfPrinter printer(dir_ + "/spool", kA4, {});
  // The printer does not make the directory itself, and it looks for it afresh at each job.
  EXPECT_EQ(print_lines(printer, {"LOST"}), PrintOutcome::kNotReady);
  std::filesystem::create_directory(temp_.path() / "spool");
  EXPECT_EQ(print_lines(printer, {"FOUND"}), PrintOutcome::kPrinted) << printer.failure();
}

TEST_F(PdfPrinterTest, AFontThatIsNotInstalledMakesTheJobNotReady) {
  PdfPrinter printer(dir_, kA4, {}, "Roster Desk No Such Font");
  EXPECT_EQ(print_lines(printer, {"LOST"}), PrintOutcome::kNotReady);
  // fontconfig offers a substitute for an unknown family; the printer compares the family name and
  // refuses it.
  EXPECT_EQ(printer.failure(),
            "the font Roster Desk No Such Font is not installed (fontconfig finds no such family)");
  // The font is looked for before the file is created, so there is nothing to remove.
  EXPECT_TRUE(files().empty());
}

TEST_F(PdfPrinterTest, AJobLeftWithoutItsEndLeavesNoFile) {
  {
    // Destroyed with its job still open: the destructor marks the job as failed, and closing a
    // failed job removes its file.
    PdfPrinter abandoned(dir_, kA4, {});
    abandoned.begin();
    abandoned.line("half a job");
  }
  EXPECT_TRUE(files().empty());
  PdfPrinter printer(dir_, kA4, {});
  printer.begin();
  printer.line("half a job");
  EXPECT_EQ(print_lines(printer, {"WHOLE"}), PrintOutcome::kPrinted);  // begins anew over the open job
  // Also shows that the file of the half job is gone, since exactly one may be left.
  EXPECT_EQ(pdf_layout_text(only_file()), "WHOLE\n\f");
}

// --- The setting ----------------------------------------------------------------------------------------

TEST_F(PdfPrinterTest, SettingPdfPrintsIntoTheDirectoryOnThePaperNamed) {
  // The temporary string lasts to the end of this statement, so its pointer is good for the
  // duration of the call only. The settings are paper first, then offset.
  auto printer = printer_from_setting(("pdf:" + dir_).c_str(), {"letter", "25.4,0"});
  ASSERT_EQ(print_lines(*printer, {"TOP"}), PrintOutcome::kPrinted) << printer->failure();
  const std::filesystem::path pdf = only_file();
  EXPECT_NEAR(pdf_info(pdf).page_height, 792, 0.01);
  const std::vector<PdfWord> words = pdf_words(pdf);
  ASSERT_EQ(words.size(), 1u);
  // The word's box begins at the font's ascent, 2.1 points above the top of its line.
  EXPECT_NEAR(words[0].y_min, 72 - 2.1, 0.5) << "an inch down";
}

// rdstart's printer: the three variables of the environment together.
TEST_F(PdfPrinterTest, TheEnvironmentNamesPrinterPaperAndOffset) {
  // These three must exist before printer_from_environment is called.
  EnvironmentSetting printer_setting("ROSTER_PRINTER", "pdf:" + dir_);
  EnvironmentSetting paper("ROSTER_PAPER", "LETTER");
  EnvironmentSetting offset("ROSTER_PRINTER_OFFSET", "0,25.4");
  auto printer = printer_from_environment();
  ASSERT_EQ(print_lines(*printer, {"LEFT"}), PrintOutcome::kPrinted) << printer->failure();
  const std::filesystem::path pdf = only_file();
  EXPECT_NEAR(pdf_info(pdf).page_height, 792, 0.01);
  const std::vector<PdfWord> words = pdf_words(pdf);
  ASSERT_EQ(words.size(), 1u);
  // The word starts in column 1, so its left edge is the offset alone: 25.4 mm, or 72 points.
  EXPECT_NEAR(words[0].x_min, 72, 0.01) << "an inch right";
}

TEST_F(PdfPrinterTest, PageSettingsThatCannotBeReadFailEveryJob) {
  struct Case {
    PageSettings page;
    const char* failure;
  };
  const Case kCases[] = {
      {{"Legal", nullptr}, "ROSTER_PAPER=\"Legal\" is neither A4 nor Letter"},
      {{"A4", "12.7"}, "ROSTER_PRINTER_OFFSET=\"12.7\" is not TOP,LEFT in millimetres (such as 12.7,4.8)"},
  };
  // A setting that cannot be read still yields a printer; the mistake comes out as the outcome and
  // failure text of the job.
  for (const Case& c : kCases) {
    auto printer = printer_from_setting(("pdf:" + dir_).c_str(), c.page);
    EXPECT_EQ(print_lines(*printer, {"LOST"}), PrintOutcome::kNotReady);
    EXPECT_EQ(printer->failure(), c.failure);
  }
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace rd
