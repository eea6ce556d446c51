#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/raised_error.h"

namespace rd {

/// The journal of list `base` ("NAME" or "D:NAME"): "NAME.JNL".
std::string list_journal_name(std::string_view base);

/// One change of the files of list `base`, all or nothing under the list's journal (docs/JOURNAL.md):
/// begun when made, lasting once commit() returns, rolled back when left without it (a failure on its
/// way to the error trap). A file system without a journal writes in place.
class ListChange {
 public:
  ListChange(FileSystem& files, std::string_view base);
  ListChange(const ListChange&) = delete;
  ListChange& operator=(const ListChange&) = delete;
  ~ListChange();
  /// Raises when the change cannot be made lasting; it is then rolled back by the destructor.
  void commit();
  /// Rolls the change back now: gives whether every file is as it was before it (false when rolling
  /// back failed, its journal left for the next open, or when the file system keeps no journal).
  bool abandon();

 private:
  FileSystem& files_;
  bool open_ = true;
};

/// Whether `error` says the disk is full: the file system's 61, or 108 from the keyed-access module
/// for an index file that found no room to grow.
bool is_disk_full(const RaisedError& error);

/// Makes the writes of `write` one change of list `base` and commits it: true once it is made. False
/// when the disk was full (is_disk_full) and the change was undone completely, every file as before
/// it, so that it can be tried again once there is room. Every other failure is raised; so is a full
/// disk when the change could not be undone (its journal undoes it at the next open).
bool change_unless_disk_full(FileSystem& files, std::string_view base, const std::function<void()>& write);

/// Clears the journal of list `base` left by a change that never ended. It is rolled back when the list
/// is there (its library file), and also without it when rolling back only removes files its own change
/// made (a creation cut short: its data and index files go with it); a deletion's journal is rolled
/// forward, the rest of the list's files removed. Any other journal under a name with no list belongs
/// to none and is removed unrolled, so it is never rolled over files made under that name later; so is
/// every journal when the file system keeps none. A list's kept journal with no change open stays (an
/// undone change leaves it so too); under a name with no list it is removed. Afterwards the name has no
/// journal but the list's kept one.
void settle_list_journal(FileSystem& files, std::string_view base);

}  // namespace rd
