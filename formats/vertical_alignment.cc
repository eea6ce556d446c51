#include "formats/vertical_alignment.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/print_formats_program.h"

namespace rd {

namespace {

// Location numbers of Vertical Alignment.
constexpr int32_t kColumnsAsked = 6500;
constexpr int32_t kColumnsTaken = 6510;

// Rows 17 to 23 from column 30: where the item list stands.
const std::string kItemListClear = "[M1730ZM1830ZM1930ZM2030ZM2130ZM2230ZM2330Z]<>";
const std::string kRulerHeading = "[M1837L]Record[M1930]Starting col[M1846]";
// The label numbers on row 18 and the starting columns under them on row 19: label 1 at column 45, two
// digits; labels 2 to 5 at columns 50, 56, 62 and 68, three digits. Every field names row 19: a field
// of row 00 would stand on the row where the field list is reached, the ruler's own row 18.
const std::string kRuler = "1     2     3     4     5[H]<N194502N195003N195603N196203N196803>";
constexpr size_t kFieldSpecLength = 7;
const std::string kColumnsMessage = "[M2440HB]Columns must be between 1 and 255.<>";

}  // namespace

void VerticalAlignment::run(PrintFormat& format, const ListItems& items) {
  const int across = std::clamp<int>(format.records_across, 1, kMaxAcross);
  // The field list closes right after the field of the last label across.
  std::string ruler = kRuler;
  if (across < kMaxAcross) ruler[ruler.find('<') + 1 + kFieldSpecLength * across] = '>';
  std::array<int16_t, kMaxAcross + 1> columns = format.start_column;
  std::vector<ScreenValue> fields;
  for (int r = 1; r <= kMaxAcross; ++r) fields.emplace_back(columns[r]);
  const TextRun screen{&kRulerHeading, &ruler};

  while (true) {
    program_.at(kColumnsAsked);
    program_.show(kItemListClear);
    if (program_.show(screen, fields) > 1) break;
    program_.at(kColumnsTaken);
    bool all_taken = true;
    for (int r = 1; r <= across; ++r) {
      if (columns[r] < 1 || columns[r] > kMaxStartColumn) {
        program_.show(kColumnsMessage);
        all_taken = false;
        break;
      }
      format.start_column[r] = columns[r];
    }
    if (all_taken) break;
  }
  program_.show(kItemListClear);
  program_.show(items.list_text());
}

}  // namespace rd
