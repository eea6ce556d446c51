#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string_view>

#include "host/file_system.h"

namespace rd {

/// The locks of the lists this process works on: two rdstart processes (two terminals, one directory)
/// must never have one list in use at once, or the additions of one overwrite those of the other. The
/// lock of a list is the file system's advisory lock of its name ("NAME" or "D:NAME", no extension),
/// which the host gives back when the process dies. A resident module, so that the lock of the current
/// list lasts across hand-overs as `current_file` does:
/// - Select File takes the lock of the list it is to make current and gives back the one before;
/// - Define File takes the lock of the name entered at "File:" (a new list is locked before its files
///   are made) and of a new name before a rename or a new list from a description, keeps the lock of
///   the list current when it started until it ends, and then keeps only the current list's;
/// - End and the error trap give back every lock.
/// A list whose lock another process holds is refused and nothing of it is read or changed.
class ListLocks {
 public:
  explicit ListLocks(FileSystem& files) : files_(files) {}
  ListLocks(const ListLocks&) = delete;
  ListLocks& operator=(const ListLocks&) = delete;
  ListLocks(ListLocks&&) = default;

  /// Takes the lock of the list `name` unless this process holds it already; false when another
  /// process holds it. Names that reach the same files ("MEMBERS", "C:MEMBERS") are one list.
  bool take(std::string_view name);
  /// Whether this process holds the lock of the list `name`.
  bool holds(std::string_view name) const;
  /// Gives back the locks of every list but those named (an empty name stands for no list).
  void keep_only(std::initializer_list<std::string_view> names);
  void release_all() { held_.clear(); }
  /// How many lists this process holds locks of.
  size_t count() const { return held_.size(); }

 private:
  std::filesystem::path key_of(std::string_view name) const { return files_.drives().resolve(name); }

  FileSystem& files_;
  std::map<std::filesystem::path, std::unique_ptr<FileLock>> held_;
};

}  // namespace rd
