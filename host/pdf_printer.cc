#include "host/pdf_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/code_page_437.h"

namespace rd {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;
constexpr double kLinesPerInch = kPointsPerInch / kPointsPerLine;
// An offset this large either way would move the whole print off any sheet: taken as a mistyped value.
constexpr double kLargestOffsetMillimetres = 1000;
// Names tried for one job before its directory counts as full.
constexpr int kMostNamesTried = 100000;

// The bytes of one UTF-8 character starting at `text[at]`; a broken sequence counts as one byte.
size_t character_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

// A decimal number that takes all of `text`; none for anything else.
std::optional<double> whole_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// --- Paper and offset ----------------------------------------------------------------------------------

int lines_per_page(const PaperSize& paper) {
  // The small allowance keeps a page of exactly whole lines (Letter: 66) from losing its last line to
  // rounding of its height in points.
  return static_cast<int>(std::floor(paper.height / kPointsPerInch * kLinesPerInch + 1e-6));
}

PaperSize paper_of_size(int height_mm, int width_mm) {
  return height_mm == 279 && width_mm == 216 ? kLetter : kA4;
}

PaperSize paper_of_locale() {
  // A locale object of its own, so that the process's locale (which the screen relies on) is untouched.
  locale_t locale = ::newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return kA4;
  // glibc gives the two numbers in the place of the string pointer.
  const auto height =
      static_cast<unsigned int>(reinterpret_cast<uintptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
  const auto width =
      static_cast<unsigned int>(reinterpret_cast<uintptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
  ::freelocale(locale);
  return paper_of_size(static_cast<int>(height), static_cast<int>(width));
}

std::optional<PaperSize> paper_from_setting(const char* setting, std::string* why) {
  if (setting == nullptr || *setting == '\0') return paper_of_locale();
  for (const PaperSize& paper : {kA4, kLetter}) {
    if (::strcasecmp(setting, paper.name.c_str()) == 0) return paper;
  }
  *why = "ROSTER_PAPER=\"" + std::string(setting) + "\" is neither A4 nor Letter";
  return std::nullopt;
}

std::optional<PrintOffset> offset_from_setting(const char* setting, std::string* why) {
  if (setting == nullptr || *setting == '\0') return PrintOffset{};
  const std::string value = setting;
  const size_t comma = value.find(',');
  if (comma != std::string::npos) {
    const std::optional<double> top = whole_number(value.substr(0, comma));
    const std::optional<double> left = whole_number(value.substr(comma + 1));
    if (top && left && std::fabs(*top) < kLargestOffsetMillimetres &&
        std::fabs(*left) < kLargestOffsetMillimetres) {
      return PrintOffset{*top, *left};
    }
  }
  *why = "ROSTER_PRINTER_OFFSET=\"" + value + "\" is not TOP,LEFT in millimetres (such as 12.7,4.8)";
  return std::nullopt;
}

// cairo's stream of PDF bytes, into the printer's own file.
struct PdfStream {
  static cairo_status_t write(void* printer, const unsigned char* data, unsigned int length) {
    return static_cast<PdfPrinter*>(printer)->take_bytes(data, length) ? CAIRO_STATUS_SUCCESS
                                                                       : CAIRO_STATUS_WRITE_ERROR;
  }
};

// --- PdfPrinter ----------------------------------------------------------------------------------------

PdfPrinter::PdfPrinter(std::string directory, PaperSize paper, PrintOffset offset, std::string font_family)
    : directory_(std::move(directory)),
      paper_(std::move(paper)),
      offset_(offset),
      font_family_(std::move(font_family)),
      lines_per_page_(std::max(1, rd::lines_per_page(paper_))) {}

PdfPrinter::~PdfPrinter() {
  if (fd_ >= 0) {
    fail("the job was abandoned before its end");  // a job that never reached its end is not printed
    close_job();
  }
  if (font_ != nullptr) cairo_font_face_destroy(font_);
}

bool PdfPrinter::find_font() {
  if (font_ != nullptr) return true;
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(font_family_.c_str()));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  // fontconfig always offers some font; one of another family would not put every glyph on the grid.
  FcChar8* family = nullptr;
  if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      ::strcasecmp(reinterpret_cast<const char*>(family), font_family_.c_str()) != 0) {
    if (match != nullptr) FcPatternDestroy(match);
    fail("the font " + font_family_ + " is not installed (fontconfig finds no such family)");
    return false;
  }
  // Every byte a line can hold must print as its own glyph, not as the font's empty box.
  FcCharSet* characters = nullptr;
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch) {
    for (int byte = 1; byte < 256; ++byte) {
      const char32_t code_point = cp437_to_unicode(static_cast<uint8_t>(byte));
      if (code_point == U' ' || code_point == U'\u00A0') continue;  // blanks need no glyph
      if (!FcCharSetHasChar(characters, code_point)) {
        FcPatternDestroy(match);
        char missing[16];
        std::snprintf(missing, sizeof missing, "U+%04X", static_cast<unsigned>(code_point));
        fail("the font " + font_family_ + " has no glyph for " + missing + " (code page 437 byte " +
             std::to_string(byte) + ")");
        return false;
      }
    }
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);  // the face keeps its own reference
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    fail("the font " + font_family_ + " cannot be loaded");
    return false;
  }

  // The size at which one character's advance is exactly one print column, measured on the font itself
  // (DejaVu Sans Mono's advance is 0.602 em: about 11.96 points).
  constexpr double kMeasuringSize = 100;
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, kMeasuringSize, kMeasuringSize);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* measured = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_text_extents_t extents{};
  cairo_scaled_font_text_extents(measured, "M", &extents);
  cairo_scaled_font_destroy(measured);
  cairo_font_options_destroy(options);
  if (extents.x_advance <= 0) {
    cairo_font_face_destroy(face);
    fail("the font " + font_family_ + " has no width");
    return false;
  }
  font_size_ = kMeasuringSize * kPointsPerColumn / extents.x_advance;
  font_ = face;
  return true;
}

bool PdfPrinter::create_file() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int tried = 0; tried < kMostNamesTried; ++tried) {
    char name[64];
    std::snprintf(name, sizeof name, "roster-%s-%03d.pdf", stamp, next_sequence_);
    path_ = directory_ + "/" + name;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      ++next_sequence_;
      return true;
    }
    if (errno != EEXIST) break;
    ++next_sequence_;  // taken, by an earlier run or another process: never overwritten
  }
  fail("cannot create " + path_ + ": " + std::strerror(errno));
  path_.clear();
  return false;
}

void PdfPrinter::start_job() {
  if (fd_ >= 0) close_job();
  write_error_ = 0;
  line_on_page_ = 0;
  if (!find_font() || !create_file()) return;
  surface_ = cairo_pdf_surface_create_for_stream(&PdfStream::write, this, paper_.width, paper_.height);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Roster Desk");
  cairo_ = cairo_create(surface_);
  cairo_set_font_face(cairo_, font_);
  cairo_set_font_size(cairo_, font_size_);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cairo_, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cairo_, 0, 0, 0);
  if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
    fail(std::string("cannot start the PDF: ") + cairo_status_to_string(cairo_status(cairo_)));
  }
}

unsigned long PdfPrinter::glyph_of(std::string_view character) {
  const std::string key(character);
  if (auto known = glyphs_.find(key); known != glyphs_.end()) return known->second;
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  unsigned long index = 0;  // the font's glyph for a missing character
  if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cairo_), 0, 0, key.data(),
                                       static_cast<int>(key.size()), &glyphs, &count, nullptr, nullptr,
                                       nullptr) == CAIRO_STATUS_SUCCESS &&
      count > 0) {
    index = glyphs[0].index;
  }
  cairo_glyph_free(glyphs);
  glyphs_.emplace(key, index);
  return index;
}

void PdfPrinter::send_line(const std::string& utf8) {
  if (cairo_ == nullptr) return;
  if (line_on_page_ == lines_per_page_) {  // the perforation: the next line is line 1 of a new page
    cairo_show_page(cairo_);
    line_on_page_ = 0;
  }
  const double baseline =
      offset_.top_mm * kPointsPerMillimetre + line_on_page_ * kPointsPerLine + kBaselineInLine;
  const double left = offset_.left_mm * kPointsPerMillimetre;
  ++line_on_page_;

  // Each character at its own column, whatever the font's advance, as the print head would put it.
  // Each glyph is one cluster of its character's bytes, so that a reader of the PDF gets the text back.
  std::vector<cairo_glyph_t> placed;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  int column = 0;
  for (size_t at = 0; at < utf8.size(); ++column) {
    const size_t length = character_length(utf8, at);
    const std::string_view character(utf8.data() + at, length);
    at += length;
    if (character == " ") continue;
    placed.push_back({glyph_of(character), left + column * kPointsPerColumn, baseline});
    clusters.push_back({static_cast<int>(length), 1});
    text.append(character);
  }
  if (!placed.empty()) {
    cairo_show_text_glyphs(cairo_, text.data(), static_cast<int>(text.size()), placed.data(),
                           static_cast<int>(placed.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
  }
  if (write_error_ != 0) fail("cannot write " + path_ + ": " + std::strerror(write_error_));
}

void PdfPrinter::finish_job() { close_job(); }

void PdfPrinter::close_job() {
  if (cairo_ != nullptr) {
    cairo_destroy(cairo_);
    cairo_ = nullptr;
  }
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);  // the last page and the rest of the PDF go into the file here
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (write_error_ != 0) {
      fail("cannot write " + path_ + ": " + std::strerror(write_error_));
    } else if (status != CAIRO_STATUS_SUCCESS) {
      fail("cannot make the PDF " + path_ + ": " + cairo_status_to_string(status));
    }
  }
  if (fd_ < 0) return;
  if (::close(fd_) != 0 && !job_failed()) fail("cannot close " + path_ + ": " + std::strerror(errno));
  fd_ = -1;
  if (job_failed()) {
    ::unlink(path_.c_str());
  } else {
    last_file_ = path_;
  }
  path_.clear();
}

bool PdfPrinter::take_bytes(const unsigned char* data, unsigned int length) {
  if (write_error_ != 0 || job_failed()) return false;
  size_t done = 0;
  while (done < length) {
    const ssize_t written = ::write(fd_, data + done, length - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      write_error_ = written < 0 ? errno : ENOSPC;  // a write that takes nothing: a full disk
      return false;
    }
  }
  return true;
}

}  // namespace rd
