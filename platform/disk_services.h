#pragma once

#include <cstdint>
#include <string>

#include "platform/drive_map.h"

namespace rd {

/// The resident disk service module: the current drive, free space and drive readiness. Abstract so
/// that tests can set what it reports; the real implementation is HostDiskServices.
class DiskServices {
 public:
  virtual ~DiskServices() = default;

  /// Writes the letter of the current drive into character 1 of `drive`.
  virtual void GetCurrentDrive(std::string& drive) = 0;
  /// Free allocation units and bytes per unit of drive `drive_number` (0 = A), both clamped to what a
  /// 16-bit signed integer holds; status 0 on success, 15 for a drive that is not mapped or not there.
  virtual void GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                                const int16_t& drive_number) = 0;
  /// Function 140: `result` 0 ready, 1 not ready (directory missing), 2 write protected (cannot be
  /// written), 4 not in system (letter not mapped), 255 not a letter.
  virtual void CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                          int16_t& unused1, int16_t& unused2) = 0;
};

/// Disk services over the host file system, through the drive map.
class HostDiskServices : public DiskServices {
 public:
  explicit HostDiskServices(const DriveMap& drives) : drives_(drives) {}
  void GetCurrentDrive(std::string& drive) override;
  void GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                        const int16_t& drive_number) override;
  void CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                  int16_t& unused1, int16_t& unused2) override;

 private:
  const DriveMap& drives_;
};

}  // namespace rd
