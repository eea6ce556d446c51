#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// The line printer. A command that prints opens one print job, writes lines into it (text, moves to a
/// print column, empty lines) and closes it; nothing else reaches the printer (no form feed, no control
/// codes). Texts are code page 437 bytes and leave as UTF-8. A printer that cannot be reached raises
/// RaisedError 25 (error_number::kPrinterUnavailable), which the running program's error trap shows.
///
/// The line being built is kept here; implementations receive whole lines. Abstract so that tests can
/// catch the lines (CapturedPrinter); the real ones are FilePrinter and CommandPrinter.
class Printer {
 public:
  virtual ~Printer() = default;

  /// Opens a print job. Raises 25 when the printer cannot be reached.
  void begin();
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
  /// Ends the current line if it holds text and closes the job. Raises 25 when the printer refused the job.
  void end();

 protected:
  virtual void start_job() = 0;
  /// One line, UTF-8, without its line ending.
  virtual void send_line(const std::string& utf8) = 0;
  virtual void finish_job() = 0;

 private:
  std::string pending_;  // code page 437 bytes of the line being built
};

/// Appends each job to a file of the host, one line ending with LF per printed line.
class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override;

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  std::string path_;
  int fd_ = -1;
};

/// Starts a program for each job and writes the job's lines, each ending with LF, into its standard
/// input. The program is started directly from its argument list, never through a shell; its standard
/// output and error go to /dev/null so that they cannot disturb the screen. The job fails (25) when the
/// program cannot be started, stops reading early, or exits with a status other than 0.
class CommandPrinter : public Printer {
 public:
  /// `argv`: the program (looked up on PATH when it holds no "/") and its arguments; not empty.
  explicit CommandPrinter(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  ~CommandPrinter() override;

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  /// Closes the pipe and waits for the program; gives its exit status, or -1 when it did not exit.
  int close_and_wait();

  std::vector<std::string> argv_;
  int pipe_fd_ = -1;
  int child_ = -1;
  bool failed_ = false;
};

/// Fails every job with 25: no printer was found or configured.
class MissingPrinter : public Printer {
 public:
  explicit MissingPrinter(std::string why) : why_(std::move(why)) {}

 protected:
  void start_job() override;
  void send_line(const std::string&) override {}
  void finish_job() override {}

 private:
  std::string why_;
};

/// The printer named by the value of ROSTER_PRINTER (null or empty: not set):
///   not set              the program "lp" found on PATH; none there: a printer that fails every job
///   "file:PATH"          FilePrinter appending to PATH
///   "command:PROG ARGS"  CommandPrinter; the words are split on blanks and passed as they are (no shell,
///                        no quoting), e.g. "command:lp -d office"
/// Any other value gives a printer that fails every job, so that a mistyped setting is reported at the
/// first print instead of printing somewhere unexpected.
std::unique_ptr<Printer> printer_from_setting(const char* setting);

/// printer_from_setting of the environment variable ROSTER_PRINTER.
std::unique_ptr<Printer> printer_from_environment();

/// The full path of `program` on the PATH of this process; empty when it is not there.
std::string find_on_path(std::string_view program);

}  // namespace rd
