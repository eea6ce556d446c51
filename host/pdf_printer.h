#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/printer.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace rd {

// A page printer that prints as a line printer on continuous forms: every character sits on a grid of
// 10 characters per inch and 6 lines per inch, line 1 of every page at the top edge of the sheet (moved
// by the print offset), and a new page begins every `lines_per_page` lines, as a form feed would come
// at the perforation. The print is a PDF file, one per print job.

/// Points (1/72 inch) per print column: 10 characters per inch.
inline constexpr double kPointsPerColumn = 7.2;
/// Points per printed line: 6 lines per inch.
inline constexpr double kPointsPerLine = 12.0;
/// Points from the top of a line's 1/6 inch to the baseline of its characters: capitals fill the upper
/// three quarters and descenders reach almost to the line below, as on a line printer.
inline constexpr double kBaselineInLine = 9.0;
/// How far a character's glyph box (as a reader of the PDF measures it, from the font's ascent to its
/// descent) reaches above the top of its line: the ascent of the font below at the printer's size is
/// about 11.1 points above the baseline, 2.1 above the line's top; rounded up.
inline constexpr double kGlyphAboveLine = 2.2;
/// How far below the top of its line the glyph box reaches: the descent (about 2.8 points) below the
/// baseline stays within the line.
inline constexpr double kGlyphBelowLine = kPointsPerLine;
/// The font every character is drawn in: monospaced, with a glyph for every code page 437 character.
inline constexpr std::string_view kLinePrinterFont = "DejaVu Sans Mono";

/// A sheet of paper, in points.
struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
  bool operator==(const PaperSize&) const = default;
};
inline const PaperSize kA4{"A4", 595.2756, 841.8898};  // 210 x 297 mm
inline const PaperSize kLetter{"Letter", 612, 792};    // 8 1/2 x 11 inches

/// Lines that fit on one page of `paper` at 6 lines per inch (A4: 70, Letter: 66).
int lines_per_page(const PaperSize& paper);

/// The paper of a locale whose LC_PAPER gives `height_mm` x `width_mm` (as glibc gives them, in whole
/// millimetres): Letter for Letter's 279 x 216, A4 for every other size.
PaperSize paper_of_size(int height_mm, int width_mm);

/// The paper of the locale this process's environment names for LC_PAPER (LC_ALL, LC_PAPER, LANG), read
/// without changing the process's own locale; A4 when it names none that is installed.
PaperSize paper_of_locale();

/// The paper ROSTER_PAPER names: "A4" or "Letter" in any letter case; null or empty: the locale's.
/// Any other value gives none and says why in `why`.
std::optional<PaperSize> paper_from_setting(const char* setting, std::string* why);

/// How far the print is moved from the sheet's top left corner, in millimetres (down and right; negative
/// values move it up or left), to line the print up with a sheet of labels.
struct PrintOffset {
  double top_mm = 0;
  double left_mm = 0;
  bool operator==(const PrintOffset&) const = default;
};

/// The offset ROSTER_PRINTER_OFFSET gives: "TOP,LEFT" in millimetres (e.g. "12.7,4.8"); null or empty:
/// none. Any other value, or one of 1000 mm or more either way, gives none and says why in `why`.
std::optional<PrintOffset> offset_from_setting(const char* setting, std::string* why);

/// Prints each job into a new PDF file in a directory: "roster-YYYYMMDD-HHMMSS-NNN.pdf", local date and
/// time of the job's begin and a sequence number of this printer counting from 001, counted up past
/// every name that is taken, so that no file is ever overwritten. The printer opens the file itself and
/// cairo writes the PDF through it. A job that cannot be printed (no font, a directory that cannot take
/// the file, a disk that fills up) is not ready, says why in failure(), and leaves no file behind.
class PdfPrinter : public Printer {
 public:
  PdfPrinter(std::string directory, PaperSize paper, PrintOffset offset,
             std::string font_family = std::string(kLinePrinterFont));
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  /// The file the last printed job made; empty until a job printed.
  const std::string& last_file() const { return last_file_; }

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  /// Creates the job's file under the first free name; false (and the job failed) when none can be made.
  bool create_file();
  /// Finds the font through fontconfig once; false (and the job failed) when it is not there.
  bool find_font();
  /// The font's glyph of one character, given as its UTF-8 bytes.
  unsigned long glyph_of(std::string_view character);
  /// Ends the drawing and closes the file; a failed job's file is removed.
  void close_job();
  /// Takes cairo's PDF bytes into the job's file; false once a write failed (write_error_ says why).
  bool take_bytes(const unsigned char* data, unsigned int length);
  friend struct PdfStream;  // hands cairo's bytes to take_bytes

  std::string directory_;
  PaperSize paper_;
  PrintOffset offset_;
  std::string font_family_;
  int lines_per_page_;
  int next_sequence_ = 1;

  cairo_font_face_t* font_ = nullptr;
  double font_size_ = 0;
  std::unordered_map<std::string, unsigned long> glyphs_;

  std::string path_;  // the open job's file
  int fd_ = -1;
  int write_error_ = 0;  // errno of the first write into the file that failed
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  int line_on_page_ = 0;  // lines already printed on the current page
  std::string last_file_;
};

}  // namespace rd
