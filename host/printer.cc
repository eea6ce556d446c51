#include "host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/code_page_437.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"
#include "host/pdf_printer.h"

namespace rd {

namespace {

// The longest wait between two questions whether to stop, while a job is handed over.
constexpr int kLongestWaitMilliseconds = 50;
// How long a program that was asked to end (SIGTERM) may take before it is killed.
constexpr int kGraceMilliseconds = 500;
constexpr int kGraceStepMilliseconds = 10;

std::string error_text(int error) { return std::strerror(error); }

// A write into a pipe whose reader has gone must fail with EPIPE, not kill the process: SIGPIPE is
// ignored while a line is written and the previous handling restored afterwards.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

enum class HandOver { kDone, kFailed, kStopped };

// Writes all of `bytes` into `fd`, which is non-blocking: while its reader takes no more (a full pipe, a
// device that is not ready), waits in short waits and asks `stop` after each. kFailed leaves errno set.
// A plain file never makes it wait.
HandOver hand_over(int fd, std::string_view bytes, const std::function<bool()>& stop) {
  SigpipeIgnored guard;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, kLongestWaitMilliseconds);
      if (stop()) return HandOver::kStopped;
      continue;
    }
    if (written == 0) errno = ENOSPC;  // a write that takes nothing
    return HandOver::kFailed;
  }
  return HandOver::kDone;
}

void set_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// --- Printer -------------------------------------------------------------------------------------------

void Printer::begin(StopRequested stop_requested) {
  if (job_open_) {
    fail("the job was abandoned before its end");
    finish_job();
  }
  pending_.clear();
  stop_requested_ = std::move(stop_requested);
  outcome_ = PrintOutcome::kPrinted;
  failure_.clear();
  job_open_ = true;
  start_job();
}

void Printer::write(std::string_view text) { pending_.append(text); }

void Printer::move_to_column(int column) {
  if (column - 1 > static_cast<int>(pending_.size())) pending_.resize(column - 1, ' ');
}

void Printer::end_line() {
  // Data bytes below 32 leave as their glyphs: a damaged record can never send control codes.
  std::string utf8 = cp437_to_utf8(pending_);
  pending_.clear();
  if (job_open_ && !job_failed()) send_line(utf8);
}

void Printer::empty_lines(int count) {
  if (!pending_.empty()) end_line();
  for (int i = 0; i < count; ++i) end_line();
}

PrintOutcome Printer::end() {
  if (!job_open_) return PrintOutcome::kNotReady;
  if (!pending_.empty()) end_line();
  finish_job();
  job_open_ = false;
  stop_requested_ = nullptr;
  return outcome_;
}

void Printer::fail(std::string why) {
  if (outcome_ != PrintOutcome::kPrinted) return;
  outcome_ = PrintOutcome::kNotReady;
  failure_ = std::move(why);
}

void Printer::mark_stopped() {
  if (outcome_ != PrintOutcome::kPrinted) return;
  outcome_ = PrintOutcome::kStopped;
  failure_ = "stopped while the job was handed over";
}

// --- FilePrinter ---------------------------------------------------------------------------------------

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) undo_job();  // a job that never reached its end was not printed
}

void FilePrinter::start_job() {
  if (fd_ >= 0) undo_job();
  created_ = false;
  regular_ = false;
  size_before_ = 0;
  // Non-blocking, so that a FIFO without a reader or a device printer that is off line cannot hang the
  // screen: the writes wait in short waits instead.
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  fd_ = ::open(path_.c_str(), flags);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0644);
    created_ = fd_ >= 0;
  }
  if (fd_ < 0) return fail("cannot open " + path_ + ": " + error_text(errno));
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    regular_ = true;
    size_before_ = info.st_size;
  }
}

void FilePrinter::send_line(const std::string& utf8) {
  switch (hand_over(fd_, utf8 + "\n", [this] { return stop_requested(); })) {
    case HandOver::kDone:
      break;
    case HandOver::kFailed:
      fail("cannot write " + path_ + ": " + error_text(errno));
      break;
    case HandOver::kStopped:
      mark_stopped();
      break;
  }
}

void FilePrinter::finish_job() {
  if (fd_ < 0) return;  // it could not be opened: nothing was made
  if (job_failed()) return undo_job();
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) {
    fail("cannot close " + path_ + ": " + error_text(errno));
    undo_job();
  }
}

void FilePrinter::undo_job() {
  const bool cut_back = !created_ && regular_;
  if (fd_ >= 0) {
    if (cut_back) {
      [[maybe_unused]] int ignored = ::ftruncate(fd_, size_before_);
    }
    ::close(fd_);
    fd_ = -1;
  } else if (cut_back) {
    [[maybe_unused]] int ignored = ::truncate(path_.c_str(), size_before_);
  }
  if (created_) ::unlink(path_.c_str());
  created_ = false;
}

// --- CommandPrinter ------------------------------------------------------------------------------------

CommandPrinter::~CommandPrinter() {
  end_program();  // a job that never reached its end is not printed
}

void CommandPrinter::start_job() {
  end_program();
  if (argv_.empty() || argv_[0].empty()) return fail("no program named");
  int data[2];
  int exec_failure[2];  // the child reports a failed exec through it; it closes by itself on success
  if (::pipe2(data, O_CLOEXEC) != 0) return fail("pipe: " + error_text(errno));
  if (::pipe2(exec_failure, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(data[0]);
    ::close(data[1]);
    return fail("pipe: " + error_text(error));
  }
  std::vector<char*> args;
  for (std::string& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    for (int fd : {data[0], data[1], exec_failure[0], exec_failure[1]}) ::close(fd);
    return fail("fork: " + error_text(error));
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    signal(SIGPIPE, SIG_DFL);
    ::dup2(data[0], STDIN_FILENO);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    ::execvp(args[0], args.data());
    int error = errno;
    ssize_t ignored = ::write(exec_failure[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(data[0]);
  ::close(exec_failure[1]);
  pipe_fd_ = data[1];
  child_ = child;
  // Only this end: the program reads its standard input as usual.
  set_non_blocking(pipe_fd_);

  int error = 0;
  ssize_t n;
  do {
    n = ::read(exec_failure[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(exec_failure[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    end_program();
    fail("cannot start " + argv_[0] + ": " + error_text(error));
  }
}

void CommandPrinter::send_line(const std::string& utf8) {
  if (pipe_fd_ < 0) return fail("no print job open for " + argv_[0]);
  switch (hand_over(pipe_fd_, utf8 + "\n", [this] { return stop_requested(); })) {
    case HandOver::kDone:
      break;
    case HandOver::kFailed:
      fail(argv_[0] + " stopped taking lines (" + error_text(errno) + ")");
      break;
    case HandOver::kStopped:
      mark_stopped();
      break;
  }
}

void CommandPrinter::finish_job() {
  if (child_ < 0) return close_pipe();
  // A job that failed or was stopped must not print what it got: the program is ended before it sees
  // the end of its input.
  if (job_failed()) return end_program();
  close_pipe();  // end of input: the program finishes the job and exits
  const std::optional<int> status = wait_for_program();
  if (!status) return mark_stopped();
  if (*status != 0) fail(argv_[0] + " failed, exit status " + std::to_string(*status));
}

void CommandPrinter::close_pipe() {
  if (pipe_fd_ < 0) return;
  ::close(pipe_fd_);
  pipe_fd_ = -1;
}

std::optional<int> CommandPrinter::wait_for_program() {
  int wait = 1;
  while (true) {
    int status = 0;
    const pid_t result = ::waitpid(child_, &status, WNOHANG);
    if (result == child_) {
      child_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) {  // not our child any more: nothing to wait for
      child_ = -1;
      return -1;
    }
    ::poll(nullptr, 0, wait);
    wait = std::min(wait * 2, kLongestWaitMilliseconds);
    if (stop_requested()) {
      end_program();
      return std::nullopt;
    }
  }
}

void CommandPrinter::end_program() {
  if (child_ < 0) return close_pipe();
  // The signal goes first: a program that saw the end of its input first might print the lines it has.
  ::kill(child_, SIGTERM);
  close_pipe();
  for (int waited = 0;; waited += kGraceStepMilliseconds) {
    const pid_t result = ::waitpid(child_, nullptr, WNOHANG);
    if (result == child_ || (result < 0 && errno != EINTR)) {
      child_ = -1;
      return;
    }
    if (waited >= kGraceMilliseconds) break;
    ::poll(nullptr, 0, kGraceStepMilliseconds);
  }
  ::kill(child_, SIGKILL);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

// --- Choosing the printer ------------------------------------------------------------------------------

std::string find_on_path(std::string_view program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string_view::npos) return std::string(program);
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(program);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

namespace {

// The paper and offset of the sheet ROSTER_SHEET names, from the catalogue; none, and why, when the
// catalogue lacks it or the grid cannot serve it, or ROSTER_PAPER or ROSTER_PRINTER_OFFSET is set too.
std::optional<SheetFit> fit_of_sheet_setting(const PageSettings& page, std::string* why) {
  const std::string setting = "ROSTER_SHEET=\"" + std::string(page.sheet) + "\"";
  if ((page.paper != nullptr && *page.paper != '\0') || (page.offset != nullptr && *page.offset != '\0')) {
    *why = setting + " gives the paper and the offset: leave ROSTER_PAPER and ROSTER_PRINTER_OFFSET unset";
    return std::nullopt;
  }
  const std::filesystem::path directory = sheets_directory(page.sheets_directory);
  // The catalogue is read as any file outside the drives, through a file system of its own.
  const DriveMap drives(directory);
  HostFileSystem files(drives);
  const SheetCatalog catalog = read_sheet_catalog(files, directory);
  const LabelSheet* sheet = find_sheet(catalog, page.sheet);
  if (sheet == nullptr) {
    *why = setting + ": " +
           (catalog.sheets.empty() && !catalog.problems.empty()
                ? catalog.problems.front()
                : "no such sheet in the catalogue of label sheets in " + directory.string());
    return std::nullopt;
  }
  std::string refusal;
  std::optional<SheetFit> fit = fit_sheet(*sheet, &refusal);
  if (!fit) *why = setting + " cannot be printed on: " + refusal;
  return fit;
}

}  // namespace

std::unique_ptr<Printer> printer_from_setting(const char* setting, PageSettings page) {
  std::string value = setting ? setting : "";
  if (value.empty()) {
    std::string lp = find_on_path("lp");
    if (lp.empty())
      return std::make_unique<MissingPrinter>("ROSTER_PRINTER is not set and lp is not on PATH");
    return std::make_unique<CommandPrinter>(std::vector<std::string>{lp});
  }
  const std::string kFile = "file:", kCommand = "command:";
  if (value.starts_with(kFile) && value.size() > kFile.size()) {
    return std::make_unique<FilePrinter>(value.substr(kFile.size()));
  }
  if (value.starts_with(kCommand)) {
    std::vector<std::string> argv;
    std::stringstream words(value.substr(kCommand.size()));
    std::string word;
    while (words >> word) argv.push_back(word);
    if (!argv.empty()) return std::make_unique<CommandPrinter>(std::move(argv));
  }
  const std::string kPdf = "pdf:";
  if (value.starts_with(kPdf) && value.size() > kPdf.size()) {
    std::string why;
    if (page.sheet != nullptr && *page.sheet != '\0') {
      const std::optional<SheetFit> fit = fit_of_sheet_setting(page, &why);
      if (!fit) return std::make_unique<MissingPrinter>(why);
      return std::make_unique<PdfPrinter>(value.substr(kPdf.size()), fit->paper, fit->offset);
    }
    const std::optional<PaperSize> paper = paper_from_setting(page.paper, &why);
    if (!paper) return std::make_unique<MissingPrinter>(why);
    const std::optional<PrintOffset> offset = offset_from_setting(page.offset, &why);
    if (!offset) return std::make_unique<MissingPrinter>(why);
    return std::make_unique<PdfPrinter>(value.substr(kPdf.size()), *paper, *offset);
  }
  return std::make_unique<MissingPrinter>(
      "ROSTER_PRINTER=\"" + value + "\" is neither file:PATH, command:PROGRAM ARGUMENTS nor pdf:DIRECTORY");
}

std::unique_ptr<Printer> printer_from_environment() {
  return printer_from_setting(std::getenv("ROSTER_PRINTER"),
                              {std::getenv("ROSTER_PAPER"), std::getenv("ROSTER_PRINTER_OFFSET"),
                               std::getenv("ROSTER_SHEET"), std::getenv("ROSTER_SHEETS_DIR")});
}

}  // namespace rd
