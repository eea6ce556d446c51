#pragma once

#include <span>

#include "rdtool/command_line.h"
#include "rdtool/rdtool_commands.h"

namespace rd {

/// The options of `rdtool format`: --sheet "BRAND PART".
std::span<const ToolOption> format_options();

/// `rdtool sheets [WORDS]`: the sheets of the catalogue of label sheets (ROSTER_SHEETS_DIR, else
/// glabels-data's) whose brand, part or description holds every word, one a line: brand and part,
/// description, paper, labels across x down, label size. Files of the catalogue that cannot be read are
/// told on `err`. 0 some listed, 1 none holds the words, 2 no catalogue.
int run_sheets(ToolContext& context, const CommandLine& line);

/// `rdtool format LIST NAME --sheet "BRAND PART"`: stores print format NAME in the list, new or
/// changed, laid out for that sheet (labels/sheet_format.h), and prints the ROSTER_PAPER and
/// ROSTER_PRINTER_OFFSET (or the ROSTER_SHEET) that put the print on the sheet. 0 stored, 1 the sheet
/// or the format refused (a sheet the grid cannot serve, a stored format that cannot be loaded, the
/// list's 14 formats), 2 no such sheet or catalogue, the list could not be read or written, or the
/// command line is wrong.
int run_format(ToolContext& context, const CommandLine& line);

}  // namespace rd
