/*
 * Answers drive queries from 16-bit callers by looking up a drive's host directory in the drive
 * map and asking the host file system about it. The map is consulted and the directory tested anew
 * on every free space or readiness call, so nothing is cached between calls. Failures come back as
 * status codes in the reference arguments.
 */
#include "host/disk_services.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace rd {

namespace {

constexpr int16_t kCheckDriveFunction = 140;
constexpr int16_t kNoSuchDrive = 15;
constexpr uint64_t kLargest = std::numeric_limits<int16_t>::max();

// Follows symbolic links, so a link to a directory counts; any stat failure reads as not there.
bool directory_is_there(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

FreeSpaceUnits free_space_in_units(uint64_t block_size, uint64_t free_blocks) {
  uint64_t unit = block_size;
  uint64_t units = free_blocks;
  // For example, 65536 x 10 becomes 32768 x 20, then 16384 x 40. An odd unit cannot be halved
  // exactly, so it leaves the loop and is clamped below.
  while (unit > kLargest && unit % 2 == 0) {
    unit /= 2;
    units = units > kLargest ? units : units * 2;  // Past kLargest the count is clamped anyway.
  }
  return FreeSpaceUnits{.free_units = static_cast<int16_t>(std::min(units, kLargest)),
                        .unit_size = static_cast<int16_t>(std::min(unit, kLargest))};
}

void HostDiskServices::GetCurrentDrive(std::string& drive) {
  if (drive.empty()) drive.resize(1);
  drive[0] = DriveMap::kCurrentDrive;
}

void HostDiskServices::GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                                        const int16_t& drive_number) {
  if (drive_number < 0 || drive_number > 25) {
    status = kNoSuchDrive;
    return;
  }
  const std::optional<std::filesystem::path> directory =
      drives_.directory(static_cast<char>('A' + drive_number));
  struct statvfs host;
  // The directory test is needed because statvfs also succeeds on a plain file.
  if (!directory || !directory_is_there(*directory) || ::statvfs(directory->c_str(), &host) != 0) {
    status = kNoSuchDrive;
    return;
  }
  // POSIX counts f_bavail in f_frsize units, so f_bsize is only the fallback.
  const FreeSpaceUnits space =
      free_space_in_units(host.f_frsize != 0 ? host.f_frsize : host.f_bsize, host.f_bavail);
  if (space.unit_size == 0) {
    status = kNoSuchDrive;
    return;
  }
  free_units = space.free_units;
  unit_size = space.unit_size;
  status = 0;
}

void HostDiskServices::CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                                  int16_t& /*unused1*/, int16_t& /*unused2*/) {
  const bool is_letter = (drive_letter_code >= 'A' && drive_letter_code <= 'Z') ||
                         (drive_letter_code >= 'a' && drive_letter_code <= 'z');
  if (function != kCheckDriveFunction || !is_letter) {
    result = 255;
    return;
  }
  const std::optional<std::filesystem::path> directory =
      drives_.directory(static_cast<char>(drive_letter_code));
  // A missing directory also fails access(), so it must be ruled out before the write test.
  if (!directory) {
    result = 4;
  } else if (!directory_is_there(*directory)) {
    result = 1;
  } else if (::access(directory->c_str(), W_OK) != 0) {
    result = 2;
  } else {
    result = 0;
  }
}

}  // namespace rd
