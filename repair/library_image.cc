/*
 * Reads a library file in one read and keeps whatever a short one still holds: the definition
 * needs record 1's mapped bytes, the directory all of record 1 and its own.
 */
#include "repair/library_image.h"

#include "storage/library_file.h"

namespace rd {

std::optional<std::span<const uint8_t>> LibraryImage::directory() const {
  if (bytes.size() < static_cast<size_t>(kLibraryRecordLength + kMappedRecordBytes)) return std::nullopt;
  return std::span(bytes).subspan(kLibraryRecordLength, kMappedRecordBytes);
}

LibraryImage read_library_image(FileSystem& fs, const std::string& name) {
  LibraryImage image;
  image.bytes.resize(kLibraryFileBytes);
  // Trimmed to the bytes read, so the size tells how much the file held.
  image.bytes.resize(fs.open_bytes(name, OpenMode::kRead)->read_at(0, image.bytes));
  if (image.bytes.size() < static_cast<size_t>(kMappedRecordBytes)) return image;
  FileDefinition definition = decode_file_definition(
      std::span<const uint8_t, kMappedRecordBytes>(image.bytes.data(), kMappedRecordBytes));
  if (definition.item_count() == 0) {
    image.no_items = true;
  } else {
    image.definition = std::move(definition);
  }
  return image;
}

}  // namespace rd
