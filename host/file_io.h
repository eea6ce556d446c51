#pragma once

// The read and write loops that every host file goes through, and the error numbers of host failures.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace rd {

/// One call of the host's write: the count of bytes it took (possibly fewer than asked, possibly none),
/// or -1 with errno set. `offset` is where the bytes go, for the calls that write at a position.
using HostWrite = std::function<ssize_t(const uint8_t* bytes, size_t size, uint64_t offset)>;
/// One call of the host's read: the count of bytes it gave (0 at the end of the file), or -1 with errno.
using HostRead = std::function<ssize_t(uint8_t* bytes, size_t size, uint64_t offset)>;

/// Hands all of `bytes` to `write`, from `offset` on, calling it again for the part it did not take. A
/// call interrupted by a signal (EINTR) is made again. A call that takes no byte at all ends the loop as
/// a full disk (ENOSPC): the host would take none the next time either, so calling again would never
/// end. Gives 0 when every byte was taken, else the errno of the failure.
int write_fully(const HostWrite& write, std::span<const uint8_t> bytes, uint64_t offset);

/// Reads into `out` from `offset` on until it is full or the file ends, EINTR being retried. Gives 0 with
/// `*done` the count read (less than out.size() only at the end of the file), else the errno of the
/// failure.
int read_fully(const HostRead& read, std::span<uint8_t> out, uint64_t offset, size_t* done);

/// The error number of a host errno value: 53 for ENOENT, 61 for ENOSPC/EDQUOT/EFBIG, 70 for
/// EACCES/EPERM/EROFS, 57 for EIO, 76 for ENOTDIR, 75 for the rest.
int16_t error_number_of_errno(int host_errno);

/// Raises the error number of `host_errno`, telling the file `name` and the host's words for it.
[[noreturn]] void raise_host_error(std::string_view name, int host_errno);

}  // namespace rd
