#include "host/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/code_page_437.h"
#include "host/file_io.h"
#include "host/raised_error.h"

namespace rd {

namespace {

[[noreturn]] void unavailable(const std::string& why) {
  throw RaisedError(error_number::kPrinterUnavailable, "printer: " + why);
}

// Writes all of `bytes` through the loop every host file uses (interruptions retried, a write that takes
// nothing a failure); false with errno set on failure.
bool write_all(int fd, const std::string& bytes) {
  const int error =
      write_fully([fd](const uint8_t* from, size_t size, uint64_t) { return ::write(fd, from, size); },
                  std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  errno = error;
  return error == 0;
}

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

}  // namespace

// --- Printer -------------------------------------------------------------------------------------------

void Printer::begin() {
  pending_.clear();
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
  send_line(utf8);
}

void Printer::empty_lines(int count) {
  if (!pending_.empty()) end_line();
  for (int i = 0; i < count; ++i) send_line("");
}

void Printer::end() {
  if (!pending_.empty()) end_line();
  finish_job();
}

// --- FilePrinter ---------------------------------------------------------------------------------------

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

void FilePrinter::start_job() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) unavailable("cannot open " + path_ + ": " + std::strerror(errno));
}

void FilePrinter::send_line(const std::string& utf8) {
  if (fd_ < 0) unavailable("no print job open on " + path_);
  if (!write_all(fd_, utf8 + "\n")) unavailable("cannot write " + path_ + ": " + std::strerror(errno));
}

void FilePrinter::finish_job() {
  if (fd_ < 0) return;
  int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) unavailable("cannot close " + path_ + ": " + std::strerror(errno));
}

// --- CommandPrinter ------------------------------------------------------------------------------------

CommandPrinter::~CommandPrinter() { close_and_wait(); }

void CommandPrinter::start_job() {
  close_and_wait();
  if (argv_.empty() || argv_[0].empty()) unavailable("no program named");
  int data[2];
  int exec_failure[2];  // the child reports a failed exec through it; it closes by itself on success
  if (::pipe2(data, O_CLOEXEC) != 0) unavailable(std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(exec_failure, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    unavailable(std::string("pipe: ") + std::strerror(errno));
  }
  std::vector<char*> args;
  for (std::string& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    for (int fd : {data[0], data[1], exec_failure[0], exec_failure[1]}) ::close(fd);
    unavailable(std::string("fork: ") + std::strerror(errno));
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
  failed_ = false;

  int error = 0;
  ssize_t n;
  do {
    n = ::read(exec_failure[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(exec_failure[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    close_and_wait();
    unavailable("cannot start " + argv_[0] + ": " + std::strerror(error));
  }
}

void CommandPrinter::send_line(const std::string& utf8) {
  if (pipe_fd_ < 0) unavailable("no print job open for " + argv_[0]);
  bool written;
  {
    SigpipeIgnored guard;
    written = write_all(pipe_fd_, utf8 + "\n");
  }
  if (!written) {
    int error = errno;
    failed_ = true;
    int status = close_and_wait();
    unavailable(argv_[0] + " stopped taking lines (" + std::strerror(error) + "), exit status " +
                std::to_string(status));
  }
}

void CommandPrinter::finish_job() {
  if (child_ < 0) return;
  int status = close_and_wait();
  if (status != 0) unavailable(argv_[0] + " failed, exit status " + std::to_string(status));
}

int CommandPrinter::close_and_wait() {
  if (pipe_fd_ >= 0) {
    ::close(pipe_fd_);  // end of input: the program finishes the job and exits
    pipe_fd_ = -1;
  }
  if (child_ < 0) return 0;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(child_, &status, 0);
  } while (result < 0 && errno == EINTR);
  child_ = -1;
  if (result < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- MissingPrinter ------------------------------------------------------------------------------------

void MissingPrinter::start_job() { unavailable(why_); }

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

std::unique_ptr<Printer> printer_from_setting(const char* setting) {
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
  return std::make_unique<MissingPrinter>("ROSTER_PRINTER=\"" + value +
                                          "\" is neither file:PATH nor command:PROGRAM ARGUMENTS");
}

std::unique_ptr<Printer> printer_from_environment() {
  return printer_from_setting(std::getenv("ROSTER_PRINTER"));
}

}  // namespace rd
