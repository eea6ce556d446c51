#pragma once

#include <string>
#include <utility>

#include "host/drive_map.h"
#include "host/file_system.h"

namespace rd {

/// The file system over the host's: DOS names are host files through the drive map, in capitals as the
/// DOS file system kept them. Every read and write goes through the loops of host/file_io.h, so a host
/// call interrupted by a signal is made again and a write that takes no byte is a full disk (61).
///
/// The lock of a name is flock on a lock file beside it: the name's host file name between a point and
/// ".lock" (".LIST.lock" for LIST, ".QSSI.$$$.lock" for QSSI.$$$). The leading point and the small
/// letters keep it apart from every DOS name, so the file-exists test and the list operations never see
/// it. The holder deletes the lock file as it gives the lock back; one left by a killed process is taken
/// over by the next holder. On a read-only file system, where no lock file can be made and no file can
/// be changed either, the lock is granted without one.
class HostFileSystem : public FileSystem {
 public:
  /// Flushing is on unless the environment sets ROSTER_SYNC=off.
  explicit HostFileSystem(const DriveMap& drives);

  /// Whether ByteFile::flush puts the bytes on the disk (true) or does nothing, for bulk work and for
  /// measuring what flushing costs.
  bool flushing() const { return flushing_; }
  void set_flushing(bool on) { flushing_ = on; }
  /// The name this process gives itself in the lock files it holds (lock_holder). Unless it is set the
  /// lock files stay empty, as Roster Desk's own do: an empty file takes no unit of a full disk.
  void set_lock_holder(std::string holder) { holder_ = std::move(holder); }

  const DriveMap& drives() const override { return drives_; }
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override;
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override;
  void rename(std::string_view from, std::string_view to) override;
  void remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  std::optional<FileIdentity> identity(std::string_view name) override;
  void flush_directory(std::string_view name) override;
  std::unique_ptr<FileLock> lock(std::string_view name) override;
  std::string lock_holder(std::string_view name) override;

 private:
  std::filesystem::path lock_file_of(std::string_view name) const;

  const DriveMap& drives_;
  bool flushing_ = true;
  std::string holder_;
};

}  // namespace rd
