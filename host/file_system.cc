#include "host/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/raised_error.h"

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

[[noreturn]] void raise_at(std::string_view dos_name, const std::filesystem::path& path, int host_errno) {
  throw RaisedError(error_number_at(path, host_errno),
                    std::string(dos_name) + ": " + std::strerror(host_errno));
}

// Opens `path` as a regular file. O_NONBLOCK keeps a FIFO or device of that name from hanging the open;
// anything but a regular file is refused with 75.
int open_regular(std::string_view dos_name, const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_at(dos_name, path, errno);
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw RaisedError(error_number::kPathAccess, std::string(dos_name) + ": not a file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Owns one open descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void write_all(std::string_view dos_name, int fd, const uint8_t* bytes, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw RaisedError(error_number_of_errno(errno), std::string(dos_name) + ": " + std::strerror(errno));
    }
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
}

class HostRecordFile : public RecordFile {
 public:
  HostRecordFile(std::string_view dos_name, int fd, int record_length)
      : name_(dos_name), fd_(fd), record_length_(record_length) {}

  int record_length() const override { return record_length_; }

  int64_t record_count() const override {
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0) {
      throw RaisedError(error_number_of_errno(errno), name_ + ": " + std::strerror(errno));
    }
    return status.st_size / record_length_;
  }

  bool read(int64_t record, std::span<uint8_t> out) override {
    assert(out.size() == static_cast<size_t>(record_length_));
    off_t offset = offset_of(record);
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(fd_.get(), out.data() + done, out.size() - done, offset);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw RaisedError(error_number_of_errno(errno), name_ + ": " + std::strerror(errno));
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
      offset += got;
    }
    std::memset(out.data() + done, 0, out.size() - done);
    return done == out.size();
  }

  void write(int64_t record, std::span<const uint8_t> bytes) override {
    assert(bytes.size() == static_cast<size_t>(record_length_));
    write_all(name_, fd_.get(), bytes.data(), bytes.size(), offset_of(record));
  }

 private:
  // Record numbers start at 1; one whose offset the host cannot address is error 63.
  off_t offset_of(int64_t record) const {
    if (record < 1 || record > std::numeric_limits<off_t>::max() / record_length_) {
      throw RaisedError(error_number::kBadRecordNumber,
                        name_ + ": bad record number " + std::to_string(record));
    }
    return static_cast<off_t>(record - 1) * record_length_;
  }

  std::string name_;
  FileDescriptor fd_;
  int record_length_;
};

class HostTextInputFile : public TextInputFile {
 public:
  HostTextInputFile(std::string_view dos_name, int fd) : name_(dos_name), fd_(fd) {}

  std::optional<std::string> read_line() override {
    if (at_end()) return std::nullopt;
    std::string line;
    while (!at_end()) {
      const char c = static_cast<char>(buffer_[next_++]);
      if (c == '\n') break;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  bool at_end() override {
    if (next_ < filled_) return false;
    if (eof_) return true;
    ssize_t got;
    do {
      got = ::read(fd_.get(), buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw RaisedError(error_number_of_errno(errno), name_ + ": " + std::strerror(errno));
    next_ = 0;
    filled_ = static_cast<size_t>(got);
    eof_ = got == 0;
    return eof_;
  }

 private:
  std::string name_;
  FileDescriptor fd_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
  size_t next_ = 0;
  size_t filled_ = 0;
  bool eof_ = false;
};

class HostTextOutputFile : public TextOutputFile {
 public:
  HostTextOutputFile(std::string_view dos_name, int fd) : name_(dos_name), fd_(fd) {}

  void write_line(std::string_view line) override {
    std::string bytes(line);
    bytes += "\r\n";
    write_all(name_, fd_.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset_);
    offset_ += static_cast<off_t>(bytes.size());
  }

 private:
  std::string name_;
  FileDescriptor fd_;
  off_t offset_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> FileSystem::open_records(std::string_view name, int record_length) {
  assert(record_length > 0);
  const std::filesystem::path path = drives_.resolve(name);
  return std::make_unique<HostRecordFile>(name, open_regular(name, path, O_RDWR | O_CREAT), record_length);
}

std::unique_ptr<TextInputFile> FileSystem::open_text_input(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  return std::make_unique<HostTextInputFile>(name, open_regular(name, path, O_RDONLY));
}

std::unique_ptr<TextOutputFile> FileSystem::open_text_output(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  return std::make_unique<HostTextOutputFile>(name, open_regular(name, path, O_WRONLY | O_CREAT | O_TRUNC));
}

void FileSystem::rename(std::string_view from, std::string_view to) {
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

void FileSystem::remove(std::string_view name) {
  const std::filesystem::path path = drives_.resolve(name);
  if (::unlink(path.c_str()) != 0) raise_at(name, path, errno);
}

int16_t error_number_of_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return error_number::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
      return error_number::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return error_number::kPermissionDenied;
    case EIO:
      return error_number::kDeviceIo;
    case ENOTDIR:
      return error_number::kPathNotFound;
    default:
      return error_number::kPathAccess;
  }
}

}  // namespace rd
