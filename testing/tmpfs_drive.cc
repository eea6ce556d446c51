/*
 * Mounts a size-limited tmpfs through Linux system calls, keeping the outcome in mounted_ so that
 * the destructor detaches only what was mounted here.
 */
#include "testing/tmpfs_drive.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace rd {

TmpfsDrive::TmpfsDrive(std::filesystem::path where, uint64_t bytes) : where_(std::move(where)) {
  // The kernel rounds the size up to whole pages: 5000 gives 8192 with 4096-byte pages.
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    refusal_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
  }
}

TmpfsDrive::~TmpfsDrive() {
  // Detached at once even while a file there is still open; it goes once the last one is closed.
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

uint64_t TmpfsDrive::free_bytes() const {
  struct statvfs stats {};
  if (::statvfs(where_.c_str(), &stats) != 0) return 0;
  // f_bavail counts units of f_frsize bytes; the cast comes first so that the product is 64-bit.
  return static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize;
}

void TmpfsDrive::fill_up(const std::string& name) const {
  const int fd = ::open((where_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::vector<char> bytes(4096, 'F');
  // A refused or partial write halves the chunk, from 4096 down to 1, so the last bytes are taken
  // too; 0 ends it.
  for (size_t chunk = bytes.size(); chunk > 0; chunk /= 2) {
    while (::write(fd, bytes.data(), chunk) == static_cast<ssize_t>(chunk)) {
    }
  }
  ::close(fd);
}

}  // namespace rd
