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
        number_(number),
        detail_(detail) {}
  int16_t number() const { return number_; }
  /// What failed where ("data header: high_record 9"), for the maintainer's line after a fatal error;
  /// empty when the raiser gave none.
  const std::string& detail() const { return detail_; }

 private:
  int16_t number_;
  std::string detail_;
};

/// Error numbers of the platform layer (file system, drive map), as listed in docs/ERRORS.md. The printer
/// raises none: a print job reports how it went (host/printer.h).
/// The programs' own numbers (131, 133, 150) and those of the list files (141 on) live with them;
/// keyed-access statuses are in index/keyed_access.h.
namespace error_number {
constexpr int16_t kFileNotFound = 53;       // no file of that name in its drive's directory
constexpr int16_t kDeviceIo = 57;           // the host reports an input/output error
constexpr int16_t kFileAlreadyExists = 58;  // rename: the new name is another file
constexpr int16_t kDiskFull = 61;           // no room left (or the user's quota is used up)
constexpr int16_t kInputPastEnd = 62;       // a text file ended where a line was needed
constexpr int16_t kBadRecordNumber = 63;    // a record number below 1, or beyond what the host addresses
constexpr int16_t kBadFileName = 64;        // empty, ".", "..", a path, or a control character
constexpr int16_t kDriveNotMapped = 68;     // the drive letter names no host directory
constexpr int16_t kPermissionDenied = 70;   // the host refuses access (read-only file or file system)
constexpr int16_t kPathAccess = 75;         // any other host failure; a name that is not a plain file
constexpr int16_t kPathNotFound = 76;       // the drive's directory (or a directory on the way) is missing
constexpr int16_t kForeignJournal = 156;    // a journal beside files it was not written for: not rolled back
constexpr int16_t kDamagedFile = 140;       // reserved for the list files: shorter than its layout or
                                            // contradicting itself
}  // namespace error_number

}  // namespace rd
