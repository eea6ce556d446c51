#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"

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

 private:
  FileSystem& files_;
  bool open_ = true;
};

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
