/*
 * Reads and writes whole host files through binary streams, so that no byte is translated on the
 * way; the patch and the list reading are built on the plain read and write.
 */
#include "testing/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/change_journal.h"

namespace rd {

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, not an exception.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void patch_file_bytes(const std::filesystem::path& path, size_t offset, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> all = read_file_bytes(path);
  // Writing past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file make it 8
  // bytes, with bytes 4 and 5 zero.
  if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(offset));
  write_file_bytes(path, all);
}

std::optional<std::vector<uint8_t>> list_file_bytes(const std::filesystem::path& path) {
  // Checked before reading, since a missing file would otherwise look the same as an empty one.
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::vector<uint8_t> bytes = read_file_bytes(path);
  if (path.extension() == ".JNL" && journal_is_idle(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace rd
