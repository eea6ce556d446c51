#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// Test support for reading and setting a host file's bytes directly, past the system's file layer, so
/// that a test sees exactly what was written and can lay out a damaged file on purpose.

/// The bytes of a host file; none when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);
/// The same bytes as a string, for files of text.
std::string read_file_text(const std::filesystem::path& path);
/// The bytes of a file of a list as a test compares them: none when it is not there, and none for the
/// list's kept journal with no change open in it, which holds nothing of the list.
std::optional<std::vector<uint8_t>> list_file_bytes(const std::filesystem::path& path);
/// Replaces a host file's contents (creating it) with `bytes`.
void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void write_file_text(const std::filesystem::path& path, std::string_view text);
/// Overwrites bytes of a file at `offset` (from 0), keeping its size unless the bytes reach past it.
void patch_file_bytes(const std::filesystem::path& path, size_t offset, std::span<const uint8_t> bytes);

}  // namespace rd
