#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "storage/file_definition.h"

namespace rd {

/// The library file of a list as read for a check or a rebuild, past the library file's own opening
/// (which refuses a file cut short): its bytes, at most the 32 records of 256 bytes it is made of.
struct LibraryImage {
  std::vector<uint8_t> bytes;
  /// The definition in record 1, when the file holds its mapped bytes and item 1 has a length (else the
  /// list has no items to read records by).
  std::optional<FileDefinition> definition;
  /// Whether the definition was there but gave no items.
  bool no_items = false;

  /// The directory, library record 2, when the file holds it.
  std::optional<std::span<const uint8_t>> directory() const;
};

/// Reads the library file `name`, which must exist. Failures of the host raise RaisedError.
LibraryImage read_library_image(FileSystem& fs, const std::string& name);

}  // namespace rd
