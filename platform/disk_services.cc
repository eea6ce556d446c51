#include "platform/disk_services.h"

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

bool directory_is_there(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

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
  if (!directory || !directory_is_there(*directory) || ::statvfs(directory->c_str(), &host) != 0) {
    status = kNoSuchDrive;
    return;
  }
  uint64_t unit = host.f_frsize != 0 ? host.f_frsize : host.f_bsize;
  uint64_t units = host.f_bavail;  // what an ordinary user may still fill, not the blocks kept for root
  // A block larger than a 16-bit count is told as several smaller units, so the bytes stay the same.
  while (unit > kLargest && unit % 2 == 0) {
    unit /= 2;
    units =
        units > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max() : units * 2;
  }
  // Past what 16-bit callers hold, the free space is told short rather than wrapped round.
  unit_size = static_cast<int16_t>(std::min(unit, kLargest));
  free_units = static_cast<int16_t>(std::min(units, kLargest));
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
