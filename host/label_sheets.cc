/*
 * Reads a directory of label template XML files into a catalogue of sheets measured in points, and
 * looks sheets up by name or by search words. read_sheet_catalog lists and sorts the files, and
 * read_sheet_file appends the sheets of each to one shared SheetCatalog. resolve_equivalents must
 * run after the last file, because a sheet may borrow its layout from one read later. What cannot
 * be used becomes a line in the catalogue's problems: a Refusal costs one sheet, a failed read or
 * broken XML costs one file, and the rest is still read.
 */
#include "host/label_sheets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <system_error>
#include <utility>

#include "host/raised_error.h"

namespace rd {
namespace {

constexpr std::string_view kTemplateSuffix = "-templates.xml";

// A sheet that cannot be read: why, for the line that names its file and the sheet.
struct Refusal {
  // Holds just the reason: read_sheet_file puts the file, brand and part before it. It goes into
  // the problem line as it stands, so text quoted from a file has to pass through printable first.
  std::string why;
};

// Text of the catalogue as rdtool prints it: a control character (an escape sequence in a hostile file
// included) becomes "?", so that nothing read from a file can steer the terminal.
std::string printable(std::string_view text) {
  // Works byte for byte, so the length stays the same. Bytes from 0x80 up are kept, which leaves
  // UTF-8 letters whole; where char is signed they would compare as negative, below 0x20, without
  // the cast.
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The attribute's length in points; a missing one is `fallback` when given, else refused.
double length_of(const pugi::xml_node& node, const char* attribute, std::optional<double> fallback = {}) {
  const pugi::xml_attribute value = node.attribute(attribute);
  if (!value) {
    // The fallback stands in for a missing attribute alone; one that is present but empty or
    // malformed is still refused below.
    if (fallback) return *fallback;
    throw Refusal{std::string(node.name()) + " has no " + attribute};
  }
  const std::optional<double> points = sheet_length(value.value());
  if (!points) {
    throw Refusal{std::string(node.name()) + " " + attribute + "=\"" + printable(value.value()) +
                  "\" is not a length"};
  }
  return *points;
}

// A count of labels, 1 to kMaxSheetLabels.
int count_of(const pugi::xml_node& node, const char* attribute) {
  // A missing attribute reads as empty text and is refused with the bad counts. from_chars stops
  // at the first character that is not a digit, so "3x" gives 3 and is caught by the test on
  // `end`.
  const std::string_view text = node.attribute(attribute).value();
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 1 ||
      count > kMaxSheetLabels) {
    throw Refusal{std::string("Layout ") + attribute + "=\"" + printable(text) +
                  "\" is not a count of 1 to " + std::to_string(kMaxSheetLabels)};
  }
  return count;
}

// A missing attribute gives an empty string, which is what the callers test for.
std::string text_of(const pugi::xml_node& node, const char* attribute) {
  return printable(node.attribute(attribute).value());
}

// The label of a <Template> that is not an equivalent: its one label element, margin and layouts.
void read_label(const pugi::xml_node& sheet_node, LabelSheet& sheet) {
  pugi::xml_node label;
  for (const pugi::xml_node& child : sheet_node.children()) {
    // The first child with this prefix is taken as the label; any later one is ignored.
    if (std::string_view(child.name()).starts_with("Label-")) {
      label = child;
      break;
    }
  }
  if (!label) throw Refusal{"no label"};
  const std::string_view kind = label.name();
  if (kind == "Label-rectangle" || kind == "Label-ellipse") {
    sheet.shape = kind == "Label-rectangle" ? LabelShape::kRectangle : LabelShape::kEllipse;
    sheet.width = length_of(label, "width");
    sheet.height = length_of(label, "height");
  } else if (kind == "Label-round" || kind == "Label-cd") {
    sheet.shape = kind == "Label-round" ? LabelShape::kRound : LabelShape::kCd;
    sheet.width = sheet.height = 2 * length_of(label, "radius");
  } else {
    throw Refusal{"a label of kind " + printable(kind)};
  }
  // sheet_length lets 0 through, since it is a valid offset or margin, so a size of 0 has to be
  // refused here.
  if (sheet.width <= 0 || sheet.height <= 0) throw Refusal{"a label of no size"};
  // A radius within bounds can still give a diameter past them.
  if (sheet.width > kMaxSheetPoints) throw Refusal{"a label larger than a sheet can be"};
  const pugi::xml_node margin = label.child("Markup-margin");
  sheet.margin = margin ? length_of(margin, "size") : 0;
  for (const pugi::xml_node& layout : label.children("Layout")) {
    SheetLayout read;
    read.across = count_of(layout, "nx");
    read.down = count_of(layout, "ny");
    read.x0 = length_of(layout, "x0");
    read.y0 = length_of(layout, "y0");
    // A pitch matters only where there is a next label; glabels leaves it out then.
    read.dx = length_of(layout, "dx", read.across == 1 ? std::optional<double>(0) : std::nullopt);
    read.dy = length_of(layout, "dy", read.down == 1 ? std::optional<double>(0) : std::nullopt);
    // Several layouts are kept as read; it is fit_sheet that turns down a sheet with more than
    // one.
    sheet.layouts.push_back(read);
  }
  if (sheet.layouts.empty()) throw Refusal{"no layout"};
}

// The key ignores case. A line feed can part the two names because text_of has turned any inside
// them into "?", so two different pairs cannot run together into one key.
std::string sheet_key(std::string_view brand, std::string_view part) {
  return lower(brand) + "\n" + lower(part);
}

// The words of a "BRAND PART" name, lower case.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(lower(word));
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no space after it to close it. Runs of spaces add no empty words, and a
  // blank text gives an empty list.
  if (!word.empty()) words.push_back(lower(word));
  return words;
}

}  // namespace

std::filesystem::path sheets_directory(const char* setting) {
  if (setting != nullptr && *setting != '\0') return setting;
  return std::filesystem::path(std::string(kSheetsDirectory));
}

// Takes a number with an optional unit directly after it: "25.4mm" loses "mm" and gives 25.4 * 72
// / 25.4 = 72 points. "1 in" is refused, because the space left after the 1 is not part of the
// number.
std::optional<double> sheet_length(std::string_view text) {
  static const std::pair<std::string_view, double> kUnits[] = {
      {"pt", 1.0}, {"in", 72.0}, {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"pc", 12.0}};
  double per_unit = 1.0;  // a bare number is in points
  for (const auto& [unit, points] : kUnits) {
    if (text.ends_with(unit)) {
      text.remove_suffix(unit.size());
      per_unit = points;
      break;
    }
  }
  double number = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
  // The text is empty here when it was a unit alone, such as "mm".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const double points = number * per_unit;
  // from_chars also accepts "nan" and "inf". A NaN would pass both comparisons, so isfinite has to
  // be asked.
  if (!std::isfinite(points) || points < 0 || points > kMaxSheetPoints) return std::nullopt;
  return points;
}

// Adds to what the catalogue already holds and leaves equivalents without size or layouts; those
// are filled in by resolve_equivalents.
void read_sheet_file(std::string_view file_name, std::string_view xml, SheetCatalog& catalog) {
  const std::string file = printable(file_name);
  pugi::xml_document document;
  // Only the five entities of XML itself are known; a DOCTYPE's own entities are never expanded.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  // pugixml keeps the nodes it parsed before an error, but a file that breaks off is dropped whole
  // rather than read in part.
  if (!parsed) {
    catalog.problems.push_back(file + ": not XML (" + parsed.description() + " at byte " +
                               std::to_string(parsed.offset) + "); no sheet read from it");
    return;
  }
  const pugi::xml_node root = document.child("Glabels-templates");
  if (!root) {
    catalog.problems.push_back(file + ": not a file of label templates; no sheet read from it");
    return;
  }
  for (const pugi::xml_node& node : root.children("Template")) {
    LabelSheet sheet;
    sheet.file = file;
    // Brand and part are set before the try block so that the handler can name the sheet it leaves
    // out.
    sheet.brand = text_of(node, "brand");
    sheet.part = text_of(node, "part");
    try {
      if (sheet.brand.empty() || sheet.part.empty()) throw Refusal{"a template without brand or part"};
      sheet.equivalent_of = text_of(node, "equiv");
      // An equivalent carries just its names at this point; paper, label and description come from
      // the sheet it points to.
      if (sheet.equivalent_of.empty()) {
        sheet.description = text_of(node, node.attribute("_description") ? "_description" : "description");
        sheet.paper = text_of(node, "size");
        if (sheet.paper.empty()) throw Refusal{"no paper size"};
        if (sheet.paper == "Other") {
          sheet.paper_width = length_of(node, "width");
          sheet.paper_height = length_of(node, "height");
        }
        read_label(node, sheet);
      }
      catalog.sheets.push_back(std::move(sheet));
    } catch (const Refusal& refusal) {
      catalog.problems.push_back(file + ": " + sheet.brand + " " + sheet.part + " left out: " + refusal.why);
    }
  }
}

void resolve_equivalents(SheetCatalog& catalog) {
  // The sheets laid out so far, by brand and part: first those of their own, then each equivalent once
  // the sheet it names is laid out (an equivalent of an equivalent included), pass by pass.
  std::map<std::string, size_t> laid_out;
  // In both maps emplace keeps the first entry of a key, so of two sheets with the same brand and
  // part the earlier one serves the equivalents.
  std::map<std::string, size_t> equivalents;
  for (size_t i = 0; i < catalog.sheets.size(); ++i) {
    const LabelSheet& sheet = catalog.sheets[i];
    (sheet.equivalent_of.empty() ? laid_out : equivalents).emplace(sheet_key(sheet.brand, sheet.part), i);
  }
  // equivalent_of stays set on a sheet that has been laid out, so this is what tells the finished
  // ones from those still waiting.
  std::vector<bool> done(catalog.sheets.size());
  // With A equivalent to B and B to C, listed in that order, the first pass lays out B and the
  // second A. Each pass that goes on has finished at least one sheet, so a loop of equivalents
  // ends the search instead of hanging it.
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < catalog.sheets.size(); ++i) {
      LabelSheet& sheet = catalog.sheets[i];
      if (sheet.equivalent_of.empty() || done[i]) continue;
      const auto found = laid_out.find(sheet_key(sheet.brand, sheet.equivalent_of));
      if (found == laid_out.end()) continue;
      // A copy, because the source stays in the catalogue and may serve further equivalents. The
      // sheet keeps its own part, file and equivalent_of; all else, the spelling of the brand
      // included, is the source's.
      LabelSheet copy = catalog.sheets[found->second];
      copy.part = sheet.part;
      copy.file = sheet.file;
      copy.equivalent_of = sheet.equivalent_of;
      sheet = std::move(copy);
      done[i] = true;
      laid_out.emplace(sheet_key(sheet.brand, sheet.part), i);
      progress = true;
    }
  }
  // Sheets are moved to a new vector in their old order. The indices in laid_out and done refer to
  // the old one, so nothing may be erased from it during the loop.
  std::vector<LabelSheet> resolved;
  resolved.reserve(catalog.sheets.size());
  for (size_t i = 0; i < catalog.sheets.size(); ++i) {
    LabelSheet& sheet = catalog.sheets[i];
    if (!sheet.equivalent_of.empty() && !done[i]) {
      const bool looped = equivalents.contains(sheet_key(sheet.brand, sheet.equivalent_of));
      catalog.problems.push_back(sheet.file + ": " + sheet.name() + " left out: the equivalent " +
                                 sheet.brand + " " + sheet.equivalent_of +
                                 (looped ? " leads round to itself" : " is not in the catalogue"));
      continue;
    }
    resolved.push_back(std::move(sheet));
  }
  catalog.sheets = std::move(resolved);
}

SheetCatalog read_sheet_catalog(FileSystem& files, const std::filesystem::path& directory) {
  SheetCatalog catalog;
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // With the error_code forms a missing or unreadable directory ends the loop and is reported
  // below instead of throwing. An error part way through also discards the names found so far.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().ends_with(kTemplateSuffix)) paths.push_back(entry->path());
  }
  if (error || paths.empty()) {
    catalog.problems.push_back(
        "no catalogue of label sheets in " + printable(directory.string()) +
        (error ? " (" + error.message() + ")" : std::string(" (no *-templates.xml file)")) +
        ": install the package glabels-data, or name the catalogue's directory in ROSTER_SHEETS_DIR");
    return catalog;
  }
  // Directory order is unspecified; sorting makes the order of the sheets, and which of two
  // duplicates comes first, the same on each run.
  std::sort(paths.begin(), paths.end());
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.filename().string();
    try {
      std::unique_ptr<ByteFile> file = files.open_host_file(path);
      if (!file) {
        catalog.problems.push_back(printable(name) + ": gone before it could be read");
        continue;
      }
      const uint64_t size = file->size();
      // Tested before the buffer is allocated, so an oversized file costs no memory.
      if (size > kMaxSheetFileBytes) {
        catalog.problems.push_back(printable(name) + ": " + std::to_string(size) +
                                   " bytes, more than a file of label templates holds; not read");
        continue;
      }
      std::string text(size, '\0');
      // Cut to the count read_at returns, so that a short read leaves no zero bytes at the end for
      // the parser.
      text.resize(file->read_at(0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size())));
      read_sheet_file(name, text, catalog);
    } catch (const RaisedError& failure) {
      catalog.problems.push_back(printable(name) + ": cannot be read (" + failure.what() + ")");
    }
  }
  resolve_equivalents(catalog);
  return catalog;
}

// Compares whole words without regard to case or spacing, so "test  l30" finds "Test L30" but
// "L30" alone does not. The first match wins. The pointer leads into catalog.sheets and lasts only
// as long as that vector is unchanged; it is null when nothing matches.
const LabelSheet* find_sheet(const SheetCatalog& catalog, std::string_view name) {
  const std::vector<std::string> wanted = words_of(name);
  for (const LabelSheet& sheet : catalog.sheets) {
    if (words_of(sheet.name()) == wanted) return &sheet;
  }
  return nullptr;
}

// Each word may stand anywhere in brand, part or description, inside a longer word too: "l3"
// matches "L30". The order of the words does not matter, and an empty list matches every sheet.
bool sheet_matches(const LabelSheet& sheet, const std::vector<std::string>& words) {
  const std::string text = lower(sheet.brand + " " + sheet.part + " " + sheet.description);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return text.find(lower(word)) != std::string::npos; });
}

}  // namespace rd
