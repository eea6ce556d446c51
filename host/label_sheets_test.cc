// The catalogue of label sheets read from template files: every unit, equivalents, several layouts,
// labels that are not rectangles, and damaged or hostile files left out with their names.

#include "host/label_sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "testing/faulty_file_system.h"
#include "testing/label_sheet_fixtures.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Checks the catalogue reader at three levels: single lengths, template text held in memory, and a
// directory read through a file system that can be told to fail. The in-memory tests call
// read_sheet_file first and resolve_equivalents after it, since an equivalent may name a sheet
// that is read later; the directory tests leave both steps to read_sheet_catalog. Sheets are then
// looked up with find_sheet and compared in points, and what was left out is checked against the
// lines in `problems`. Several expectations rest on how many sheets kGoodSheets and kDamagedSheets
// hold, so a change to those texts has to be carried over here.
constexpr double kInch = 72;
// 25.4 mm make an inch, so a millimetre is about 2.8346 points, and 63.5 mm come to 180.
constexpr double kMillimetre = 72 / 25.4;

struct LengthCase {
  const char* text;
  // Empty when the text must be refused; otherwise the length in points.
  std::optional<double> points;
  const char* why;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LengthCase; a failure then shows `why` rather than the bytes of the struct.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.why; }

class SheetLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SheetLengthTest, GivesPointsOrNone) {
  const std::optional<double> points = sheet_length(GetParam().text);
  // Stops here when only one side has a value, so that the dereferences below never touch an empty
  // optional.
  ASSERT_EQ(points.has_value(), GetParam().points.has_value()) << GetParam().text;
  if (points) {
    EXPECT_NEAR(*points, *GetParam().points, 1e-9);
  }
}

// The refused cases guard against a parser that takes a number and ignores what follows it:
// "1,5mm" must not be read as 1, nor "1inch" as an inch. 2001mm is about 5672 points, just past
// the limit of 5669.
INSTANTIATE_TEST_SUITE_P(
    Units, SheetLengthTest,
    ::testing::Values(LengthCase{"0.5in", 36, "inches"}, LengthCase{"25.4mm", 72, "millimetres"},
                      LengthCase{"2.54cm", 72, "centimetres"}, LengthCase{"2pc", 24, "picas"},
                      LengthCase{"36pt", 36, "points"}, LengthCase{"36", 36, "a bare number in points"},
                      LengthCase{"3.93386e-16pt", 3.93386e-16, "an exponent"}, LengthCase{"0", 0, "nought"},
                      LengthCase{"", std::nullopt, "empty"}, LengthCase{"in", std::nullopt, "a unit alone"},
                      LengthCase{"two inches", std::nullopt, "words"},
                      LengthCase{"1,5mm", std::nullopt, "a decimal comma"},
                      LengthCase{"-1mm", std::nullopt, "negative"}, LengthCase{"nan", std::nullopt, "nan"},
                      LengthCase{"infmm", std::nullopt, "infinite"},
                      LengthCase{"1e400", std::nullopt, "past a double"},
                      LengthCase{"2001mm", std::nullopt, "more than two metres"},
                      LengthCase{"1 in", std::nullopt, "a blank before the unit"},
                      LengthCase{"1inch", std::nullopt, "a unit the catalogue has not"}),
    NameBy<&LengthCase::why>());

// Takes one text through both steps, so `problems` holds the lines of the reading and then those
// of the resolving. Tests keep the result in a local variable, because the pointers find_sheet
// gives are to sheets inside it.
SheetCatalog read_text(const char* xml, const char* file = "test-templates.xml") {
  SheetCatalog catalog;
  read_sheet_file(file, xml, catalog);
  resolve_equivalents(catalog);
  return catalog;
}

TEST(SheetCatalogTest, ReadsEachSheetInEveryUnit) {
  const SheetCatalog catalog = read_text(kGoodSheets);
  // Compared as a whole list rather than by size, so that a failure prints the unexpected lines.
  EXPECT_EQ(catalog.problems, std::vector<std::string>());
  ASSERT_EQ(catalog.sheets.size(), 10u);

  const LabelSheet* letter = find_sheet(catalog, "Test L30");
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->description, "Address Labels");
  EXPECT_EQ(letter->paper, "US-Letter");
  EXPECT_EQ(letter->shape, LabelShape::kRectangle);
  EXPECT_DOUBLE_EQ(letter->width, 2.625 * kInch);
  EXPECT_DOUBLE_EQ(letter->height, kInch);
  EXPECT_DOUBLE_EQ(letter->margin, 0.0625 * kInch);
  // SheetLayout's own == compares the doubles exactly. That holds here because these inch values
  // come to binary fractions: 0.15625 in is 11.25 points and 2.78125 in is 200.25.
  EXPECT_EQ(letter->layouts,
            (std::vector<SheetLayout>{{3, 10, 0.15625 * kInch, 0.5 * kInch, 2.78125 * kInch, kInch}}));
  EXPECT_EQ(letter->file, "test-templates.xml");

  const LabelSheet* a4 = find_sheet(catalog, "Test A21");
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->description, "Mailing labels") << "description without the underscore";
  // Millimetres have no exact value in points, so these checks allow a small difference where the
  // inch checks do not.
  EXPECT_NEAR(a4->width, 63.5 * kMillimetre, 1e-9);
  EXPECT_NEAR(a4->margin, 1.5 * kMillimetre, 1e-9);
  EXPECT_NEAR(a4->layouts[0].dx, 66 * kMillimetre, 1e-9);

  const LabelSheet* points = find_sheet(catalog, "Test P14");
  ASSERT_NE(points, nullptr);
  EXPECT_DOUBLE_EQ(points->width, 280.9);
  EXPECT_DOUBLE_EQ(points->height, 108);
  EXPECT_DOUBLE_EQ(points->margin, 5);

  const LabelSheet* metric = find_sheet(catalog, "Other CM2");
  ASSERT_NE(metric, nullptr);
  EXPECT_NEAR(metric->width, 7 * 72 / 2.54, 1e-9);
  EXPECT_DOUBLE_EQ(metric->height, 72);
  EXPECT_DOUBLE_EQ(metric->margin, 0) << "no Markup-margin: none";
  EXPECT_EQ(metric->layouts[0].down, 1);
  EXPECT_DOUBLE_EQ(metric->layouts[0].dy, 0) << "no pitch down for one row";

  const LabelSheet* wide = find_sheet(catalog, "Test WIDE");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->paper, "Other");
  EXPECT_DOUBLE_EQ(wide->paper_width, 4 * kInch);
  EXPECT_DOUBLE_EQ(wide->paper_height, 6 * kInch);
}

TEST(SheetCatalogTest, SeveralLayoutsAreKeptInOrder) {
  const SheetCatalog catalog = read_text(kGoodSheets);
  const LabelSheet* two = find_sheet(catalog, "Test TWO");
  ASSERT_NE(two, nullptr);
  // The second layout starts where the first ends: 0.5 in plus two pitches of 2.5 in is 5.5 in.
  // With one label across it has no pitch to the right, so its dx is 0.
  EXPECT_EQ(two->layouts, (std::vector<SheetLayout>{{2, 3, 0.5 * kInch, 0.5 * kInch, 2.5 * kInch, kInch},
                                                    {1, 2, 5.5 * kInch, 0.5 * kInch, 0, 1.5 * kInch}}));
}

TEST(SheetCatalogTest, RoundCdAndOvalLabelsAreReadWithTheirShape) {
  const SheetCatalog catalog = read_text(kGoodSheets);
  const LabelSheet* round = find_sheet(catalog, "Test ROUND");
  const LabelSheet* cd = find_sheet(catalog, "Test CD");
  const LabelSheet* oval = find_sheet(catalog, "Test OVAL");
  ASSERT_TRUE(round && cd && oval);
  EXPECT_EQ(round->shape, LabelShape::kRound);
  EXPECT_DOUBLE_EQ(round->width, 1.5 * kInch) << "the diameter";
  EXPECT_EQ(cd->shape, LabelShape::kCd);
  EXPECT_NEAR(cd->width, 117 * kMillimetre, 1e-9);
  EXPECT_EQ(oval->shape, LabelShape::kEllipse);
}

// Only the part and equivalent_of are the equivalent's own here; description, paper, layouts and
// margin must come out the same as the model's.
TEST(SheetCatalogTest, AnEquivalentTakesTheLabelOfThePartItNames) {
  const SheetCatalog catalog = read_text(kGoodSheets);
  const LabelSheet* model = find_sheet(catalog, "Test L30");
  const LabelSheet* same = find_sheet(catalog, "Test L30B");
  ASSERT_TRUE(model && same);
  EXPECT_EQ(same->part, "L30B");
  EXPECT_EQ(same->equivalent_of, "L30");
  EXPECT_EQ(same->description, model->description);
  EXPECT_EQ(same->paper, model->paper);
  EXPECT_EQ(same->layouts, model->layouts);
  EXPECT_DOUBLE_EQ(same->margin, model->margin);
}

TEST(SheetCatalogTest, AnEquivalentMayNameASheetOfAnotherFile) {
  SheetCatalog catalog;
  // Read before the file that holds L30, so the name cannot be resolved yet; this passes only if
  // resolving waits until both files are in the catalogue.
  read_sheet_file("b-templates.xml",
                  R"(<Glabels-templates><Template brand="Test" part="X" equiv="L30"/></Glabels-templates>)",
                  catalog);
  read_sheet_file("test-templates.xml", kGoodSheets, catalog);
  resolve_equivalents(catalog);
  const LabelSheet* x = find_sheet(catalog, "test x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->file, "b-templates.xml");
  EXPECT_EQ(x->layouts, find_sheet(catalog, "Test L30")->layouts);
}

TEST(SheetCatalogTest, DamagedSheetsAreLeftOutAndToldWithTheirFile) {
  SheetCatalog catalog;
  read_sheet_file("test-templates.xml", kGoodSheets, catalog);
  read_sheet_file("damaged-templates.xml", kDamagedSheets, catalog);
  resolve_equivalents(catalog);
  // The order matters: the first six lines come from reading, in document order, and the last
  // three from resolve_equivalents, which runs afterwards. HUGE gives 9000 mm, about 25512 points
  // against a limit of 5669.
  const std::vector<std::string> expected = {
      "damaged-templates.xml: Bad NUMBER left out: Label-rectangle width=\"two inches\" is not a length",
      "damaged-templates.xml: Bad MISSING left out: Label-rectangle has no height",
      "damaged-templates.xml: Bad HUGE left out: Label-rectangle width=\"9000mm\" is not a length",
      "damaged-templates.xml: Bad NONE left out: Layout nx=\"0\" is not a count of 1 to 1000",
      "damaged-templates.xml: Bad ENTITY left out: Label-rectangle width=\"&wide;\" is not a length",
      "damaged-templates.xml: Bad NOLAYOUT left out: no layout",
      "damaged-templates.xml: Bad NOWHERE left out: the equivalent Bad 9999 is not in the catalogue",
      "damaged-templates.xml: Bad LOOP1 left out: the equivalent Bad LOOP2 leads round to itself",
      "damaged-templates.xml: Bad LOOP2 left out: the equivalent Bad LOOP1 leads round to itself",
  };
  EXPECT_EQ(catalog.problems, expected);
  for (const LabelSheet& sheet : catalog.sheets) EXPECT_NE(sheet.brand, "Bad") << sheet.name();
  const LabelSheet* good = find_sheet(catalog, "Test GOOD");
  ASSERT_NE(good, nullptr) << "the sound sheet of a damaged file is read";
  EXPECT_EQ(good->description, "Clear?[2J screen") << "no escape sequence reaches a terminal";
  // CHAIN names L30B, which itself names L30. The layouts come from the end of the chain, while
  // equivalent_of keeps the part that was named.
  const LabelSheet* chain = find_sheet(catalog, "Test CHAIN");
  ASSERT_NE(chain, nullptr) << "an equivalent of an equivalent";
  EXPECT_EQ(chain->layouts, find_sheet(catalog, "Test L30")->layouts);
  EXPECT_EQ(chain->equivalent_of, "L30B");
}

// The radius passes as a length by itself, 75 in being 5400 points, but the diameter is 10800,
// past the 5669 allowed. The bound therefore has to be checked again after doubling.
TEST(SheetCatalogTest, ARoundLabelWhoseDiameterIsPastBoundsIsLeftOut) {
  const SheetCatalog catalog = read_text(R"(<Glabels-templates>
    <Template brand="Bad" part="GIANT" size="A4" _description="x">
      <Label-round id="0" radius="75in"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-round>
    </Template></Glabels-templates>)");
  EXPECT_TRUE(catalog.sheets.empty());
  EXPECT_EQ(
      catalog.problems,
      std::vector<std::string>{"test-templates.xml: Bad GIANT left out: a label larger than a sheet can be"});
}

// The last text is well-formed XML with another root element, so being readable as XML is not
// enough to count as a catalogue.
TEST(SheetCatalogTest, TextThatIsNoCatalogueGivesNoSheet) {
  for (const char* text : {"<Glabels-templates><Template brand=", "", "\xff\xfe\x00<",
                           "<Glabels-paper-sizes><Paper-size id=\"A4\"/></Glabels-paper-sizes>"}) {
    SheetCatalog catalog;
    read_sheet_file("x-templates.xml", text, catalog);
    EXPECT_TRUE(catalog.sheets.empty()) << text;
    ASSERT_EQ(catalog.problems.size(), 1u) << text;
    EXPECT_TRUE(catalog.problems[0].starts_with("x-templates.xml: not ")) << catalog.problems[0];
    EXPECT_TRUE(catalog.problems[0].ends_with("no sheet read from it")) << catalog.problems[0];
  }
}

TEST(SheetCatalogTest, SheetsAreFoundByBrandAndPartAndMatchedByWords) {
  const SheetCatalog catalog = read_text(kGoodSheets);
  // Compares pointers: both spellings must lead to the same entry, not merely to equal ones.
  EXPECT_EQ(find_sheet(catalog, "  test   l30 "), find_sheet(catalog, "Test L30"));
  // A part must match whole; the beginning of one is not enough, unlike in sheet_matches below,
  // where "l3" matches L30.
  EXPECT_EQ(find_sheet(catalog, "Test L3"), nullptr);
  EXPECT_EQ(find_sheet(catalog, "L30"), nullptr);
  const LabelSheet& sheet = *find_sheet(catalog, "Test L30");
  // With no words there is nothing to fail, so the sheet matches.
  EXPECT_TRUE(sheet_matches(sheet, {}));
  EXPECT_TRUE(sheet_matches(sheet, {"test", "ADDRESS", "l3"}));
  // "address" is found but "mailing" is not, and one missing word is enough to refuse the sheet.
  EXPECT_FALSE(sheet_matches(sheet, {"address", "mailing"}));
}

// The members build on one another in the order they are declared: drives_ needs the path of
// temp_, host_ needs drives_, and files_ wraps host_. Reordering them would use a member before it
// is constructed.
class SheetDirectoryTest : public ::testing::Test {
 protected:
  SheetDirectoryTest() : drives_(temp_.path()), host_(drives_), files_(host_) {}
  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem host_;
  FaultyFileSystem files_;
};

TEST_F(SheetDirectoryTest, ReadsTheTemplateFilesOfTheDirectoryOnly) {
  write_sheet_catalog(temp_.path() / "sheets");
  const SheetCatalog catalog = read_sheet_catalog(files_, temp_.path() / "sheets");
  EXPECT_EQ(catalog.sheets.size(), 12u) << "the good sheets, Test GOOD and Test CHAIN";
  // Nine lines from the damaged file and one from the garbage file. Six of the nine arise while
  // reading, which puts the garbage file's line at index 6, ahead of the three from resolving.
  ASSERT_EQ(catalog.problems.size(), 10u);
  EXPECT_TRUE(catalog.problems[0].starts_with("damaged-templates.xml: Bad NUMBER")) << catalog.problems[0];
  EXPECT_TRUE(catalog.problems[6].starts_with("garbage-templates.xml: not XML")) << catalog.problems[6];
  EXPECT_EQ(files_.calls(FaultyFileSystem::Call::kOpen), 3) << "paper-sizes.xml and notes.txt are not read";
}

TEST_F(SheetDirectoryTest, AMissingCatalogueIsToldWithWhatToDo) {
  // The first directory does not exist and the second exists without a template file; both must
  // give the same single line.
  for (const std::filesystem::path& directory : {temp_.path() / "none", temp_.path()}) {
    const SheetCatalog catalog = read_sheet_catalog(files_, directory);
    EXPECT_TRUE(catalog.sheets.empty());
    ASSERT_EQ(catalog.problems.size(), 1u);
    EXPECT_TRUE(catalog.problems[0].starts_with("no catalogue of label sheets in " + directory.string()))
        << catalog.problems[0];
    EXPECT_TRUE(catalog.problems[0].ends_with(
        "install the package glabels-data, or name the catalogue's directory in ROSTER_SHEETS_DIR"))
        << catalog.problems[0];
  }
}

TEST_F(SheetDirectoryTest, AFileThatCannotBeReadIsToldAndTheOthersRead) {
  write_sheet_catalog(temp_.path() / "sheets");
  // The fault is tied to the path of this one file, so the damaged file beside it is still read.
  files_.fail({FaultyFileSystem::Call::kRead, 1, FaultyFileSystem::Fault::kDeviceError,
               (temp_.path() / "sheets" / "test-templates.xml").string()});
  const SheetCatalog catalog = read_sheet_catalog(files_, temp_.path() / "sheets");
  // Makes sure that the fault really struck; without it the checks below would say nothing about a
  // failed read.
  ASSERT_EQ(files_.failures(), 1);
  EXPECT_EQ(catalog.sheets.size(), 1u) << "Test GOOD of the damaged file (Test CHAIN has no L30B)";
  // Looks through all the lines, since those of the damaged file stand in the same list.
  EXPECT_TRUE(std::any_of(catalog.problems.begin(), catalog.problems.end(), [](const std::string& problem) {
    return problem.starts_with("test-templates.xml: cannot be read (error 57");
  }));
}

TEST(SheetDirectoryNameTest, RosterSheetsDirNamesAnotherDirectory) {
  EXPECT_EQ(sheets_directory(nullptr), std::filesystem::path("/usr/share/libglabels-3.0/templates"));
  EXPECT_EQ(sheets_directory(""), std::filesystem::path("/usr/share/libglabels-3.0/templates"));
  EXPECT_EQ(sheets_directory("/srv/sheets"), std::filesystem::path("/srv/sheets"));
}

}  // namespace
}  // namespace rd
