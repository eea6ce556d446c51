/*
 * Wraps another file system so that reading passes through while changes to files end in one
 * exception, thrown by refuse(). Opening hands out a wrapper that owns the real file; its write,
 * reserve and truncate calls throw before that file is reached.
 */
#include "repair/read_only_file_system.h"

#include <string>

#include "host/raised_error.h"

namespace rd {
namespace {

[[noreturn]] void refuse(std::string_view what, std::string_view name) {
  throw RaisedError(error_number::kPermissionDenied,
                    std::string(name) + ": " + std::string(what) + " refused: the list is only read");
}

class ReadOnlyByteFile : public ByteFile {
 public:
  ReadOnlyByteFile(std::string_view name, std::unique_ptr<ByteFile> file)
      : name_(name), file_(std::move(file)) {}

  uint64_t size() override { return file_->size(); }
  size_t read_at(uint64_t offset, std::span<uint8_t> out) override { return file_->read_at(offset, out); }
  void write_at(uint64_t, std::span<const uint8_t>) override { refuse("writing", name_); }
  void reserve(uint64_t) override { refuse("taking room", name_); }
  void truncate(uint64_t) override { refuse("cutting short", name_); }
  void flush() override {}  // nothing was written

 private:
  std::string name_;
  std::unique_ptr<ByteFile> file_;
};

}  // namespace

std::unique_ptr<ByteFile> ReadOnlyFileSystem::open_bytes(std::string_view name, OpenMode mode) {
  // kReplace is refused even when the name exists, since it would empty the file; kCreate is
  // refused only for a missing name. kUpdate passes both tests, so a missing name fails in the
  // real open.
  if (mode == OpenMode::kReplace) refuse("emptying", name);
  if (mode == OpenMode::kCreate && !real_.exists(name)) refuse("creating", name);
  return std::make_unique<ReadOnlyByteFile>(name, real_.open_bytes(name, OpenMode::kRead));
}

std::unique_ptr<ByteFile> ReadOnlyFileSystem::open_host_file(const std::filesystem::path& path) {
  std::unique_ptr<ByteFile> file = real_.open_host_file(path);
  // Null is passed on unwrapped, because size() and read_at() use file_ without checking it.
  if (!file) return nullptr;
  return std::make_unique<ReadOnlyByteFile>(path.string(), std::move(file));
}

void ReadOnlyFileSystem::rename(std::string_view from, std::string_view) { refuse("renaming", from); }

void ReadOnlyFileSystem::remove(std::string_view name) { refuse("deleting", name); }

}  // namespace rd
