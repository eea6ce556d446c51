/*
 * Runs poppler's tools through the shell and turns their output into values a test can compare.
 * Text, page facts and word boxes are parsed from captured output, while a rendered page goes
 * through an image file in a temporary directory. Paths are quoted before they enter a command. A
 * failed command is recorded as a test failure but does not stop the caller, so the parsers must
 * cope with empty or partial output.
 */
#include "testing/pdf_reading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {

namespace {

// `text` between single quotes for the shell.
std::string quoted(const std::string& text) {
  // Nothing is special to the shell between single quotes except the quote itself, so each one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The standard output of a shell command; a command that fails fails the test.
std::string output_of(const std::string& command) {
  std::string out;
  // Standard error joins the output so that the failure message below can show what the tool
  // complained of.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << " failed:\n" << out;
  return out;
}

// The text of a -bbox word with its five entities put back.
std::string unescaped(const std::string& text) {
  // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and undoing "&amp;" first
  // would turn it into "<".
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  std::string out = text;
  for (const auto& [entity, character] : kEntities) {
    // The search resumes after the character just put in, so an "&" that came out of an entity
    // never starts another one.
    for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1)) {
      out.replace(at, std::strlen(entity), character);
    }
  }
  return out;
}

}  // namespace

std::string pdf_layout_text(const std::filesystem::path& pdf) {
  // At a fixed pitch of one print column, so that every run of blanks comes back as wide as printed.
  return output_of("pdftotext -layout -fixed 7.2 " + quoted(pdf.string()) + " -");
}

PdfInfo pdf_info(const std::filesystem::path& pdf) {
  const std::string out = output_of("pdfinfo " + quoted(pdf.string()));
  PdfInfo info;
  std::smatch found;
  // A line that is not found leaves its fields at 0.
  if (std::regex_search(out, found, std::regex("Pages: *([0-9]+)"))) info.pages = std::stoi(found[1]);
  if (std::regex_search(out, found, std::regex("Page size: *([0-9.]+) x ([0-9.]+) pts"))) {
    info.page_width = std::stod(found[1]);
    info.page_height = std::stod(found[2]);
  }
  return info;
}

std::vector<PdfWord> pdf_words(const std::filesystem::path& pdf) {
  const std::string out = output_of("pdftotext -bbox " + quoted(pdf.string()) + " -");
  std::vector<PdfWord> words;
  std::istringstream lines(out);
  std::string line;
  int page = 0;
  const std::regex word(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*)</word>");
  while (std::getline(lines, line)) {
    // Words carry no page number of their own, so the page is counted from the opening page tags
    // passed so far.
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch found;
    if (!std::regex_search(line, found, word)) continue;
    words.push_back({page, std::stod(found[1]), std::stod(found[2]), std::stod(found[3]), std::stod(found[4]),
                     unescaped(found[5])});
  }
  return words;
}

GreyImage render_pdf_page(const std::filesystem::path& pdf, int page, int dots_per_inch) {
  TemporaryDirectory temp;
  const std::filesystem::path prefix = temp.path() / "page";
  const std::string number = std::to_string(page);
  // With -singlefile the tool writes exactly the prefix plus ".pgm", without a page number in the
  // name.
  output_of("pdftoppm -gray -singlefile -r " + std::to_string(dots_per_inch) + " -f " + number + " -l " +
            number + " " + quoted(pdf.string()) + " " + quoted(prefix.string()));
  const std::vector<uint8_t> bytes = read_file_bytes(prefix.string() + ".pgm");
  // A binary PGM: "P5", width, height, the largest value, one blank, then the pixels.
  GreyImage image;
  // The header lies well within 64 bytes; the minimum keeps the copy inside a shorter or empty
  // file.
  std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  std::smatch found;
  // Just one blank is matched after 255, since a pixel byte may itself have the value of a blank.
  if (!std::regex_search(header, found, std::regex("^P5\\s+([0-9]+)\\s+([0-9]+)\\s+255\\s"))) {
    ADD_FAILURE() << "pdftoppm gave no grey image of " << pdf;
    return image;
  }
  image.width = std::stoi(found[1]);
  image.height = std::stoi(found[2]);
  // The match begins at byte 0, so its length is where the pixels start: 16 for "P5", "850 1100"
  // and "255", each ended by one line feed.
  const size_t start = found.length(0);
  const size_t size = static_cast<size_t>(image.width) * image.height;
  if (bytes.size() < start + size) {
    ADD_FAILURE() << "pdftoppm's image of " << pdf << " is cut short";
    return {};
  }
  image.pixels.assign(bytes.begin() + start, bytes.begin() + start + size);
  return image;
}

}  // namespace rd
