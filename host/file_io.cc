/*
 * Repeats partial host reads and writes until the whole span is handled, and turns host errno
 * values into the file system's error numbers. The loops return an errno rather than throw;
 * raise_host_error makes the exception.
 */
#include "host/file_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "host/raised_error.h"

namespace rd {

int write_fully(const HostWrite& write, std::span<const uint8_t> bytes, uint64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Pointer, size and offset all move by done, so a retry after EINTR repeats exactly the same
    // request.
    const ssize_t written = write(bytes.data() + done, bytes.size() - done, offset + done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

// After a failure *done still holds the count read before it.
int read_fully(const HostRead& read, std::span<uint8_t> out, uint64_t offset, size_t* done) {
  *done = 0;
  while (*done < out.size()) {
    const ssize_t got = read(out.data() + *done, out.size() - *done, offset + *done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The end of the file is no failure: the caller sees it as *done below out.size().
    if (got == 0) break;
    *done += static_cast<size_t>(got);
  }
  return 0;
}

int16_t error_number_of_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return error_number::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file may grow no further: for the list it is as full as its disk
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

void raise_host_error(std::string_view name, int host_errno) {
  throw RaisedError(error_number_of_errno(host_errno), std::string(name) + ": " + std::strerror(host_errno));
}

}  // namespace rd
