#pragma once

#include <array>
#include <optional>
#include <string>

#include "host/label_sheets.h"
#include "host/pdf_printer.h"

namespace rd {

// A sheet of labels fitted to the printer's grid of 10 characters and 6 lines per inch: the label
// layout of a print format that puts every character of every label of a sheet inside that label's
// rectangle less its inner margin, and the paper and print offset that put the print on the sheet.
//
// Across: the print offset puts column 1 on the first label's inner left edge; each further label
// starts at the first column on or right of its own inner left edge (the nearest that keeps its
// characters on the label), and the label's width is the whole columns that fit inside every label
// from its starting column. Down: a row of labels is the whole lines nearest the sheet's pitch (or the
// other whole number next to it, where that leaves more lines on the label); the print offset puts the
// first line's glyphs on the first label's inner top edge, and the label's lines are those whose glyphs
// stay inside the inner rectangle of every row of the sheet, the small gap between the pitch in whole
// lines and the sheet's own adding up row by row. The lines left of the pitch are the lines between rows,
// and the lines that make a sheet one page follow every sheet's last row.

struct SheetFit {
  PaperSize paper;        // A4 or Letter
  PrintOffset offset;     // in whole hundredths of a millimetre, as ROSTER_PRINTER_OFFSET gives it
  int across = 0;         // labels side by side
  int width = 0;          // columns of one label
  int lines = 0;          // lines of one label
  int between_lines = 0;  // empty lines after each row
  int between_chars = 0;  // columns from the end of label 1 to the start of label 2
  int extra_lines = 0;    // empty lines after the sheet's last row, to the end of the page
  int rows = 0;           // rows of labels on a sheet
  std::array<int, 6> start_column{};  // 1 to `across`: print column of each label, from 1
  bool operator==(const SheetFit&) const = default;
};

/// The sheet fitted to the grid; none when the grid cannot serve it, and why in `why` (the end of a
/// sentence, such as "its labels are round"): a label that is not a rectangle, paper other than A4 and
/// Letter, more than one layout, labels that overlap, a label narrower than one column or shorter than
/// one line inside its margins, rows of labels that do not fit on a page. What a print format can
/// hold (5 across, 75 columns, 9 lines ...) is the format's to check (labels/sheet_format.h).
std::optional<SheetFit> fit_sheet(const LabelSheet& sheet, std::string* why);

/// The paper of a sheet as ROSTER_PAPER names it ("A4", "Letter"); none for any other.
std::optional<PaperSize> paper_of_sheet(const LabelSheet& sheet);

/// ROSTER_PRINTER_OFFSET's text for an offset: "TOP,LEFT" with two decimals.
std::string offset_setting(const PrintOffset& offset);

}  // namespace rd
