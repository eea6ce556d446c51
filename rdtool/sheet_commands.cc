/*
 * Prints the label sheets of a catalogue that match given words, and lays out a list's print
 * format for one sheet. Both commands read the catalogue through read_catalog, which also tells
 * its problems. run_format first settles what needs no list: the names, the sheet and whether it
 * can be printed on. It then takes the list's lock and, holding it, reads the item lengths and the
 * format, refits the format and stores it. Results go to context.out and refusals to context.err,
 * with the exit status as the return value; the success text is printed after the store.
 */
#include "rdtool/sheet_commands.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"
#include "host/raised_error.h"
#include "labels/print_format.h"
#include "labels/sheet_format.h"
#include "rdtool/list_commands.h"
#include "storage/library_file.h"
#include "storage/list_change.h"

namespace rd {
namespace {

// clang-format off
constexpr ToolOption kFormatOptions[] = {
    {"--sheet", "", "\"BRAND PART\"", "the sheet of labels, as rdtool sheets lists it:\n\"Avery 5160\""},
};
// clang-format on

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

std::string lower(std::string text) {
  // std::tolower is undefined for most negative values, which a plain char can hold, so the byte
  // goes through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The catalogue where ROSTER_SHEETS_DIR (else glabels-data) has it; what could not be read is told
// on `err`, one line each: every file that could not be read, and each sheet left out, or with `only`
// only that sheet ("BRAND PART", blanks as one). None, told, when there is no sheet at all.
std::optional<SheetCatalog> read_catalog(ToolContext& context, const std::string& command,
                                         const std::string& only = "") {
  SheetCatalog catalog =
      read_sheet_catalog(context.files, sheets_directory(std::getenv("ROSTER_SHEETS_DIR")));
  std::string wanted;
  // Blanks at the front are dropped, a run of them becomes one, and one left at the end is popped:
  // "bad  huge " becomes "bad huge".
  for (char c : lower(only)) {
    if (c != ' ' || (!wanted.empty() && wanted.back() != ' ')) wanted += c;
  }
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  for (const std::string& problem : catalog.problems) {
    // This relies on the wording of the catalogue's problems. With "Test L30" in only,
    // "damaged-templates.xml: Bad NUMBER left out: ..." is skipped, while "garbage-templates.xml:
    // not XML ..." lacks the marker and is told. The ": " before the name and the marker after it
    // make the match cover the whole name.
    const bool of_a_sheet = problem.find(" left out: ") != std::string::npos;
    if (!wanted.empty() && of_a_sheet &&
        lower(problem).find(": " + wanted + " left out: ") == std::string::npos)
      continue;
    context.err << "rdtool " << command << ": " << problem << "\n";
  }
  if (catalog.sheets.empty()) return std::nullopt;
  return catalog;
}

// An inch is 72 points or 25.4 mm, so 72 points print as "25.4"; the figure is rounded to one
// decimal.
std::string millimetres(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", points / kPointsPerMillimetre);
  return text;
}

// One line of `rdtool sheets`.
std::string sheet_line(const LabelSheet& sheet) {
  // A "-" stands for an empty description, so the fields, set apart by two blanks, keep their
  // number.
  std::string line =
      sheet.name() + "  " + (sheet.description.empty() ? "-" : sheet.description) + "  " + sheet.paper + "  ";
  int labels = 0;
  for (const SheetLayout& layout : sheet.layouts) labels += layout.across * layout.down;
  if (sheet.layouts.size() == 1) {
    line += std::to_string(sheet.layouts[0].across) + " x " + std::to_string(sheet.layouts[0].down);
  } else {
    line += std::to_string(labels) + " in " + std::to_string(sheet.layouts.size()) + " layouts";
  }
  line += "  ";
  // Round and CD labels give one measure, the width. Each case returns, and the return below the
  // switch serves a value outside the cases.
  switch (sheet.shape) {
    case LabelShape::kRectangle:
      return line + millimetres(sheet.width) + " x " + millimetres(sheet.height) + " mm";
    case LabelShape::kEllipse:
      return line + "ellipse " + millimetres(sheet.width) + " x " + millimetres(sheet.height) + " mm";
    case LabelShape::kRound:
      return line + "round " + millimetres(sheet.width) + " mm";
    case LabelShape::kCd:
      return line + "CD " + millimetres(sheet.width) + " mm";
  }
  return line;
}

// A format name as Define Print Formats takes it: one to eight characters, printable, not beginning
// with a blank; blank-padded to 8. None, told, for any other.
std::optional<std::string> format_name_of(ToolContext& context, const std::string& operand) {
  // The test for an empty operand comes first so that operand[0] is read only when there is a
  // character. Bytes of 0x80 and up fail the range check below whether char is signed or not.
  bool printable =
      !operand.empty() && operand.size() <= static_cast<size_t>(kDirectoryNameWidth) && operand[0] != ' ';
  for (char c : operand) printable = printable && c >= 0x20 && c < 0x7f;
  if (!printable) {
    context.err << "rdtool format: a format name is 1 to " << kDirectoryNameWidth
                << " printable characters, not beginning with a blank\n";
    return std::nullopt;
  }
  std::string name = operand;
  name.resize(kDirectoryNameWidth, ' ');
  return name;
}

std::string trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string columns_text(const PrintFormat& format) {
  std::string text;
  // Starting columns are numbered from 1, one for each label across.
  for (int r = 1; r <= format.records_across; ++r)
    text += (r > 1 ? ", " : "") + std::to_string(format.start_column[r]);
  return text;
}

}  // namespace

std::span<const ToolOption> format_options() { return kFormatOptions; }

int run_sheets(ToolContext& context, const CommandLine& line) {
  const std::optional<SheetCatalog> catalog = read_catalog(context, "sheets");
  if (!catalog) return 2;
  int shown = 0;
  for (const LabelSheet& sheet : catalog->sheets) {
    if (!sheet_matches(sheet, line.operands)) continue;
    context.out << sheet_line(sheet) << "\n";
    ++shown;
  }
  if (shown == 0) {
    context.err << "rdtool sheets: no sheet of the catalogue holds those words\n";
    return 1;
  }
  return 0;
}

int run_format(ToolContext& context, const CommandLine& line) {
  // The caller has to have checked that there are two operands: both are indexed directly.
  const std::optional<std::string> list = list_operand(context, "format", line.operands[0]);
  if (!list) return 2;
  const std::optional<std::string> name = format_name_of(context, line.operands[1]);
  if (!name) return 2;
  if (!line.has("--sheet") || line.value_of("--sheet").empty()) {
    context.err << "rdtool format: give the sheet with --sheet \"BRAND PART\" (rdtool sheets lists them)\n";
    return 2;
  }
  const std::string wanted = line.value_of("--sheet");
  const std::optional<SheetCatalog> catalog = read_catalog(context, "format", wanted);
  if (!catalog) return 2;
  // sheet is a bare pointer used down to the last message, so catalog, where it was found, has to
  // outlive it.
  const LabelSheet* sheet = find_sheet(*catalog, wanted);
  if (!sheet) {
    context.err << "rdtool format: no sheet \"" << wanted
                << "\" in the catalogue (rdtool sheets lists them)\n";
    return 2;
  }
  std::string why;
  const std::optional<SheetFit> fit = fit_sheet(*sheet, &why);
  if (!fit) {
    context.err << "rdtool format: " << sheet->name() << " cannot be printed on: " << why << "\n";
    return 1;
  }

  // The lock lives until the function returns and so spans both the reading and the storing.
  const std::optional<std::unique_ptr<FileLock>> lock = take_list(context, "format", *list);
  if (!lock) return 2;
  std::optional<SheetFormat> fitted;
  FileDefinition definition;
  bool is_new = false;
  try {
    LibraryFile library = open_library_file(context.files, *list);
    definition = library.ReadFileDefinition();
    // Items are numbered from 1; entry 0 and those past item_count() stay 0.
    std::array<int16_t, kMaxItems + 1> lengths{};
    for (int item = 1; item <= definition.item_count(); ++item) lengths[item] = definition.item_lengths[item];
    PrintFormat format;
    format.name = *name;
    // A stored format is loaded and refitted, so that its items can be kept where they fit; a new
    // name starts from an empty format. The limit is tested in the else branch, so a full list
    // still lets its own formats be changed.
    if (const std::optional<int> slot = FindFormat(library, *name)) {
      FormatDamage damage;
      format = LoadFormat(library, *slot, &damage);
      if (damage.unloadable) {
        context.err
            << "rdtool format: the stored format " << trimmed(*name)
            << " cannot be loaded (rdtool check tells why); delete it in Define Print Formats first\n";
        return 1;
      }
    } else if (ListFormats(library).size() >= static_cast<size_t>(kMaxFormats)) {
      context.err << "rdtool format: " << *list << " holds " << kMaxFormats
                  << " print formats already, the most a list holds\n";
      return 1;
    } else {
      is_new = true;
    }
    fitted = format_for_sheet(format, *fit, lengths, &why);
    if (!fitted) {
      context.err << "rdtool format: " << sheet->name() << " cannot be printed on: " << why << "\n";
      return 1;
    }
    // A full disk comes back as false. A refusal by StoreFormat is raised instead, so that it
    // cannot pass for a finished store.
    const bool stored = change_unless_disk_full(context.files, *list, [&] {
      if (!StoreFormat(library, fitted->format))
        throw RaisedError(error_number::kDamagedFile, "directory full");
    });
    if (!stored) {
      context.err << "rdtool format: the disk is full; " << *list << " is as it was\n";
      return 2;
    }
  } catch (const RaisedError& error) {
    context.err << "rdtool format: cannot read or write the list " << *list << ": " << error.what()
                << "; it is as it was\n";
    return 2;
  }

  // From here on the text describes the format as fitted, not as it was read.
  const PrintFormat& format = fitted->format;
  context.out << *list << ": print format " << trimmed(*name) << (is_new ? " stored" : " changed") << " for "
              << sheet->name() << " (" << sheet->paper << "): " << format.records_across << " across, "
              << format.label_width << " wide, " << format.label_lines << " lines, " << format.skip_lines
              << " between rows, " << format.between_chars << " between labels, starting columns "
              << columns_text(format) << ", "
              << (format.extra_every == 0 ? std::string("no extra lines")
                                          : std::to_string(format.extra_lines) + " extra lines every " +
                                                std::to_string(format.extra_every) + " rows")
              << "\n";
  // definition is declared before the try block because these names are needed after it.
  for (int item : fitted->taken_off) {
    context.out
        << "  item " << item << " (" << trimmed(definition.item_names[item])
        << ") no longer fits on the label and was taken off: place it again in Define Print Formats\n";
  }
  context.out << "Print on the sheet with ROSTER_PRINTER=pdf:DIRECTORY and\n"
              << "  ROSTER_PAPER=" << fit->paper.name
              << " ROSTER_PRINTER_OFFSET=" << offset_setting(fit->offset) << "\nor\n  ROSTER_SHEET=\""
              << sheet->name() << "\"\n";
  return 0;
}

}  // namespace rd
