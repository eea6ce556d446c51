/*
 * Backs the fuzz targets with a check that aborts the run, a cursor over the input bytes and a
 * file system held in a map. Names are resolved through the drive map to a path, and that path is
 * the key to a shared byte vector. Opening a file hands out a handle holding the same vector, so
 * handles and the map see each other's writes at once. Failures that a caller may handle are
 * raised as RaisedError, while a broken invariant ends the process.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rd::fuzz {
namespace {

// No file grows past this: a write beyond it is a full disk, so that a damaged count cannot make an
// input take all the memory there is.
constexpr uint64_t kLargestFile = uint64_t{64} << 20;

[[noreturn]] void stop(std::string_view what) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Shares ownership of the bytes, so an open handle keeps working after its file is renamed or
// removed.
class MemoryByteFile : public ByteFile {
 public:
  MemoryByteFile(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
      : bytes_(std::move(bytes)), writable_(writable) {}

  uint64_t size() override { return bytes_->size(); }

  size_t read_at(uint64_t offset, std::span<uint8_t> out) override {
    // Also keeps the subtraction below from wrapping. With 10 bytes, a read of 4 at offset 8 gives
    // 2.
    if (offset >= bytes_->size()) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), bytes_->size() - offset));
    std::memcpy(out.data(), bytes_->data() + offset, count);
    return count;
  }

  void write_at(uint64_t offset, std::span<const uint8_t> bytes) override {
    if (!writable_) throw RaisedError(error_number::kPermissionDenied, "opened for reading");
    // Compared in two steps because offset + size could wrap: an offset of 2^64-1 plus 2 bytes
    // would come to 1 and pass.
    if (offset > kLargestFile || bytes.size() > kLargestFile - offset) {
      throw RaisedError(error_number::kDiskFull, "memory file past its limit");
    }
    // A gap before the offset is filled with zeros: 2 bytes written at 10 into a 4-byte file make
    // it 12 long, with bytes 4 to 9 zero.
    if (offset + bytes.size() > bytes_->size()) bytes_->resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // Grows the file itself with zero bytes, so size() reports the new length; a smaller size
  // changes nothing.
  void reserve(uint64_t size) override {
    if (!writable_) throw RaisedError(error_number::kPermissionDenied, "opened for reading");
    if (size > kLargestFile) throw RaisedError(error_number::kDiskFull, "memory file past its limit");
    if (size > bytes_->size()) bytes_->resize(size);
  }

  void truncate(uint64_t size) override {
    if (!writable_) throw RaisedError(error_number::kPermissionDenied, "opened for reading");
    // Only ever shortens; a larger size leaves the file as it is.
    if (size < bytes_->size()) bytes_->resize(size);
  }

  void flush() override {}  // memory has nothing to flush

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  bool writable_;
};

}  // namespace

void require(bool holds, std::string_view what) {
  if (!holds) stop(what);
}

void require_error_in(const RaisedError& error, std::initializer_list<int16_t> numbers) {
  if (std::find(numbers.begin(), numbers.end(), error.number()) == numbers.end()) {
    stop(std::string("unexpected ") + error.what());
  }
}

uint8_t ByteReader::byte() { return empty() ? 0 : bytes_[next_++]; }

uint16_t ByteReader::u16() {
  // Read in its own statement because the operands of | have no fixed order. Bytes 34 12 (hex)
  // give 0x1234; a lone 34 gives 0x0034.
  const uint8_t low = byte();
  return static_cast<uint16_t>(low | (byte() << 8));
}

std::vector<uint8_t> ByteReader::bytes(size_t count) {
  const size_t taken = std::min(count, left());
  std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(next_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(next_ + taken));
  next_ += taken;
  return out;
}

std::vector<uint8_t> ByteReader::padded(size_t count) {
  std::vector<uint8_t> out = bytes(count);
  out.resize(count, 0);
  return out;
}

std::vector<uint8_t> ByteReader::rest() { return bytes(left()); }

MemoryFileSystem::MemoryFileSystem() : drives_("/roster-fuzz/C") {}

void MemoryFileSystem::put(std::string_view name, std::span<const uint8_t> bytes) {
  // Installs a new vector, so handles opened earlier keep the old bytes.
  files_[drives_.resolve(name)] = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

std::optional<std::vector<uint8_t>> MemoryFileSystem::bytes_of(std::string_view name) const {
  const auto it = files_.find(drives_.resolve(name));
  if (it == files_.end()) return std::nullopt;
  return *it->second;
}

std::unique_ptr<ByteFile> MemoryFileSystem::open_bytes(std::string_view name, OpenMode mode) {
  const std::filesystem::path path = drives_.resolve(name);
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode == OpenMode::kRead || mode == OpenMode::kUpdate) {
      throw RaisedError(error_number::kFileNotFound, std::string(name));
    }
    it = files_.emplace(path, std::make_shared<std::vector<uint8_t>>()).first;
  } else if (mode == OpenMode::kReplace) {
    // Empties the shared vector in place, so handles already open see the file become empty and
    // its identity stays the same.
    it->second->clear();
  }
  return std::make_unique<MemoryByteFile>(it->second, mode != OpenMode::kRead);
}

// Takes a path that is already resolved and reports a missing file as null instead of raising.
std::unique_ptr<ByteFile> MemoryFileSystem::open_host_file(const std::filesystem::path& path) {
  const auto it = files_.find(path);
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryByteFile>(it->second, false);
}

void MemoryFileSystem::rename(std::string_view from, std::string_view to) {
  const std::filesystem::path source = drives_.resolve(from);
  const std::filesystem::path target = drives_.resolve(to);
  const auto it = files_.find(source);
  if (it == files_.end()) throw RaisedError(error_number::kFileNotFound, std::string(from));
  // Must come before the check below, which would find the file itself and raise an error.
  if (source == target) return;
  if (files_.count(target)) throw RaisedError(error_number::kFileAlreadyExists, std::string(to));
  // Moves the same vector to the new name, so open handles and the file's identity survive the
  // rename.
  files_[target] = it->second;
  files_.erase(source);
}

void MemoryFileSystem::remove(std::string_view name) {
  if (files_.erase(drives_.resolve(name)) == 0)
    throw RaisedError(error_number::kFileNotFound, std::string(name));
}

bool MemoryFileSystem::exists(std::string_view name) { return files_.count(drives_.resolve(name)) != 0; }

std::optional<FileIdentity> MemoryFileSystem::identity(std::string_view name) {
  const auto it = files_.find(drives_.resolve(name));
  if (it == files_.end()) return std::nullopt;
  // The address of the vector object, not of its data, which a resize may move.
  return FileIdentity{0, reinterpret_cast<uintptr_t>(it->second.get())};
}

namespace {
class GrantedLock : public FileLock {};
}  // namespace

std::unique_ptr<FileLock> MemoryFileSystem::lock(std::string_view) { return std::make_unique<GrantedLock>(); }

}  // namespace rd::fuzz
