#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rd {

/// Test support: reads a PDF file back through poppler's command-line tools (pdftotext, pdfinfo,
/// pdftoppm), so that a test of a page printer checks what a reader of the file would see. A tool that
/// cannot be run, or a file it cannot read, fails the calling test.

/// The text of every page as `pdftotext -layout -fixed 7.2` lays it out for a pitch of 10 characters per
/// inch: each page's lines with their blanks, and a form feed after each page.
std::string pdf_layout_text(const std::filesystem::path& pdf);

/// What pdfinfo tells of a file.
struct PdfInfo {
  int pages = 0;
  double page_width = 0;  // in points, of the first page
  double page_height = 0;
};
PdfInfo pdf_info(const std::filesystem::path& pdf);

/// One word of a page and its box, in points from the page's top left corner, as `pdftotext -bbox` gives.
struct PdfWord {
  int page = 0;  // from 1
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
  std::string text;  // UTF-8
};
std::vector<PdfWord> pdf_words(const std::filesystem::path& pdf);

/// A page rendered in grey levels (0 black to 255 white), one byte per pixel, row by row.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
/// Page `page` (from 1) rendered at `dots_per_inch` by pdftoppm.
GreyImage render_pdf_page(const std::filesystem::path& pdf, int page, int dots_per_inch);

}  // namespace rd
