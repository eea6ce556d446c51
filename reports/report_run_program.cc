#include "reports/report_run_program.h"

#include "frame/menu_program.h"
#include "frame/two_digits.h"
#include "frame/work_file_lock.h"
#include "host/raised_error.h"
#include "labels/print_format.h"
#include "reports/record_source.h"
#include "reports/work_file_format.h"
#include "screen/terminal_configuration.h"
#include "storage/data_file.h"

namespace rd {

namespace {

// Location numbers of the report run (8500 to 8999, docs/ERRORS.md).
constexpr int32_t kOpenDataFile = 8500;
constexpr int32_t kPrepareRecords = 8510;
constexpr int32_t kPrepareDevice = 8520;
constexpr int32_t kPrintRows = 8530;
constexpr int32_t kCancelQuestion = 8540;
constexpr int32_t kDiskFullTold = 8550;
constexpr int32_t kFinishRecords = 8560;
constexpr int32_t kTotals = 8570;
constexpr int32_t kWaitForWorkFiles = 8580;

const std::string kDiskFullText = "[M2001KHB]** Insufficient disk space to write data to disk<>";
const std::string kPromptLineClear = "[M2401ZL]<>";
// The counts in fields of 6 and 7 digits, wide enough for a full list of 32,765 records of 9 copies each
// printed 9 times each by the report (2,653,965 labels), each count at least one blank after the text
// before it.
const std::string kTotalsText =
    "[M2301KLS10]Records matched profile.          Copies printed.[H]<o230306o233607!";
const std::string kTotalsPrompt = "[M2411L]Press RETURN to continue:<i003701>";

// The cancel question for an activity word: the answer field stands at the word's length plus 32.
std::string cancel_question(const std::string& activity_word) {
  std::string tail = " (Y/N)? [H]<Y000001>";
  // Positions 15 and 16 are two of the zeros in the field code: an eight-letter word gives 8 + 32
  // = 40 and so <Y004001>.
  tail.replace(15, 2, two_digits(static_cast<int>(activity_word.size()) + 32));
  return "[M2401ZL]Do you wish to cancel " + activity_word + tail;
}

bool yes(int16_t flag) { return flag == -1; }

}  // namespace

std::optional<std::string> ReportRunProgram::run_program() {
  HandoverBlock& b = block();
  // The work files of the directory are one run's at a time: held from before they are made until they
  // are deleted again (the catch below deletes them while the lock is still held).
  std::optional<WorkFileLock> work_files;
  if (b.sort_by_work_files == -1) {
    at(kWaitForWorkFiles);
    work_files = WorkFileLock::take(resident().files, resident().screen);
    if (!work_files) {  // the user gave up waiting: nothing was printed
      b.pending_choice = command::kReportRunFinished;
      return std::string(program_name::kReport);
    }
  }
  try {
    at(kOpenDataFile);
    DataFile data = OpenDataFile(resident().files, b);
    put_data_header(data.header(), b);

    at(kPrepareRecords);
    RecordSource source(b, resident(), data, [this] {
      check_interrupt();
      return labels_->more();
    });
    const PrintFormat format = format_from_handover(b, ColumnsCounted::kFromZero);
    labels_.emplace(b, format, source, data, [this] { check_interrupt(); });
    if (source.PrepareRecordSource() == RecordSource::Preparation::kReady) print_labels(format);

    at(kFinishRecords);
    source.FinishRecordSource();
  } catch (...) {
    // Whatever ends the run, NAME.DOC holds the rows printed before it (the output writes what it holds
    // as it goes), and no work file outlives it; the record source has closed them.
    output_.reset();
    if (b.sort_by_work_files == -1) delete_work_files(resident().files);
    throw;
  }
  output_.reset();  // NAME.DOC is closed

  show_totals();
  b.pending_choice = command::kReportRunFinished;
  return std::string(program_name::kReport);
}

std::unique_ptr<ReportOutput> ReportRunProgram::make_output(int label_lines) {
  Resident& modules = resident();
  ReportRunLinks links;
  links.labels_given = [this] { return labels_->labels_given(); };
  links.printed = [this](int labels) { copies_printed_ = labels; };
  links.more = [this] { return labels_->more(); };
  links.stop_printing = [this] { return stop_printing(); };
  switch (block().output_device) {
    case output_device::kPrinter:
      return std::make_unique<PrinterReportOutput>(modules.screen, block(), std::move(links),
                                                   modules.printer);
    case output_device::kDisk:
      return std::make_unique<DiskReportOutput>(modules.screen, block(), std::move(links), modules.files);
    default:
      return std::make_unique<ScreenReportOutput>(modules.screen, block(), std::move(links), label_lines);
  }
}

void ReportRunProgram::print_labels(const PrintFormat& format) {
  const HandoverBlock& b = block();
  LabelOptions options;
  options.cut_texts = true;
  options.compress_lines = yes(b.compress_lines);
  options.compress_spaces = yes(b.compress_spaces);
  LabelLayout layout(format, b.item_lengths, options);

  at(kPrepareDevice);
  // Held in a member because the callbacks that run inside print_rows reach the device through it.
  output_ = make_output(format.label_lines);
  try {
    output_->prepare();
    at(kPrintRows);
    layout.print_rows(*labels_, *output_);
    output_->finish();
  } catch (const RaisedError& error) {
    // Only a full disk under NAME.DOC is handled here; it returns normally, so the totals follow.
    // Other errors go on to the cleanup in run_program.
    if (error.number() != error_number::kDiskFull || b.output_device != output_device::kDisk) throw;
    at(kDiskFullTold);
    show(kDiskFullText);
    pause();  // either answer goes on
  }
}

void ReportRunProgram::check_interrupt() {
  if (!poll_pace_.due()) return;
  int16_t key = 0;
  resident().screen.poll_key(key);
  if (key != TerminalConfiguration::kEscape || !labels_->more()) return;
  if (ask_cancel()) {
    labels_->cancel();
    show(kPromptLineClear);
  } else {
    output_->resume();
  }
}

bool ReportRunProgram::ask_cancel() {
  const int32_t printing_at = location();
  // The location is put back afterwards; otherwise a later printing error would be reported under
  // the question's number, 8540.
  at(kCancelQuestion);
  const std::string question = cancel_question(output_->activity_word());
  int16_t answer = 0;
  while (show(question, {answer}) > 1) answer = 0;
  at(printing_at);
  return answer == -1;
}

bool ReportRunProgram::stop_printing() {
  // While records may still come, ESC asks the cancel question, and a yes only ends the output after the
  // row in hand: the job goes on being handed over, however slowly the printer takes it, and prints.
  if (labels_->more()) {
    check_interrupt();
    return false;
  }
  // Once the run is ending, ESC ends the print program: the way out of one that takes nothing.
  int16_t key = 0;
  resident().screen.poll_key(key);
  return key == TerminalConfiguration::kEscape;
}

void ReportRunProgram::show_totals() {
  at(kTotals);
  // Counts beyond 16 bits: shown as numbers, which hold them exactly.
  float matched = static_cast<float>(labels_ ? labels_->records_matched() : 0);
  float copies = static_cast<float>(copies_printed_);
  show(kTotalsText, {matched, copies});
  std::string answer = block().blank_answer;
  show(kTotalsPrompt, {answer});
}

}  // namespace rd
