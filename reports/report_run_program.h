#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/framed_program.h"
#include "reports/poll_pace.h"
#include "reports/report_labels.h"
#include "reports/report_output.h"

namespace rd {

/// RDPRX: runs the report that RDPR has put into the hand-over block, then hands back to RDPR with
/// `pending_choice` 9.
///
/// The run: the data file is opened, the record source prepared (sorted through the work files, or an
/// index opened), the device prepared, rows of labels printed (LabelLayout over ReportLabels and the
/// device's ReportOutput) until the records run out or the user interrupts, the record source finished,
/// and the totals shown with "Press RETURN to continue:". A full disk while the work files are written
/// or while NAME.DOC is written is told and ends the run in order, with its totals; so does a printer
/// that is not ready. An `output_device` other than the printer or the disk shows the labels on the
/// screen. "Copies printed" counts the labels that reached the device: rows shown or written to NAME.DOC
/// whole, and the rows of print jobs that printed.
///
/// While it prints, the run checks the keyboard before each label position and before each record is
/// read, and while the printer is slow to take a job, polling it at the pace of PollPace (every 10 ms
/// by the resident clock): ESC asks whether to cancel; yes lets the row in hand be completed and
/// printed, then the output ends. Other keys are discarded.
class ReportRunProgram : public FramedProgram {
 public:
  explicit ReportRunProgram(ProgramContext& context)
      : FramedProgram(context),
        poll_pace_(context.resident.clock != nullptr ? *context.resident.clock : host_clock()) {}

 private:
  std::optional<std::string> run_program() override;

  /// The device `output_device` names.
  std::unique_ptr<ReportOutput> make_output(int label_lines);
  /// Prepares the device and prints the rows of labels by `format`; a full disk on NAME.DOC is told here.
  void print_labels(const PrintFormat& format);
  /// The interrupt check: when a poll is due, takes a key that was pressed; ESC while more records may
  /// come asks the cancel question.
  void check_interrupt();
  /// Asked while the printer is slow to take a job: ESC asks the cancel question, and the job goes on
  /// whatever the answer; once the run is ending (cancelled, or the records run out), ESC ends the job,
  /// which then does not print.
  bool stop_printing();
  /// The cancel question, asked again after ESC; true when the user answered yes.
  bool ask_cancel();
  void show_totals();

  PollPace poll_pace_;
  std::optional<ReportLabels> labels_;
  std::unique_ptr<ReportOutput> output_;
  int copies_printed_ = 0;  // the labels handed over to the device so far
};

}  // namespace rd
