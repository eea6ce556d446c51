#include "host/host_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/file_io.h"
#include "host/raised_error.h"
#include "host/shown_text.h"

namespace rd {

namespace {

// The number of a failure on `path`. A missing file is 53 only when its directory is there: a name on a
// drive whose directory has gone is "path not found" (76), so the file-exists test counts it as there
// and the open that follows reports the drive.
int16_t error_number_at(const std::filesystem::path& path, int host_errno) {
  if (host_errno == ENOENT) {
    struct stat status;
    const std::filesystem::path parent = path.parent_path();
    if (::stat(parent.empty() ? "." : parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return error_number::kPathNotFound;
    }
  }
  return error_number_of_errno(host_errno);
}

[[noreturn]] void raise_at(std::string_view name, const std::filesystem::path& path, int host_errno) {
  throw RaisedError(error_number_at(path, host_errno), std::string(name) + ": " + std::strerror(host_errno));
}

int flags_of(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kUpdate:
      return O_RDWR;
    case OpenMode::kCreate:
      return O_RDWR | O_CREAT;
    case OpenMode::kReplace:
      return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

// What a name that is there but is no plain file is, for the message that refuses it.
std::string not_a_file(std::string_view name, mode_t mode) {
  const char* what = S_ISDIR(mode)                    ? "a directory"
                     : S_ISFIFO(mode)                 ? "a named pipe (FIFO)"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "something other";
  return std::string(name) + " is " + what + ", not a file";
}

// Opens `path`, giving the descriptor or -1 with errno set. O_NONBLOCK keeps a FIFO or device of that
// name from hanging the open; anything but a regular file is refused with EISDIR standing for "not a
// file", its kind in `*mode`.
int open_descriptor(const std::filesystem::path& path, int flags, mode_t* mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A directory opened for writing fails before any descriptor is there to be looked at.
    struct stat status;
    if (errno == EISDIR && ::stat(path.c_str(), &status) == 0) *mode = status.st_mode;
    return -1;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *mode = status.st_mode;
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

class HostByteFile : public ByteFile {
 public:
  HostByteFile(std::string_view name, int fd, const bool& flushing)
      : name_(name), fd_(fd), flushing_(flushing) {}
  ~HostByteFile() override { ::close(fd_); }

  uint64_t size() override {
    struct stat status;
    if (::fstat(fd_, &status) != 0) raise_host_error(name_, errno);
    return static_cast<uint64_t>(status.st_size);
  }

  size_t read_at(uint64_t offset, std::span<uint8_t> out) override {
    size_t done = 0;
    const int error =
        read_fully([this](uint8_t* bytes, size_t size,
                          uint64_t at) { return ::pread(fd_, bytes, size, static_cast<off_t>(at)); },
                   out, offset, &done);
    if (error != 0) raise_host_error(name_, error);
    return done;
  }

  void write_at(uint64_t offset, std::span<const uint8_t> bytes) override {
    const int error =
        write_fully([this](const uint8_t* from, size_t size,
                           uint64_t at) { return ::pwrite(fd_, from, size, static_cast<off_t>(at)); },
                    bytes, offset);
    if (error != 0) raise_host_error(name_, error);
  }

  void reserve(uint64_t size) override {
    const uint64_t old_size = this->size();
    if (size <= old_size) return;
    const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    if (error == 0) return;
    if (error == EOPNOTSUPP || error == EINVAL) {
      if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return;
      raise_host_error(name_, errno);
    }
    // Give back whatever was taken before the failure.
    if (::ftruncate(fd_, static_cast<off_t>(old_size)) != 0) raise_host_error(name_, errno);
    raise_host_error(name_, error);
  }

  void truncate(uint64_t size) override {
    int result;
    do {
      result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) raise_host_error(name_, errno);
  }

  void flush() override {
    if (!flushing_) return;
    int result;
    do {
      result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) raise_host_error(name_, errno);
  }

 private:
  std::string name_;
  int fd_;
  const bool& flushing_;  // the file system's setting, read at every flush
};

// How often the lock file is opened again when it was deleted or replaced between its open and its flock.
constexpr int kLockAttempts = 100;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name `path` still leads to the open file `fd`.
bool names_file(const std::filesystem::path& path, int fd) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
}

// A lock held by flock on its lock file. Giving it back deletes the lock file while the lock is still
// held, so that no other holder can be using that file then; a process that opened it just before
// finds, once it has the flock, that the name no longer leads to its file, and opens it again. A lock
// file that someone else deleted, and that another holder has made anew since, is that holder's.
class HostFileLock : public FileLock {
 public:
  HostFileLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~HostFileLock() override {
    if (names_file(path_, fd_)) ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  std::filesystem::path path_;
  int fd_;
};

// The lock on a read-only file system: nothing there can change, so nothing needs holding.
class ReadOnlyFileLock : public FileLock {};

}  // namespace

HostFileSystem::HostFileSystem(const DriveMap& drives) : drives_(drives) {
  const char* sync = std::getenv("ROSTER_SYNC");
  flushing_ = sync == nullptr || std::string_view(sync) != "off";
}

std::unique_ptr<ByteFile> HostFileSystem::open_bytes(std::string_view name, OpenMode mode) {
  const std::filesystem::path path = drives_.resolve(name);
  mode_t kind = S_IFDIR;
  const int fd = open_descriptor(path, flags_of(mode), &kind);
  if (fd < 0) {
    if (errno == EISDIR) throw RaisedError(error_number::kPathAccess, not_a_file(name, kind));
    raise_at(name, path, errno);
  }
  return std::make_unique<HostByteFile>(name, fd, flushing_);
}

std::unique_ptr<ByteFile> HostFileSystem::open_host_file(const std::filesystem::path& path) {
  mode_t kind = S_IFDIR;
  const int fd = open_descriptor(path, O_RDONLY, &kind);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    if (errno == EISDIR) throw RaisedError(error_number::kPathAccess, not_a_file(path.string(), kind));
    raise_host_error(path.string(), errno);
  }
  return std::make_unique<HostByteFile>(path.string(), fd, flushing_);
}

void HostFileSystem::rename(std::string_view from, std::string_view to) {
  const std::filesystem::path source = drives_.resolve(from);
  const std::filesystem::path target = drives_.resolve(to);
  struct stat source_status;
  if (::lstat(source.c_str(), &source_status) != 0) raise_at(from, source, errno);
  struct stat target_status;
  if (::lstat(target.c_str(), &target_status) == 0) {
    // The file-exists test renames a file to its own name: that is the one existing target allowed.
    if (target_status.st_dev == source_status.st_dev && target_status.st_ino == source_status.st_ino) return;
    throw RaisedError(error_number::kFileAlreadyExists, std::string(to) + ": file already exists");
  }
  if (::rename(source.c_str(), target.c_str()) != 0) raise_at(to, target, errno);
}

void HostFileSystem::remove(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  if (::unlink(path.c_str()) != 0) raise_at(name, path, errno);
}

bool HostFileSystem::exists(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  // A name that is there as a directory or a device is there too: opening it says what it is, where
  // "not found" would send the user looking for a file that is in its place.
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::optional<FileIdentity> HostFileSystem::identity(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

void HostFileSystem::flush_directory(std::string_view name) {
  if (!flushing_) return;
  const std::filesystem::path path = drives_.resolve(name);
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_at(name, path, errno);  // 76 when the directory has gone
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  // A file system that keeps no directory to flush (some network and user-space ones) says EINVAL.
  if (result != 0 && error != EINVAL) raise_host_error(name, error);
}

std::filesystem::path HostFileSystem::lock_file_of(std::string_view name) const {
  const std::filesystem::path file = drives_.resolve(name);
  return file.parent_path() / ("." + file.filename().string() + ".lock");
}

std::unique_ptr<FileLock> HostFileSystem::lock(std::string_view name) {
  std::filesystem::path path = lock_file_of(name);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EROFS) return std::make_unique<ReadOnlyFileLock>();
      raise_at(name, path, errno);
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return nullptr;
      raise_at(name, path, error);
    }
    if (names_file(path, fd)) {
      // The holder's name, for a refused taker to tell; the lock holds whether or not it is written.
      if (!holder_.empty() && ::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, holder_.data(), holder_.size(), 0);
      return std::make_unique<HostFileLock>(std::move(path), fd);
    }
    ::close(fd);  // the holder before gave it back and deleted the file: open the name again
  }
  return nullptr;
}

std::string HostFileSystem::lock_holder(std::string_view name) {
  const std::filesystem::path path = lock_file_of(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return "";
  char text[64];
  const ssize_t got = ::pread(fd, text, sizeof text, 0);
  ::close(fd);
  return got > 0 ? shown_text(std::string_view(text, static_cast<size_t>(got))) : "";
}

}  // namespace rd
