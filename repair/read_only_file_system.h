#pragma once

#include <memory>
#include <string_view>

#include "host/file_system.h"

namespace rd {

/// The files of a list as `rdtool check` reaches them: every existing file is opened for reading only,
/// whatever mode the caller asks for (an index tree opens its file for update, a record file in create
/// mode), and nothing can be written, created, renamed or deleted. A write raises 70 (permission
/// denied), so a check can never change the list it looks at, and a list on a read-only disk can be
/// checked.
class ReadOnlyFileSystem : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& real) : real_(real) {}

  const DriveMap& drives() const override { return real_.drives(); }
  /// Opens an existing file for reading. A file that is not there is not created: 53 for kRead and
  /// kUpdate as the real file system gives it, 70 for kCreate and kReplace (which would make one).
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override;
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override;
  /// Refused: 70.
  void rename(std::string_view from, std::string_view to) override;
  /// Refused: 70.
  void remove(std::string_view name) override;
  bool exists(std::string_view name) override { return real_.exists(name); }
  std::optional<FileIdentity> identity(std::string_view name) override { return real_.identity(name); }
  /// Nothing was changed here, so nothing is flushed.
  void flush_directory(std::string_view name) override { (void)name; }
  /// Locks as the real file system does: a check takes the list's lock like any other user of it.
  std::unique_ptr<FileLock> lock(std::string_view name) override { return real_.lock(name); }
  std::string lock_holder(std::string_view name) override { return real_.lock_holder(name); }

 private:
  FileSystem& real_;
};

}  // namespace rd
