#pragma once

// Test support for the manual pages: a page rendered as a reader sees it (`man -l`, 80 columns, plain
// text), the warnings of the formatter, and the lines of one section of the rendered page.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace rd {

namespace man_page_internal {

inline std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command: its status, its standard output, and its standard error in `errors`.
inline int run(const std::string& command, std::string& output, std::string& errors) {
  char errors_path[] = "/tmp/man-page-errors-XXXXXX";
  const int errors_file = mkstemp(errors_path);
  if (errors_file < 0) return -1;
  close(errors_file);
  int status = -1;
  if (FILE* pipe = popen((command + " 2>" + quoted(errors_path)).c_str(), "r")) {
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    const int result = pclose(pipe);
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  }
  std::ifstream in(errors_path);
  errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(errors_path);
  return status;
}

}  // namespace man_page_internal

/// A manual page as `man` shows it, and what the formatter said about it.
struct RenderedManPage {
  bool tools_found = false;  // man and groff are installed
  int status = -1;           // man's exit status
  std::string text;          // the page in plain text, 80 columns wide
  std::string warnings;      // what man (with its warnings on) and groff -ww wrote on standard error
};

/// Renders `page` with `man --warnings -l` in the C.UTF-8 locale at 80 columns, and formats it again
/// with `groff -man -ww -z`, which turns every warning on.
inline RenderedManPage render_man_page(const std::filesystem::path& page) {
  using man_page_internal::quoted;
  RenderedManPage rendered;
  std::string ignored, not_found;
  rendered.tools_found =
      man_page_internal::run("command -v man && command -v groff", ignored, not_found) == 0;
  if (!rendered.tools_found) return rendered;
  rendered.status = man_page_internal::run(
      "env -u MAN_KEEP_FORMATTING LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(page.string()),
      rendered.text, rendered.warnings);
  std::string groff_warnings;
  man_page_internal::run("LC_ALL=C.UTF-8 groff -man -ww -z " + quoted(page.string()), ignored,
                         groff_warnings);
  rendered.warnings += groff_warnings;
  return rendered;
}

/// The lines of the section `heading` of a rendered page (the heading at the start of its line, up to
/// the next heading), without the heading itself; none when the page has no such section.
inline std::vector<std::string> section_lines(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  bool inside = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const bool is_heading = !line.empty() && line[0] != ' ';
    if (is_heading) {
      if (inside) break;
      inside = line == heading;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

/// Columns of a line of UTF-8 text: its characters, the bytes that continue a character not counted.
inline size_t columns(const std::string& line) {
  size_t count = 0;
  for (unsigned char byte : line) count += (byte & 0xC0) != 0x80;
  return count;
}

/// Whether a section's lines hold an entry (.TP) whose tag is `tag`: the tag at the section's indent,
/// 7 columns, followed on its line by blanks and the entry's text, or by the form of a variable's value
/// ("ROSTER_PRINTER_OFFSET=TOP,LEFT" is the entry of ROSTER_PRINTER_OFFSET).
inline bool has_tag(const std::vector<std::string>& section, const std::string& tag) {
  const std::string start = "       " + tag;
  for (const std::string& line : section) {
    if (!line.starts_with(start)) continue;
    if (line.size() == start.size() || line[start.size()] == ' ' || line[start.size()] == '=') return true;
  }
  return false;
}

/// The lines of `text`, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// A test of the manual page `page` (its path in the source tree), rendered afresh for each test.
class ManPageTest : public ::testing::Test {
 protected:
  explicit ManPageTest(std::filesystem::path page) : page_path_(std::move(page)) {}
  void SetUp() override {
    page_ = render_man_page(page_path_);
    ASSERT_TRUE(page_.tools_found)
        << "man or groff is not installed (run-tests installs man-db and groff-base)";
  }
  std::filesystem::path page_path_;
  RenderedManPage page_;
};

}  // namespace rd
