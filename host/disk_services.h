#pragma once

#include <cstdint>
#include <string>

#include "host/drive_map.h"

namespace rd {

namespace error_number {
constexpr int16_t kFreeSpaceQueryFailed = 150;  // GetDiskFreeSpace gave a status other than 0
}  // namespace error_number

/// The resident disk service module: the current drive, free space and drive readiness. Abstract so
/// that tests can set what it reports; the real implementation is HostDiskServices.
class DiskServices {
 public:
  virtual ~DiskServices() = default;

  /// Writes the letter of the current drive (always C) into character 1 of `drive`; the rest of a longer
  /// text is kept, an empty one becomes one character long.
  virtual void GetCurrentDrive(std::string& drive) = 0;
  /// Free allocation units and bytes per unit of drive `drive_number` (0 = A), both within what a
  /// 16-bit signed integer holds (see free_space_in_units); status 0 on success, 15 for a drive that
  /// is not mapped or whose directory is not there (the counts are then left as they were).
  virtual void GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                                const int16_t& drive_number) = 0;
  /// Function 140: `result` 0 ready, 1 not ready (directory missing), 2 write protected (cannot be
  /// written), 4 not in system (letter not mapped), 255 not a letter (A to Z, either case). Any other
  /// function gives 255. The two unused arguments are left as they are.
  virtual void CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                          int16_t& unused1, int16_t& unused2) = 0;
};

/// Free space as 16-bit callers receive it.
struct FreeSpaceUnits {
  int16_t free_units;
  int16_t unit_size;
};

/// The host's free blocks as allocation units: the unit is the block, halved (and the count doubled)
/// while it is larger than 32767 bytes; a count past 32767 is told as 32767, so the space is told short
/// rather than wrapped round. A block size of 0 gives a unit size of 0.
FreeSpaceUnits free_space_in_units(uint64_t block_size, uint64_t free_blocks);

/// Disk services over the host file system, through the drive map. Free space is the space that an
/// ordinary user may still fill (the blocks kept for the superuser are not counted).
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
