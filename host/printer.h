#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// How a print job ended.
enum class PrintOutcome {
  kPrinted,   // the printer took every line
  kNotReady,  // the printer could not be reached, or it refused or lost the job
  kStopped,   // the caller asked to stop while the job was being handed over
};

/// Asked between short waits while a job is handed over to a printer that is slow to take it; true stops
/// the job. Commands that print pass one that polls the keyboard for ESC.
using StopRequested = std::function<bool()>;

/// The line printer. A command that prints opens one print job with begin(), writes lines into it (text,
/// moves to a print column, empty lines) and closes it with end(), which tells how the job went; nothing
/// else reaches the printer (no form feed, no control codes). Texts are code page 437 bytes and leave as
/// UTF-8.
///
/// A printer that cannot be reached is a condition of the host that the user can mend, never damage of
/// the system's data, so no call here raises an error. A failure at begin() or at any line is kept by the
/// job: the lines after it are dropped and end() reports kNotReady. While a job is handed over, the
/// printer asks the caller's StopRequested between waits, so that the keyboard is never blocked for
/// long; a yes ends the job (kStopped). Every command that prints follows one rule: it shows that it is
/// printing and that ESC stops, and on kNotReady or kStopped it says "Printer not ready - press RETURN"
/// (with the bell) and then goes on where it was, its screen and values as they were. A command with many
/// lines to print may look at job_failed() to stop making them.
///
/// The line being built is kept here; implementations receive whole lines. Abstract so that tests can
/// catch the lines (CapturedPrinter); the real ones are FilePrinter and CommandPrinter.
class Printer {
 public:
  virtual ~Printer() = default;

  /// Opens a print job. A job still open (one that a failure elsewhere left without its end) is
  /// abandoned first, as if it had not been printed. `stop_requested` may be empty: never stop.
  void begin(StopRequested stop_requested = {});
  /// Writes text at the print position of the current line.
  void write(std::string_view text);
  /// Moves the print position to `column` (from 1) with blanks; nothing when it is already there or past.
  void move_to_column(int column);
  /// Ends the current line.
  void end_line();
  /// Writes `text` and ends the line.
  void line(std::string_view text) {
    write(text);
    end_line();
  }
  /// Ends the current line if it holds text, then prints `count` empty lines.
  void empty_lines(int count);
  /// Ends the current line if it holds text, hands the job over and closes it; tells how it went.
  PrintOutcome end();

  /// True once the open job can no longer be printed (it failed or was stopped).
  bool job_failed() const { return outcome_ != PrintOutcome::kPrinted; }
  /// Why the last job that did not print failed ("cannot open ...", "false failed, exit status 1");
  /// empty while a job goes well.
  const std::string& failure() const { return failure_; }

 protected:
  /// Opens the job; reports a printer that cannot be reached with fail().
  virtual void start_job() = 0;
  /// One line, UTF-8, without its line ending; only while the job has not failed.
  virtual void send_line(const std::string& utf8) = 0;
  /// Hands the job over and releases what it holds; called at every end(), after a failure too, so
  /// that a failed job can leave the destination as it was before it.
  virtual void finish_job() = 0;

  /// Marks the open job as not ready, with the reason; the first reason is kept.
  void fail(std::string why);
  /// Marks the open job as stopped by the caller.
  void mark_stopped();
  /// Asks the caller whether to stop the job; false when it gave no way to ask.
  bool stop_requested() const { return stop_requested_ && stop_requested_(); }

 private:
  std::string pending_;  // code page 437 bytes of the line being built
  bool job_open_ = false;
  StopRequested stop_requested_;
  PrintOutcome outcome_ = PrintOutcome::kPrinted;
  std::string failure_;
};

/// Appends each job to a file of the host, one line ending with LF per printed line. A job that cannot be
/// written leaves the file as it was before the job: a file the job created is removed, an existing one
/// is cut back to its size before the job, so that earlier jobs' output is never touched.
class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  /// Puts the file back as it was before the open job and closes it.
  void undo_job();

  std::string path_;
  int fd_ = -1;
  bool created_ = false;   // the open job made the file
  bool regular_ = false;   // a plain file, which can be cut back (not a device such as /dev/full)
  off_t size_before_ = 0;  // its size before the open job
};

/// Starts a program for each job and writes the job's lines, each ending with LF, into its standard
/// input. The program is started directly from its argument list, never through a shell; its standard
/// output and error go to /dev/null so that they cannot disturb the screen. The job is not ready when the
/// program cannot be started, stops reading early, or exits with a status other than 0. Handing the job
/// over never blocks for long: a pipe that is full and the wait for the program to finish are polled in
/// short waits, asking whether to stop between them; a stopped job, or one abandoned, ends its program
/// (SIGTERM, then SIGKILL after a short grace) and reaps it.
class CommandPrinter : public Printer {
 public:
  /// `argv`: the program (looked up on PATH when it holds no "/") and its arguments; not empty.
  explicit CommandPrinter(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  ~CommandPrinter() override;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  /// Closes the pipe if it is open.
  void close_pipe();
  /// Waits for the program to exit, asking whether to stop between waits; gives its exit status (-1
  /// when it did not exit normally), or none when the caller stopped it, which ends it.
  std::optional<int> wait_for_program();
  /// Ends the program (SIGTERM, SIGKILL after a grace) and reaps it.
  void end_program();

  std::vector<std::string> argv_;
  int pipe_fd_ = -1;
  pid_t child_ = -1;
};

/// Fails every job: no printer was found or configured.
class MissingPrinter : public Printer {
 public:
  explicit MissingPrinter(std::string why) : why_(std::move(why)) {}

 protected:
  void start_job() override { fail(why_); }
  void send_line(const std::string&) override {}
  void finish_job() override {}

 private:
  std::string why_;
};

/// The settings of a page printer, as the environment gives them (null: not set): ROSTER_PAPER and
/// ROSTER_PRINTER_OFFSET (host/pdf_printer.h reads them), or instead ROSTER_SHEET, a sheet of labels
/// "BRAND PART" of the catalogue in ROSTER_SHEETS_DIR (host/label_sheets.h), which gives both.
struct PageSettings {
  const char* paper = nullptr;
  const char* offset = nullptr;
  const char* sheet = nullptr;
  const char* sheets_directory = nullptr;
};

/// The printer named by the value of ROSTER_PRINTER (null or empty: not set):
///   not set              the program "lp" found on PATH; none there: a printer that fails every job
///   "file:PATH"          FilePrinter appending to PATH
///   "command:PROG ARGS"  CommandPrinter; the words are split on blanks and passed as they are (no shell,
///                        no quoting), e.g. "command:lp -d office"
///   "pdf:DIRECTORY"      PdfPrinter, one PDF file per job in DIRECTORY, on the paper and with the offset
///                        of `page`: of its sheet when it names one (host/label_sheet_fit.h), which
///                        the paper and offset settings must then leave unset
/// Any other value, or a page setting that cannot be read, gives a printer that fails every job, so that
/// a mistyped setting is reported at the first print instead of printing somewhere unexpected.
std::unique_ptr<Printer> printer_from_setting(const char* setting, PageSettings page = {});

/// printer_from_setting of the environment variables ROSTER_PRINTER, ROSTER_PAPER,
/// ROSTER_PRINTER_OFFSET, ROSTER_SHEET and ROSTER_SHEETS_DIR.
std::unique_ptr<Printer> printer_from_environment();

/// The full path of `program` on the PATH of this process; empty when it is not there.
std::string find_on_path(std::string_view program);

}  // namespace rd
