#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace rd {

/// A real small drive: a tmpfs of `bytes` mounted on the directory `where` for as long as this lives,
/// unmounted again however the test ends. Mounting needs root; when it is refused, mounted() is false
/// and refusal() says why, for the test to skip with.
class TmpfsDrive {
 public:
  TmpfsDrive(std::filesystem::path where, uint64_t bytes);
  ~TmpfsDrive();
  TmpfsDrive(const TmpfsDrive&) = delete;
  TmpfsDrive& operator=(const TmpfsDrive&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  /// The bytes an ordinary user may still write there.
  uint64_t free_bytes() const;
  /// Fills what is free with the file `name` there, to the last byte the drive takes.
  void fill_up(const std::string& name) const;

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace rd
