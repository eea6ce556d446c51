#include "testing/locking_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>

namespace rd {

namespace {

ssize_t read_retrying(int fd, char* byte) {
  ssize_t n;
  do {
    n = ::read(fd, byte, 1);
  } while (n < 0 && errno == EINTR);
  return n;
}

void write_byte(int fd, char byte) {
  ssize_t ignored = ::write(fd, &byte, 1);
  (void)ignored;
}

}  // namespace

LockingChild::LockingChild(FileSystem& files, std::string_view name) {
  int ready[2];
  int tell[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(tell) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    // Only the two pipe ends stay open: the child shares none of the parent's open files, and so none
    // of the locks the parent holds, as a process of its own would.
    const long open_max = std::min(::sysconf(_SC_OPEN_MAX), 4096L);
    for (int fd = 3; fd < open_max; ++fd) {
      if (fd != ready[1] && fd != tell[0]) ::close(fd);
    }
    int code = 0;
    try {
      std::unique_ptr<FileLock> lock = files.lock(name);
      write_byte(ready[1], lock ? 'Y' : 'N');
      char byte = 0;
      read_retrying(tell[0], &byte);  // a byte or the end of the pipe: let go
    } catch (const std::exception&) {
      write_byte(ready[1], 'E');
      code = 1;
    }
    // The lock is destroyed above; _exit leaves the parent's objects, copied into this process, alone.
    ::_exit(code);
  }
  ::close(ready[1]);
  ::close(tell[0]);
  if (child_ < 0) {
    ::close(ready[0]);
    ::close(tell[1]);
    return;
  }
  tell_ = tell[1];
  char answer = 0;
  holds_ = read_retrying(ready[0], &answer) == 1 && answer == 'Y';
  ::close(ready[0]);
}

LockingChild::~LockingChild() {
  int status;
  if (child_ > 0) {
    if (tell_ >= 0) ::close(tell_);
    wait_for_end(status);
  }
}

bool LockingChild::wait_for_end(int& status) {
  pid_t ended;
  do {
    ended = ::waitpid(child_, &status, 0);
  } while (ended < 0 && errno == EINTR);
  child_ = -1;
  return ended > 0;
}

bool LockingChild::kill() {
  if (child_ <= 0) return false;
  ::kill(child_, SIGKILL);
  int status = 0;
  const bool ended = wait_for_end(status);
  ::close(tell_);
  tell_ = -1;
  return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool LockingChild::let_go() {
  if (child_ <= 0) return false;
  write_byte(tell_, 'G');
  ::close(tell_);
  tell_ = -1;
  int status = 0;
  return wait_for_end(status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rd
