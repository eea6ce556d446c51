#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rd {

/// An error raised with a number, to be caught by the running program's error trap (or by a routine
/// that handles that number itself). The numbers are listed in docs/ERRORS.md.
class RaisedError : public std::runtime_error {
 public:
  explicit RaisedError(int16_t number, const std::string& detail = "")
      : std::runtime_error("error " + std::to_string(number) + (detail.empty() ? "" : ": " + detail)),
        number_(number) {}
  int16_t number() const { return number_; }

 private:
  int16_t number_;
};

/// Error numbers of our own platform layer. The programs' own numbers (131, 133, 150) live with them.
namespace error_number {
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kBadRecordNumber = 63;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kDriveNotMapped = 68;
constexpr int16_t kDeviceIo = 57;
constexpr int16_t kFileAlreadyExists = 58;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kPathAccess = 75;
constexpr int16_t kPathNotFound = 76;
constexpr int16_t kDamagedFile = 140;   // a list file shorter than its layout or contradicting itself
constexpr int16_t kPrinterUnavailable = 25;
}  // namespace error_number

}  // namespace rd
