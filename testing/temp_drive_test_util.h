#pragma once

// Test support for the list files: a fresh host directory as drive C, and raw access to the bytes of
// the files the storage layer writes there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/raised_error.h"

namespace rd {

class TempDriveTest : public ::testing::Test {
 protected:
  TempDriveTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("rd_storage_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++))),
        drives_((std::filesystem::create_directories(dir_), dir_)),
        fs_(drives_) {}
  ~TempDriveTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path host_path(const std::string& dos_name) const { return drives_.resolve(dos_name); }

  std::vector<uint8_t> file_bytes(const std::string& dos_name) const {
    std::ifstream in(host_path(dos_name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  void set_file_bytes(const std::string& dos_name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(host_path(dos_name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  /// Overwrites bytes of an existing file at `offset` (from 0), leaving its size unless the bytes reach past
  /// it.
  void patch_file(const std::string& dos_name, size_t offset, const std::vector<uint8_t>& bytes) const {
    std::vector<uint8_t> all = file_bytes(dos_name);
    if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), all.begin() + offset);
    set_file_bytes(dos_name, all);
  }

  std::filesystem::path dir_;
  DriveMap drives_;
  HostFileSystem fs_;

 private:
  static inline int counter_ = 0;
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
