#pragma once

// Test support for the list files: a fresh host directory as drive C, and raw access to the bytes of
// the files the storage layer writes there.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/raised_error.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"

namespace rd {

/// A test whose drive C is a fresh temporary directory, with the host file system over it and raw access
/// to the bytes of the files written there.
class TempDriveTest : public ::testing::Test {
 protected:
  TempDriveTest() : drives_(dir_), fs_(drives_) {}

  std::filesystem::path host_path(const std::string& dos_name) const { return drives_.resolve(dos_name); }

  std::vector<uint8_t> file_bytes(const std::string& dos_name) const {
    return read_file_bytes(host_path(dos_name));
  }
  void set_file_bytes(const std::string& dos_name, const std::vector<uint8_t>& bytes) const {
    write_file_bytes(host_path(dos_name), bytes);
  }
  /// Overwrites bytes of an existing file at `offset` (from 0), leaving its size unless the bytes reach past
  /// it.
  void patch_file(const std::string& dos_name, size_t offset, const std::vector<uint8_t>& bytes) const {
    patch_file_bytes(host_path(dos_name), offset, bytes);
  }

  TemporaryDirectory temp_;
  const std::filesystem::path dir_ = temp_.path();
  DriveMap drives_;
  HostFileSystem fs_;
};

/// Expects `statement` to raise RaisedError with `expected_number`.
#define EXPECT_RAISES(statement, expected_number)                                          \
  do {                                                                                     \
    try {                                                                                  \
      statement;                                                                           \
      ADD_FAILURE() << #statement " raised nothing, expected error " << (expected_number); \
    } catch (const RaisedError& error) {                                                   \
      EXPECT_EQ(error.number(), (expected_number)) << error.what();                        \
    }                                                                                      \
  } while (0)

}  // namespace rd
