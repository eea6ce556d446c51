#pragma once

// What the fuzz targets share: the check that stops a run when an invariant breaks, a reader that takes
// the fuzzer's bytes apart, and the list files kept in memory so that an input never touches the disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive_map.h"
#include "host/file_system.h"
#include "host/raised_error.h"

namespace rd::fuzz {

/// Stops the run (abort) with `what` when `holds` is false: the fuzzer takes that as a crash, shows where
/// and keeps the input; a replay test fails. Each check says in its own words what must hold.
void require(bool holds, std::string_view what);

/// Whether `error` carries one of `numbers`; stops the run otherwise, naming the error, so that a damaged
/// file that raises an unexpected number is reported like a broken invariant.
void require_error_in(const RaisedError& error, std::initializer_list<int16_t> numbers);

/// Takes the fuzzer's bytes from the front; past the end every byte reads as zero.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return next_ >= bytes_.size(); }
  size_t left() const { return empty() ? 0 : bytes_.size() - next_; }
  uint8_t byte();
  uint16_t u16();
  /// Up to `count` bytes (fewer where the input ends).
  std::vector<uint8_t> bytes(size_t count);
  /// Exactly `count` bytes, zero bytes where the input ends.
  std::vector<uint8_t> padded(size_t count);
  /// Everything not yet taken.
  std::vector<uint8_t> rest();

 private:
  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
};

/// A file system whose files are byte vectors in memory, on one drive C that is never on the disk. It
/// behaves as the host's does for what the list files use: opening a missing file to read or update is
/// error 53, a rename onto another file 58, and names go through the drive map.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  /// Puts `bytes` in as the file `name` (a DOS name), replacing any file of that name.
  void put(std::string_view name, std::span<const uint8_t> bytes);
  /// The bytes of `name`; none when there is no such file.
  std::optional<std::vector<uint8_t>> bytes_of(std::string_view name) const;

  const DriveMap& drives() const override { return drives_; }
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override;
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override;
  void rename(std::string_view from, std::string_view to) override;
  void remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  /// A memory file is told apart by where its bytes are kept.
  std::optional<FileIdentity> identity(std::string_view name) override;
  /// Memory files have no disk to put anything on.
  void flush_directory(std::string_view name) override { (void)name; }
  /// No other process shares memory files: every lock is granted.
  std::unique_ptr<FileLock> lock(std::string_view name) override;

 private:
  using Bytes = std::shared_ptr<std::vector<uint8_t>>;
  DriveMap drives_;
  std::map<std::filesystem::path, Bytes> files_;
};

}  // namespace rd::fuzz
