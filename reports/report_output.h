#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handover/handover_block.h"
#include "host/file_system.h"
#include "host/printer.h"
#include "labels/label_layout.h"
#include "screen/screen_driver.h"

namespace rd {

/// Report output devices, as `output_device` numbers them.
namespace output_device {
inline constexpr int16_t kScreen = 1;
inline constexpr int16_t kPrinter = 2;
inline constexpr int16_t kDisk = 3;
}  // namespace output_device

/// What a device asks of the report run it prints for.
struct ReportRunLinks {
  /// The labels of records laid out so far.
  std::function<int()> labels_given;
  /// The first `labels` labels laid out have reached the device (the screen, NAME.DOC, a printed job):
  /// they count as printed.
  std::function<void(int labels)> printed;
  /// Whether more records may come: false once they have run out or the user cancelled.
  std::function<bool()> more;
  /// Asked while the printer is slow to take a job; true ends the job.
  StopRequested stop_printing;
};

/// Where a report run prints its labels: the screen, the printer or the disk file NAME.DOC. Each device
/// shows the run's interrupt line ("Press ESC to interrupt " and its activity word) while it prints,
/// and the screen and the printer on single forms pause between rows with `continue_prompt`. Each tells
/// the run when what it printed has reached the device, so that the run counts only the copies handed
/// over.
///
/// The run calls prepare() before the first row and finish() after the last; LabelLayout prints the rows
/// in between through the LabelOutput calls and hooks.
class ReportOutput : public LabelOutput {
 public:
  ReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links,
               std::string activity_word);

  /// The word the interrupt line and the cancel question use: "display", "printing", "file creation".
  const std::string& activity_word() const { return activity_word_; }

  /// Readies the device and shows the interrupt line.
  virtual void prepare() = 0;
  /// After the user chose not to cancel: the interrupt line again (the screen also puts the cursor back
  /// where the labels go on).
  virtual void resume();
  /// The output has ended: hands over what is still held.
  virtual void finish() {}

 protected:
  int16_t show(const std::string& text, const std::vector<ScreenValue>& values = {});
  /// Writes labels on the screen as they are printed, drawn at most every few hundredths of a second.
  void show_progress(const std::string& text);
  /// Everything printed so far has reached the device: the labels laid out so far count as printed.
  void handed_over() { links_.printed(links_.labels_given()); }
  void show_interrupt_line();
  /// The pause between rows: `continue_prompt`; ESC gives false (the output ends). RETURN clears the
  /// screen, shows the interrupt line and calls screen_cleared().
  bool pause();
  /// The screen was cleared for the next rows.
  virtual void screen_cleared() {}

  const HandoverBlock& block_;
  const ReportRunLinks links_;

 private:
  ScreenDriver& screen_;
  std::string activity_word_;
};

/// The labels on the screen, from row 1. Each item text is written at its column of the current row as
/// text, never as markup ("[" and "<" are shown as themselves), a column past 79 taken as 79; each line
/// end moves to the next row and counts it. There are no extra lines, the skipped lines are left out when
/// they would reach row 24, and the run pauses when the next row of labels would pass row 22.
class ScreenReportOutput : public ReportOutput {
 public:
  ScreenReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links, int label_lines);

  void prepare() override;
  void resume() override;

  void print_at(int column, std::string_view text) override;
  void end_line() override;
  void empty_lines(int count) override;
  void row_printed() override { handed_over(); }
  bool wants_skip_lines(int count) override { return count + rows_ < 24; }
  bool wants_extra_lines() override { return false; }
  bool after_row() override;

  /// Screen rows written since the screen was last cleared.
  int rows() const { return rows_; }

 protected:
  void screen_cleared() override;

 private:
  void place_cursor();

  int label_lines_;
  int rows_ = 0;
};

/// The labels on the printer. On continuous forms the run is one print job; on single forms each row
/// is a job of its own, handed over before the pause that lets the user put in the next sheet, so a
/// printer that spools has the sheet before the user is asked (a run cancelled meanwhile asks for no
/// next sheet). A job opens with its first line, so no empty job is ever sent. The labels of a job
/// count as printed once the job has printed. A job that does not print (the printer is not ready, or
/// the user ended the print program while the job was handed over) shows "Printer not ready - press
/// RETURN" and ends the output.
class PrinterReportOutput : public ReportOutput {
 public:
  /// `printer` may be null: no printer, every job not ready.
  PrinterReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links,
                      Printer* printer);

  void prepare() override;
  void finish() override;

  void print_at(int column, std::string_view text) override;
  void end_line() override;
  void empty_lines(int count) override;
  bool after_row() override;

  /// True once a job did not print.
  bool not_ready() const { return not_ready_; }

 private:
  void open_job();
  /// Ends the open job; false, with the message shown, when it did not print.
  bool hand_over();

  MissingPrinter missing_{"no printer is set up"};
  Printer& printer_;
  PrinterLabelOutput lines_;
  bool continuous_;
  bool job_open_ = false;
  bool not_ready_ = false;
};

/// The name of the disk file a report writes: `output_file_name` cut before its first run of twelve
/// blanks, then ".DOC" ("LABELS" gives "LABELS.DOC").
std::string report_file_name(std::string_view output_file_name);

/// The labels in the disk file NAME.DOC, replaced by every run: lines of code page 437 bytes ended by CR
/// LF, the print head moved with blanks as on the printer. The lines are gathered and written in blocks
/// of whole rows (one write of the file per block of about kDocumentBlock bytes instead of one per
/// line); finish() writes the rest. A row counts as printed once all its lines are in the file: after a
/// block is written, its rows; when a write fails, the rows that lie wholly within what the file then
/// holds. Failures of the file raise (61 when the disk is full); the run handles that one. Nothing is
/// written after a failed write; an output destroyed before finish() (an error ended the run) still
/// writes the rows it holds, as far as the file takes them.
class DiskReportOutput : public ReportOutput {
 public:
  /// Bytes gathered before they are written.
  static constexpr size_t kDocumentBlock = 32768;

  DiskReportOutput(ScreenDriver& screen, const HandoverBlock& block, ReportRunLinks links, FileSystem& files);
  ~DiskReportOutput() override;

  /// Creates the file (emptying one of that name) and shows the interrupt line.
  void prepare() override;
  void finish() override { write_block(); }

  void print_at(int column, std::string_view text) override;
  void end_line() override;
  void empty_lines(int count) override;
  void row_printed() override;

 private:
  /// Writes the rows gathered and counts them as printed; a failure counts those that reached the file
  /// and is raised.
  void write_block();

  // A row gathered and not yet written: where it ends in the file, and the labels laid out up to it.
  struct GatheredRow {
    uint64_t end;
    int labels;
  };

  FileSystem& files_;
  std::unique_ptr<ByteFile> file_;
  std::string line_;
  std::string block_bytes_;  // lines ended and not yet written
  uint64_t written_ = 0;     // bytes in the file
  std::vector<GatheredRow> rows_;
  bool failed_ = false;
};

}  // namespace rd
