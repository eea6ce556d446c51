// A print format laid out for a sheet of labels is the format Define Print Formats stores when the same
// description is typed at its screens and the same starting columns at Vertical Alignment: the library
// record byte for byte.

#include <gtest/gtest.h>

#include "formats/print_formats_test_util.h"
#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"
#include "labels/sheet_format.h"
#include "testing/label_sheet_fixtures.h"

namespace rd {
namespace {

class SheetFormatKeysTest : public PrintFormatsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SheetFormatKeysTest, TheRecordIsTheOneTypedAtTheScreens) {
  SheetCatalog catalog;
  read_sheet_file("test-templates.xml", kGoodSheets, catalog);
  const LabelSheet* sheet = find_sheet(catalog, GetParam());
  ASSERT_NE(sheet, nullptr);
  std::string why;
  const std::optional<SheetFit> fit = fit_sheet(*sheet, &why);
  ASSERT_TRUE(fit) << why;
  PrintFormat fresh;
  fresh.name = "LABELS  ";
  const std::array<int16_t, kMaxItems + 1> lengths{0, 15, 10, 12};
  const std::optional<SheetFormat> made = format_for_sheet(fresh, *fit, lengths, &why);
  ASSERT_TRUE(made) << why;

  make_list();
  std::string columns;
  for (int r = 1; r <= fit->across; ++r) columns += std::to_string(fit->start_column[r]) + "{RET}";
  run(new_format("LABELS", Described{fit->across, fit->width, fit->lines, fit->between_lines,
                                     fit->between_chars, fit->extra_lines, fit->rows}) +
      "{ESC}V{RET}" + columns + "S{RET}");

  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  const std::optional<int> slot = FindFormat(library, "LABELS");
  ASSERT_TRUE(slot) << "the format was saved";
  EXPECT_EQ(library.read_library_record(*slot + 2), encode_format_record(made->format));
}

INSTANTIATE_TEST_SUITE_P(FixtureSheets, SheetFormatKeysTest,
                         ::testing::Values("Test L30", "Test A21", "Test P14"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(5);
                         });

}  // namespace
}  // namespace rd
