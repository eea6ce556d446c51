/*
 * Answers disk queries from values a test has set and hands the rest to the host's services.
 * Letters are folded to upper case both when set and when looked up, so either case reaches the
 * same entry. Free-space and drive-check queries are noted before they are answered, whichever
 * source the answer comes from.
 */
#include "testing/fake_disk_services.h"

namespace rd {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void FakeDiskServices::set_free_space(char letter, int16_t free_units, int16_t unit_size) {
  free_space_[upper(letter)] = FreeSpace{free_units, unit_size};
}

void FakeDiskServices::forget_free_space(char letter) { free_space_.erase(upper(letter)); }

void FakeDiskServices::set_free_space_status(int16_t status) { free_space_status_ = status; }

void FakeDiskServices::forget_free_space_status() { free_space_status_.reset(); }

void FakeDiskServices::set_check_result(char letter, int16_t result) {
  check_results_[upper(letter)] = result;
}

void FakeDiskServices::GetCurrentDrive(std::string& drive) { host_.GetCurrentDrive(drive); }

void FakeDiskServices::GetDiskFreeSpace(int16_t& status, int16_t& free_units, int16_t& unit_size,
                                        const int16_t& drive_number) {
  free_space_drives_.push_back(drive_number);
  // A status other than 0 ends the call with the counts untouched. A set status of 0 goes on,
  // since the counts must still come from the drive's entry or the host.
  if (free_space_status_) {
    status = *free_space_status_;
    if (status != 0) return;
  }
  // Drive 0 is A and 25 is Z, so 2 looks up 'C'. Other numbers have no letter and go to the host.
  if (drive_number >= 0 && drive_number <= 25) {
    auto set = free_space_.find(static_cast<char>('A' + drive_number));
    if (set != free_space_.end()) {
      free_units = set->second.free_units;
      unit_size = set->second.unit_size;
      status = 0;
      return;
    }
  }
  host_.GetDiskFreeSpace(status, free_units, unit_size, drive_number);
}

void FakeDiskServices::CheckDrive(const int16_t& function, const int16_t& drive_letter_code, int16_t& result,
                                  int16_t& unused1, int16_t& unused2) {
  checked_drives_.push_back(drive_letter_code);
  // Checked before narrowing to char: a code of 355 could otherwise shrink to 99 and find the
  // entry of drive C.
  if (drive_letter_code >= 0 && drive_letter_code <= 127) {
    auto set = check_results_.find(upper(static_cast<char>(drive_letter_code)));
    if (set != check_results_.end()) {
      result = set->second;
      return;
    }
  }
  host_.CheckDrive(function, drive_letter_code, result, unused1, unused2);
}

}  // namespace rd
