#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/drive_map.h"

namespace rd {

/// A random-access file of fixed-length records numbered from 1, as the DOS file system kept them.
/// Every write is in the file before the call returns (no buffering in the process), so a killed
/// process loses nothing that was written. Failures raise RaisedError with the file system's numbers.
/// A handle owns its open file and cannot be copied.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  virtual ~RecordFile() = default;
  virtual int record_length() const = 0;
  /// Number of whole records the file holds now.
  virtual int64_t record_count() const = 0;
  /// Reads record `record` (from 1) into `out` (record_length bytes). A record past the end of the file
  /// reads as zero bytes and gives false, so callers can tell a short file; a last record cut short
  /// reads its bytes followed by zero bytes, and also gives false. A record number below 1, or one whose
  /// place the host cannot address, raises 63.
  virtual bool read(int64_t record, std::span<uint8_t> out) = 0;
  /// Writes record `record` (record_length bytes); writing past the end extends the file, the gap
  /// reading as zero bytes.
  virtual void write(int64_t record, std::span<const uint8_t> bytes) = 0;
};

/// A sequential text file read line by line; lines end with CR LF (a lone LF is taken too), and a last
/// line without an ending is still a line. The bytes of a line are passed on as they are.
class TextInputFile {
 public:
  TextInputFile() = default;
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;
  virtual ~TextInputFile() = default;
  /// The next line without its ending; none at the end of the file.
  virtual std::optional<std::string> read_line() = 0;
  virtual bool at_end() = 0;
};

/// A sequential text file written line by line, each line ended by CR LF and in the file before
/// write_line returns.
class TextOutputFile {
 public:
  TextOutputFile() = default;
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;
  virtual ~TextOutputFile() = default;
  virtual void write_line(std::string_view line) = 0;
};

/// The DOS file system over the host's, through the drive map. Names are DOS names ("B:NAME.EXT"),
/// passed to the host in capitals; see DriveMap::resolve for which names are refused (64, 68). A name
/// in a directory that is not there (a mapped drive whose directory has gone) raises 76, not 53; a name
/// that is there but is not a plain file (a directory, a device) cannot be opened: 75.
class FileSystem {
 public:
  explicit FileSystem(const DriveMap& drives) : drives_(drives) {}

  /// Opens a record file, creating an empty one when it does not exist.
  std::unique_ptr<RecordFile> open_records(std::string_view name, int record_length);
  /// Opens an existing text file for reading: error 53 when it does not exist.
  std::unique_ptr<TextInputFile> open_text_input(std::string_view name);
  /// Creates (or empties) a text file for writing.
  std::unique_ptr<TextOutputFile> open_text_output(std::string_view name);

  /// Renames a file; error 53 when `from` does not exist, 58 when `to` exists and is another file.
  /// Renaming a file to its own name succeeds and changes nothing.
  void rename(std::string_view from, std::string_view to);
  /// Deletes a file; error 53 when it does not exist.
  void remove(std::string_view name);

  const DriveMap& drives() const { return drives_; }

 private:
  const DriveMap& drives_;
};

/// The error number of a host errno value: 53 for ENOENT, 61 for ENOSPC/EDQUOT, 70 for
/// EACCES/EPERM/EROFS, 57 for EIO, 76 for ENOTDIR, 75 for the rest.
int16_t error_number_of_errno(int host_errno);

}  // namespace rd
