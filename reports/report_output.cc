#include "reports/report_output.h"

#include <algorithm>
#include <utility>

#include "frame/markup_literal.h"
#include "frame/two_digits.h"
#include "host/raised_error.h"
#include "storage/list_names.h"

namespace rd {

namespace {

// The last column an item text is placed at on the screen.
constexpr int kLastScreenColumn = 79;
// The lowest screen row a row of labels may reach before the run pauses.
constexpr int kLastLabelRow = 22;

constexpr std::string_view kDocumentExtension = ".DOC";
constexpr int kCutRun = 12;

const std::string kPrinterNotReadyText = "[M2301KLB]Printer not ready - press RETURN<i000001>";

}  // namespace

// --- Every device ----------------------------------------------------------------------------------

ReportOutput::ReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links,
                           std::string activity_word)
    : block_(block), links_(std::move(links)), screen_(screen), activity_word_(std::move(activity_word)) {}

// The status starts at 0 and is returned as the screen driver leaves it; pause() takes a value
// above 1 as ESC.
int16_t ReportOutput::show(const std::string& text, const std::vector<ScreenValue>& values) {
  int16_t status = 0;
  const int16_t count = static_cast<int16_t>(values.size());
  screen_.show_screen(TextRun(text), status, values, count);
  return status;
}

void ReportOutput::show_progress(const std::string& text) {
  const int16_t no_values = 0;
  screen_.show_progress(TextRun(text), {}, no_values);
}

void ReportOutput::show_interrupt_line() {
  show("[M2001ZM2401ZL]Press [H]ESC[L] to interrupt " + activity_word_ + "...<>");
}

void ReportOutput::resume() { show_interrupt_line(); }

bool ReportOutput::pause() {
  std::string answer = block_.blank_answer;
  if (show(block_.continue_prompt, {answer}) > 1) return false;
  show(block_.clear_text);
  show_interrupt_line();
  // Has to come last: showing the interrupt line moves the cursor, and the screen output puts it
  // back to row 1 here.
  screen_cleared();
  return true;
}

// --- The screen ------------------------------------------------------------------------------------

ScreenReportOutput::ScreenReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links,
                                       int label_lines)
    : ReportOutput(screen, block, std::move(links), "display"), label_lines_(label_lines) {}

void ScreenReportOutput::prepare() {
  show(block_.clear_text);
  show_interrupt_line();
  screen_cleared();
}

void ScreenReportOutput::resume() {
  show_interrupt_line();
  place_cursor();
}

void ScreenReportOutput::screen_cleared() {
  rows_ = 0;
  place_cursor();
}

// Rows count from 1: with 4 rows written the move is "[M0501L]", the start of row 5.
void ScreenReportOutput::place_cursor() { show("[M" + two_digits(rows_ + 1) + "01L]<>"); }

void ScreenReportOutput::print_at(int column, std::string_view text) {
  show_progress("[M00" + two_digits(std::min(column, kLastScreenColumn)) + "]" + markup_literal(text) + "<>");
}

void ScreenReportOutput::end_line() {
  show_progress("[R]<>");
  ++rows_;
}

// Goes through end_line() so that skipped lines count as rows in the pause decision.
void ScreenReportOutput::empty_lines(int count) {
  for (int line = 0; line < count; ++line) end_line();
}

// With labels of 6 lines, 16 rows written give 22 and the run goes on; 17 give 23 and it pauses.
// The pause sets the count back to 0.
bool ScreenReportOutput::after_row() {
  if (label_lines_ + rows_ > kLastLabelRow) return pause();
  return true;
}

// --- The printer -----------------------------------------------------------------------------------

PrinterReportOutput::PrinterReportOutput(ScreenDriver& screen, const HandoverBlock& block,
                                         ReportRunLinks links, Printer* printer)
    : ReportOutput(screen, block, std::move(links), "printing"),
      printer_(printer != nullptr ? *printer : missing_),
      lines_(printer_),
      continuous_(block.continuous_forms == -1) {}

void PrinterReportOutput::prepare() { show_interrupt_line(); }

void PrinterReportOutput::open_job() {
  if (job_open_) return;
  printer_.begin(links_.stop_printing);
  job_open_ = true;
}

void PrinterReportOutput::print_at(int column, std::string_view text) {
  open_job();
  lines_.print_at(column, text);
}

void PrinterReportOutput::end_line() {
  open_job();
  lines_.end_line();
}

void PrinterReportOutput::empty_lines(int count) {
  open_job();
  lines_.empty_lines(count);
}

bool PrinterReportOutput::hand_over() {
  if (!job_open_) return true;
  job_open_ = false;
  if (printer_.end() == PrintOutcome::kPrinted) {
    handed_over();
    return true;
  }
  not_ready_ = true;
  std::string answer = block_.blank_answer;
  show(kPrinterNotReadyText, {answer});
  return false;
}

bool PrinterReportOutput::after_row() {
  // On continuous forms a job that can no longer print makes no more lines; finish() tells the user.
  if (continuous_) return !printer_.job_failed();
  // The run may have been cancelled while the row's job was handed over: then no next sheet is asked for.
  return hand_over() && links_.more() && pause();
}

void PrinterReportOutput::finish() { hand_over(); }

// --- The disk file ---------------------------------------------------------------------------------

std::string report_file_name(std::string_view output_file_name) {
  return trim(output_file_name, kCutRun) + std::string(kDocumentExtension);
}

DiskReportOutput::DiskReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links,
                                   FileSystem& files)
    : ReportOutput(screen, block, std::move(links), "file creation"), files_(files) {}

DiskReportOutput::~DiskReportOutput() {
  try {
    write_block();
  } catch (...) {
    // The run is ending on an error of its own; what did not reach the file is lost with it.
  }
}

void DiskReportOutput::prepare() {
  file_ = files_.open_bytes(report_file_name(block_.output_file_name), OpenMode::kReplace);
  block_bytes_.reserve(kDocumentBlock + kDocumentBlock / 4);
  show_interrupt_line();
}

// Columns count from 1: with 5 characters held, a text for column 10 is preceded by 4 blanks.
void DiskReportOutput::print_at(int column, std::string_view text) {
  // The layout never prints left of what the line holds, so only blanks are ever added before the text.
  if (line_.size() < static_cast<size_t>(column - 1)) line_.resize(column - 1, ' ');
  line_ += text;
}

void DiskReportOutput::end_line() {
  block_bytes_ += line_;
  block_bytes_ += "\r\n";
  line_.clear();
}

void DiskReportOutput::empty_lines(int count) {
  for (int line = 0; line < count; ++line) block_bytes_ += "\r\n";
}

void DiskReportOutput::row_printed() {
  rows_.push_back({written_ + block_bytes_.size(), links_.labels_given()});
  if (block_bytes_.size() >= kDocumentBlock) write_block();
}

void DiskReportOutput::write_block() {
  if (!file_ || failed_ || block_bytes_.empty()) return;
  try {
    file_->write_at(written_,
                    std::span(reinterpret_cast<const uint8_t*>(block_bytes_.data()), block_bytes_.size()));
  } catch (const RaisedError&) {
    failed_ = true;
    // A failed write may have left part of the block in the file: the rows it holds whole count.
    uint64_t in_file = written_;
    try {
      in_file = std::max(in_file, file_->size());
    } catch (const RaisedError&) {
    }
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
      if (row->end <= in_file) {
        links_.printed(row->labels);
        break;
      }
    }
    block_bytes_.clear();
    rows_.clear();
    throw;
  }
  written_ += block_bytes_.size();
  block_bytes_.clear();
  if (!rows_.empty()) links_.printed(rows_.back().labels);
  rows_.clear();
}

}  // namespace rd
