#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/data_file.h"

namespace rd {

/// The most room on the disk the journal of a Combine Files takes (storage/journal_room.h): the copy is
/// one change of the To File `to` ("NAME" or "D:NAME"), whose data records are `record_length` bytes
/// long and whose header is `header`, that fills `records` of them, and whose index files are
/// `index_sizes` bytes long. The copy overwrites the header, the records it fills (its freed records
/// first, wherever they lie, then those above its highest record) and, at most, every page of every
/// index; pages an index grows by are past its old length and need no room in the journal.
uint64_t copy_journal_room(std::string_view to, int record_length, const DataHeader& header, int records,
                           std::span<const uint64_t> index_sizes);

}  // namespace rd
