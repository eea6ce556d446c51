#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace rd {

// The catalogue of label sheets: the XML template files of Debian's glabels-data package, one sheet a
// <Template> (brand, part number, paper, description), its label (<Label-rectangle> and the others, with
// its inner margin, <Markup-margin>) and where the labels lie on the sheet (<Layout>: labels across and
// down, the first label's top left corner and the pitch). A <Template ... equiv="PART"/> is a sheet of
// the same brand laid out as PART. Lengths carry a unit ("0.5in", "12.7mm", "1cm", "2pc", "36pt"); a
// bare number is in points. The files come from outside: a file or a sheet that cannot be read is left
// out and told, never taken half.

/// Where Debian's glabels-data keeps the catalogue.
inline constexpr std::string_view kSheetsDirectory = "/usr/share/libglabels-3.0/templates";

/// The catalogue's directory: ROSTER_SHEETS_DIR when `setting` (its value) is set and not empty, else
/// kSheetsDirectory.
std::filesystem::path sheets_directory(const char* setting);

/// The largest length a sheet may give, in points (2 metres): anything longer is a damaged file.
inline constexpr double kMaxSheetPoints = 5669.0;
/// The most labels across or down a layout may give.
inline constexpr int kMaxSheetLabels = 1000;
/// The largest template file read, in bytes: the largest of glabels-data is under 400 KB.
inline constexpr uint64_t kMaxSheetFileBytes = 8u << 20;

/// The shape of a sheet's labels.
enum class LabelShape { kRectangle, kRound, kEllipse, kCd };

/// One <Layout>: `across` x `down` labels, the first one's top left corner at (x0, y0) from the sheet's
/// top left corner, each next one `dx` to the right and `dy` down. In points.
struct SheetLayout {
  int across = 0;
  int down = 0;
  double x0 = 0;
  double y0 = 0;
  double dx = 0;
  double dy = 0;
  bool operator==(const SheetLayout&) const = default;
};

/// A sheet of labels as the catalogue describes it. Lengths in points.
struct LabelSheet {
  std::string brand;
  std::string part;
  std::string description;
  std::string paper;       // the catalogue's name of the paper: "A4", "US-Letter", "Other", ...
  double paper_width = 0;  // given only for paper "Other"; 0 otherwise
  double paper_height = 0;
  LabelShape shape = LabelShape::kRectangle;
  double width = 0;  // of one label; a round or CD label: its diameter
  double height = 0;
  double margin = 0;  // the label's inner margin, on every side
  std::vector<SheetLayout> layouts;
  std::string equivalent_of;  // the part this one is laid out as; empty for a sheet of its own
  std::string file;           // the template file it was read from
  bool operator==(const LabelSheet&) const = default;

  /// "BRAND PART", as `rdtool format --sheet` and ROSTER_SHEET name it.
  std::string name() const { return brand + " " + part; }
};

/// The sheets read, in file and then document order, and what could not be read, one line each, every
/// line naming its file.
struct SheetCatalog {
  std::vector<LabelSheet> sheets;
  std::vector<std::string> problems;
};

/// Reads one template file's XML text into `catalog`: its sheets are added, and a sheet that cannot be
/// read is left out with a line in `problems`; text that is not such a file adds one line and no sheet.
/// Equivalents are not resolved here (resolve_equivalents).
void read_sheet_file(std::string_view file_name, std::string_view xml, SheetCatalog& catalog);

/// Gives every equivalent the label and layouts of the sheet of its brand it names (found in any file);
/// one whose sheet is not there, or is itself an equivalent, is left out with a line in `problems`.
void resolve_equivalents(SheetCatalog& catalog);

/// Every "*-templates.xml" file of `directory`, in name order, read through `files`, then the
/// equivalents resolved. A directory that is missing or holds no template file gives no sheet and one
/// line in `problems` that says so and names the directory.
SheetCatalog read_sheet_catalog(FileSystem& files, const std::filesystem::path& directory);

/// The sheet named "BRAND PART" (brand and part compared without regard to letter case, blanks around
/// and between them as one); none when the catalogue holds no such sheet.
const LabelSheet* find_sheet(const SheetCatalog& catalog, std::string_view name);

/// Whether every word of `words` is in the sheet's brand, part or description (letter case aside).
bool sheet_matches(const LabelSheet& sheet, const std::vector<std::string>& words);

/// The length `text` gives ("0.5in", "12.7mm", "1cm", "2pc", "36pt", "36"), in points; none when it is
/// not a finite number of 0 or more with one of those units, or is longer than kMaxSheetPoints.
std::optional<double> sheet_length(std::string_view text);

}  // namespace rd
