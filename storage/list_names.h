#pragma once

#include <string>
#include <string_view>

#include "handover/list_limits.h"
#include "host/file_system.h"

namespace rd {

/// The extensions of a list's files, three characters each, in the order every program takes them:
/// file 0 the library file, 1 the data file, 2 to 4 the index files of index numbers 1 to 3.
inline constexpr std::string_view kListExtensions = "QSBDATKY1KY2KY3";
static_assert(kListExtensions.size() == 3 * kListFileCount);

inline constexpr int kLibraryFileKind = 0;
inline constexpr int kDataFileKind = 1;
/// File kind of index file `index_number` (1 to 3).
constexpr int index_file_kind(int index_number) { return 1 + index_number; }
/// Index number (1 to 3) of the index file of kind `kind` (2 to 4).
constexpr int index_number_of_file(int kind) { return kind - 1; }

/// The DOS name of file `kind` of the list `base` ("NAME" or "D:NAME"): "NAME.QSB" and so on.
std::string list_file_name(std::string_view base, int kind);

/// Whether the list file `name` (a DOS name) exists. Opening a record file creates it, so the storage
/// layer asks first wherever a missing file must stay missing. A name that cannot be a file of its drive
/// raises the drive map's error.
bool list_file_exists(FileSystem& fs, std::string_view name);

/// The text up to the first place where a run of `run` blanks begins, looking at the text with `run`
/// blanks appended: trailing blanks go, and an inner run of `run` or more blanks ends the text. Names and
/// titles are trimmed with runs of 18; the report programs use runs of 12.
std::string trim(std::string_view text, int run = 18);

}  // namespace rd
