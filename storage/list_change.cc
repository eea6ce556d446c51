#include "storage/list_change.h"

#include "host/change_journal.h"
#include "index/keyed_access.h"
#include "storage/list_names.h"

namespace rd {

std::string list_journal_name(std::string_view base) {
  return journal_name_of(list_file_name(base, kDataFileKind));
}

ListChange::ListChange(FileSystem& files, std::string_view base) : files_(files) {
  files_.begin_change(list_journal_name(base));
}

ListChange::~ListChange() {
  if (open_) files_.abandon_change();
}

void ListChange::commit() {
  files_.commit_change();
  open_ = false;
}

bool ListChange::abandon() {
  if (!open_) return false;
  open_ = false;
  return files_.abandon_change();
}

bool is_disk_full(const RaisedError& error) {
  return error.number() == error_number::kDiskFull || error.number() == keyed_status::kDiskFull;
}

bool change_unless_disk_full(FileSystem& files, std::string_view base, const std::function<void()>& write) {
  ListChange change(files, base);
  try {
    write();
    change.commit();
  } catch (const RaisedError& error) {
    if (!is_disk_full(error) || !change.abandon()) throw;
    return false;
  }
  return true;
}

void settle_list_journal(FileSystem& files, std::string_view base) {
  const std::string journal = list_journal_name(base);
  const JournalEffect effect = journal_effect(files, journal);
  if (effect == JournalEffect::kNone) return;
  const bool list_there = files.exists(list_file_name(base, kLibraryFileKind));
  // A kept journal with no change open is the list's room for its changes; under a name with no list
  // it belongs to none.
  if (effect == JournalEffect::kIdle) {
    if (!list_there) files.remove(journal);
    return;
  }
  // Without a library file there is no list whose change could be undone, and old bytes would only put
  // back files of a list that is gone. A creation's journal can only take away what the creation made,
  // and a deletion's only finishes the deletion: both are safe with no list there.
  if (effect != JournalEffect::kUndo || list_there) {
    // A rename rolled back leaves no list under this name: its kept journal then belongs to none.
    if (files.roll_back(journal) && files.exists(list_file_name(base, kLibraryFileKind))) return;
  }
  if (files.exists(journal)) files.remove(journal);
}

}  // namespace rd
