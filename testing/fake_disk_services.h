#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/disk_services.h"
#include "host/drive_map.h"

namespace rd {

/// Disk services whose answers a test sets. What is not set is asked of a HostDiskServices over the
/// drive map given, so by default the fake reports the test's own directories as they are.
class FakeDiskServices : public DiskServices {
 public:
  explicit FakeDiskServices(const DriveMap& drives) : host_(drives) {}

  /// GetDiskFreeSpace for drive `letter` (either case) answers these values with status 0.
  void set_free_space(char letter, int16_t free_units, int16_t unit_size);
  /// GetDiskFreeSpace for drive `letter` asks the host again.
  void forget_free_space(char letter);
  /// GetDiskFreeSpace answers this status for every drive (and leaves the counts untouched when it is
  /// not 0); forget_free_space_status() returns to the per-drive answers.
  void set_free_space_status(int16_t status);
  void forget_free_space_status();
  /// CheckDrive of drive `letter` (either case) answers `result`.
  void set_check_result(char letter, int16_t result);

  /// The letter codes CheckDrive was asked about, and the drive numbers GetDiskFreeSpace was asked
  /// about, in the order of the calls.
  const std::vector<int16_t>& checked_drives() const { return checked_drives_; }
  const std::vector<int16_t>& free_space_drives() const { return free_space_drives_; }
  /// The letter CheckDrive was last asked about, as given; a blank when it was never asked.
  char last_checked_drive() const {
    return checked_drives_.empty() ? ' ' : static_cast<char>(checked_drives_.back());
  }

  void GetCurrentDrive(std::string& drive) override;
  void GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                        const int16_t& drive_number) override;
  void CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                  int16_t& unused1, int16_t& unused2) override;

 private:
  struct FreeSpace {
    int16_t free_units;
    int16_t unit_size;
  };

  HostDiskServices host_;
  std::map<char, FreeSpace> free_space_;
  std::optional<int16_t> free_space_status_;
  std::map<char, int16_t> check_results_;
  std::vector<int16_t> checked_drives_;
  std::vector<int16_t> free_space_drives_;
};

}  // namespace rd
