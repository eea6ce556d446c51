#include "storage/list_change.h"

#include "host/change_journal.h"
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

void settle_list_journal(FileSystem& files, std::string_view base) {
  const std::string journal = list_journal_name(base);
  const JournalEffect effect = journal_effect(files, journal);
  if (effect == JournalEffect::kNone) return;
  // Without a library file there is no list whose change could be undone, and old bytes would only put
  // back files of a list that is gone. A creation's journal can only take away what the creation made,
  // and a deletion's only finishes the deletion: both are safe with no list there.
  if (effect != JournalEffect::kUndo || files.exists(list_file_name(base, kLibraryFileKind))) {
    if (files.roll_back(journal)) return;
  }
  if (files.exists(journal)) files.remove(journal);
}

}  // namespace rd
