#include "storage/list_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "handover/list_limits.h"
#include "host/raised_error.h"
#include "index/index_file_format.h"
#include "storage/journal_room.h"
#include "storage/library_file.h"
#include "storage/list_change.h"
#include "storage/list_names.h"

namespace rd {

std::optional<DataHeader> create_list_files(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                                            const FileDefinition& definition, int reserved,
                                            std::span<const PlannedIndex> indexes,
                                            const std::function<void(int file_kind)>& before_file) {
  auto starting = [&](int kind) {
    if (before_file) before_file(kind);
  };
  // Whatever lies under the new name (a journal, files of a list cut short) goes first, so that nothing
  // of it is ever rolled over the new files or kept beside them.
  delete_list(fs, base);
  DataHeader header;
  const bool made = change_unless_disk_full(fs, base, [&] {
    starting(kJournalFileKind);
    // The list's journal is made first, at the room the list's largest change needs, so that every
    // change of the list fits on a disk that fills up later; it goes again with a creation cut short.
    std::vector<uint64_t> index_bytes;
    for (const PlannedIndex& index : indexes) {
      index_bytes.push_back(created_index_bytes(static_cast<uint64_t>(std::max(index.blocks, 0))));
    }
    fs.keep_journal(list_journal_name(base),
                    change_journal_bound(RecordLayout::of(definition).record_length, index_bytes));
    for (int j = 1; j <= static_cast<int>(indexes.size()); ++j) {
      starting(index_file_kind(j));
      int16_t status = 0;
      const int16_t key_length = static_cast<int16_t>(indexes[j - 1].key_length);
      const int16_t last_block = static_cast<int16_t>(indexes[j - 1].blocks - 1);
      keyed_access.CreateIndex(status, list_file_name(base, index_file_kind(j)), key_length, last_block);
      if (status != 0) throw RaisedError(status, "creating index " + std::to_string(j));
    }
    starting(kDataFileKind);
    header = CreateDataFile(fs, base, RecordLayout::of(definition), reserved);
    starting(kLibraryFileKind);
    create_library_file(fs, base, definition);
  });
  if (!made) return std::nullopt;
  return header;
}

bool rename_list(FileSystem& fs, std::string_view from, std::string_view to) {
  // The old list's journal names the old files: its change is undone before they move. One under the
  // new name belongs to no list and would otherwise be rolled over the moved files at their next open.
  settle_list_journal(fs, from);
  settle_list_journal(fs, to);
  for (int kind = 0; kind < kListFileCount; ++kind) {
    const std::string old_name = list_file_name(from, kind);
    const std::string new_name = list_file_name(to, kind);
    if (list_file_exists(fs, old_name) && list_file_exists(fs, new_name)) {
      throw RaisedError(error_number::kFileAlreadyExists, new_name);
    }
  }
  // The list's kept journal goes to the new name first, so that the rename writes its journal in the
  // room the list holds (a full disk has none for a new one). A failure puts it back.
  const std::string old_journal = list_journal_name(from);
  const std::string new_journal = list_journal_name(to);
  const bool journal_moved = fs.exists(old_journal);
  if (journal_moved) fs.rename(old_journal, new_journal);
  auto put_journal_back = [&] {
    try {
      if (journal_moved && fs.exists(new_journal) && !fs.exists(old_journal))
        fs.rename(new_journal, old_journal);
    } catch (const RaisedError&) {
      // Left under the new name: the old list makes its journal again at its next change.
    }
  };
  try {
    // One change under the new name's journal, the library file moved first: a death part way leaves a
    // library file under the new name, whose next open rolls the journal back and so moves every file
    // back to the old name.
    ListChange change(fs, to);
    try {
      for (int kind = 0; kind < kListFileCount; ++kind) {
        try {
          fs.rename(list_file_name(from, kind), list_file_name(to, kind));
        } catch (const RaisedError& error) {
          if (error.number() != error_number::kFileNotFound) throw;
        }
      }
      change.commit();
    } catch (const RaisedError& error) {
      // A full disk (no kept journal to write in) with every file back under its old name is told.
      if (!is_disk_full(error) || !change.abandon()) throw;
      put_journal_back();
      return false;
    }
  } catch (const RaisedError&) {
    put_journal_back();
    throw;
  }
  return true;
}

void delete_list(FileSystem& fs, std::string_view base) {
  // A change cut short is settled before the deletion's own journal takes the name's place.
  settle_list_journal(fs, base);
  // The library file first: from the first removal on, the list can no longer be selected.
  std::vector<std::string> names;
  std::string last_index;
  for (int kind = 0; kind < kListFileCount; ++kind) {
    names.push_back(list_file_name(base, kind));
    if (kind != kLibraryFileKind && kind != kDataFileKind && fs.exists(names.back()))
      last_index = names.back();
  }
  fs.remove_all_sparing(list_journal_name(base), names, last_index);
}

}  // namespace rd
