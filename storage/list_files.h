#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "host/file_system.h"
#include "index/keyed_access.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"

namespace rd {

/// The operations on a list as the set of its files (NAME.QSB, NAME.DAT, NAME.KY1 to NAME.KY3), which
/// Define File creates, renames and deletes together.

/// What create_list_files tells `before_file` before it makes the list's kept journal.
inline constexpr int kJournalFileKind = -1;

/// One index of a new list: its key length and the planned size of its file in 128-byte index blocks.
struct PlannedIndex {
  int key_length = 0;
  int blocks = 0;
};

/// Creates the files of the new list `base` ("NAME" or "D:NAME"): the index files of `indexes` (index 1
/// first) through the keyed-access module, the data file with room for `reserved` records, then the
/// library file holding `definition`. The library file comes last, so a list cut short by a failure
/// has none and cannot be selected. `before_file` is told the kind of each file (as list_file_name
/// numbers them, and kJournalFileKind for the journal) before it is written. The list's journal is made
/// first, at the room the list's largest change needs (change_journal_bound). A CreateIndex status other
/// than 0 is raised as that error number. Whatever lies under the name first (a journal, files of a list
/// cut short) is deleted as delete_list does, so no older file of the name stays beside the new list. The
/// whole creation is one change under the list's journal: a failure or a death part way leaves none of
/// the new files, at the latest once the next open or settle_list_journal rolls it back. Gives the header
/// of the new data file; none when the disk was full (is_disk_full, storage/list_change.h) and the
/// creation was undone, none of the new files there.
std::optional<DataHeader> create_list_files(FileSystem& fs, KeyedAccess& keyed_access, std::string_view base,
                                            const FileDefinition& definition, int reserved,
                                            std::span<const PlannedIndex> indexes,
                                            const std::function<void(int file_kind)>& before_file = {});

/// Gives each file of list `from` the name `to` with the same extension; a file that does not exist is
/// skipped. When a file of the new name stands where a file of the old one would go (a data file left
/// without its library file, say), error 58 is raised before anything is moved, so that a list is never
/// split over two names. The journal of either name is rolled back first (see settle_list_journal), so
/// no journal moves with the files. False when the disk was too full for the rename's journal (a list
/// without its kept journal) and every file is as it was; other failures raise.
bool rename_list(FileSystem& fs, std::string_view from, std::string_view to);

/// Deletes the files of list `base` as one change, all or nothing (FileSystem::remove_all): once the
/// first file is removed, the rest go too, if not here then at the next open of a file of the name or
/// the next settle_list_journal; a failure before that leaves the list whole. A change of the list cut
/// short is settled first. A file that does not exist is skipped. It needs no free byte: the journal is
/// written in the room of the list's kept journal, or, for a list without one on a disk too full for
/// it, in the room of the list's last index file, which a deletion cut short before its point of no
/// return then lacks (rdtool rebuild writes it anew from the records).
void delete_list(FileSystem& fs, std::string_view base);

}  // namespace rd
