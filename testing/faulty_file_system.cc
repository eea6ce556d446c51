/*
 * Passes file calls to a real file system while counting them, failing the armed ones and
 * journalling the bytes that changes leave. A call that can be failed asks count() first; a fault
 * due there stops it before the real call, except in write_at, which acts the fault out inside the
 * write loop. Changes stand between before_change and after_change, which record the bytes a file
 * began with and those after each change. files_after replays these records to work out what a
 * killed process or a power cut leaves, and put_back writes that to the disk.
 */
#include "testing/faulty_file_system.h"

#include <cassert>
#include <cerrno>
#include <fstream>

#include "host/file_io.h"

namespace rd {

namespace {

// How often a write that takes nothing is asked again before the fake gives up on the loop.
constexpr int kPatience = 100;

// Every fault but a device error reads as a full disk here; write_at picks EIO itself for a write
// that takes nothing.
int errno_of(FaultyFileSystem::Fault fault) {
  return fault == FaultyFileSystem::Fault::kDeviceError ? EIO : ENOSPC;
}

}  // namespace

// A file of the real file system whose calls are counted, failed when a failure is armed for them, and
// written down in the journal.
class FaultyByteFile : public ByteFile {
 public:
  using Fault = FaultyFileSystem::Fault;
  using Call = FaultyFileSystem::Call;

  FaultyByteFile(FaultyFileSystem& owner, std::string_view name, std::filesystem::path file,
                 std::unique_ptr<ByteFile> real)
      : owner_(owner), name_(name), file_(std::move(file)), real_(std::move(real)) {}

  uint64_t size() override { return real_->size(); }

  size_t read_at(uint64_t offset, std::span<uint8_t> out) override {
    if (const auto fault = owner_.count(Call::kRead, file_)) raise_host_error(name_, errno_of(*fault));
    return real_->read_at(offset, out);
  }

  // The bytes go through the loop the host files use, each host call answered as the fault says.
  void write_at(uint64_t offset, std::span<const uint8_t> bytes) override {
    // One write_at counts as one call, however many host calls the loop makes. It is counted
    // before the room check, so a write refused for lack of room has its place in the count but is
    // not among failures().
    const std::optional<Fault> fault = owner_.count(Call::kWrite, file_);
    if (!owner_.fits(file_, offset + bytes.size())) raise_host_error(name_, ENOSPC);
    owner_.before_change(file_);
    int host_calls = 0;
    // Answers as a host write does: the number of bytes taken, or -1 with errno set.
    const HostWrite host_write = [&](const uint8_t* from, size_t size, uint64_t at) -> ssize_t {
      const bool first = ++host_calls == 1;
      if (!fault) {
        real_->write_at(at, std::span(from, size));
        return static_cast<ssize_t>(size);
      }
      switch (*fault) {
        case Fault::kNothingWritten:
          // The first 100 host calls of this write give 0; the next one gets -1 with EIO.
          if (host_calls <= kPatience) return 0;
          break;
        case Fault::kShortWrite:
          // Of 10 bytes the first 5 land and 5 is returned; the host call for the rest then gives
          // -1 with ENOSPC, leaving a half-done write in the file.
          if (first) {
            real_->write_at(at, std::span(from, size / 2));
            return static_cast<ssize_t>(size / 2);
          }
          break;
        case Fault::kDiskFull:
        case Fault::kDeviceError:
        case Fault::kLockHeld:  // never armed for a write
          break;
      }
      errno = *fault == Fault::kNothingWritten ? EIO : errno_of(*fault);
      return -1;
    };
    int error;
    try {
      error = write_fully(host_write, bytes, offset);
    } catch (...) {
      // Part of the bytes may have landed before the throw, so the write is journalled all the
      // same and current_ stays in step with the disk.
      owner_.after_change(file_, true);
      throw;
    }
    // Must come before the error is raised: a short write has changed the file, and the journal
    // has to show it as a write of its own.
    owner_.after_change(file_, true);
    if (error != 0) raise_host_error(name_, error);
  }

  void reserve(uint64_t size) override {
    if (const auto fault = owner_.count(Call::kReserve, file_)) raise_host_error(name_, errno_of(*fault));
    if (!owner_.fits(file_, size)) raise_host_error(name_, ENOSPC);
    owner_.before_change(file_);
    real_->reserve(size);
    owner_.after_change(file_, false);
  }

  // Has no Call kind, so it is neither counted nor failed on purpose, only journalled.
  void truncate(uint64_t size) override {
    owner_.before_change(file_);
    real_->truncate(size);
    owner_.after_change(file_, false);
  }

  void flush() override {
    if (const auto fault = owner_.count(Call::kFlush, file_)) raise_host_error(name_, errno_of(*fault));
    real_->flush();
    // Reached only when the flush succeeded. A failed one leaves no record, so files_after does
    // not take the bytes as lasting.
    owner_.after_flush(file_);
  }

 private:
  // Must outlive the open file, since counting and journalling go through it.
  FaultyFileSystem& owner_;
  std::string name_;
  std::filesystem::path file_;
  std::unique_ptr<ByteFile> real_;
};

uint64_t FaultyFileSystem::units_used(const std::filesystem::path& directory, uint64_t unit_size) {
  uint64_t units = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // Rounds each file up to whole units: with units of 512 bytes, 513 bytes take 2 and an empty
    // file takes 0. Subdirectories are not entered.
    if (entry.is_regular_file()) units += (entry.file_size() + unit_size - 1) / unit_size;
  }
  return units;
}

bool FaultyFileSystem::fits(const std::filesystem::path& file, uint64_t size) const {
  if (room_units_ == 0) return true;
  std::error_code error;
  const uint64_t now = std::filesystem::exists(file, error) ? std::filesystem::file_size(file, error) : 0;
  // A file that does not grow fits even when the directory is already over the limit.
  if (size <= now) return true;
  // Only the additional units count: with units of 1024 bytes, growing from 1000 to 3000 bytes
  // needs 3 - 1 = 2 more.
  const uint64_t more = (size + unit_size_ - 1) / unit_size_ - (now + unit_size_ - 1) / unit_size_;
  return units_used(file.parent_path(), unit_size_) + more <= room_units_;
}

std::filesystem::path FaultyFileSystem::host_path(std::string_view name) const {
  if (name.starts_with('/')) return std::filesystem::path(name);
  return real_.drives().resolve(name);
}

void FaultyFileSystem::fail(Failure failure) {
  assert(failure.nth >= 1);
  assert(failure.call == Call::kWrite ||
         (failure.fault != Fault::kShortWrite && failure.fault != Fault::kNothingWritten));
  assert(failure.fault != Fault::kLockHeld || failure.call == Call::kLock);
  std::optional<std::filesystem::path> file;
  if (!failure.file.empty()) file = host_path(failure.file);
  // Turns "the nth from now" into an absolute count over the same scope, one file or all: after 7
  // writes, nth = 2 fires at 9.
  const int fires_at = count_of(failure.call, file) + failure.nth;
  armed_.push_back(Armed{std::move(failure), std::move(file), fires_at});
}

int FaultyFileSystem::calls(Call call, std::string_view file) const {
  if (file.empty()) return count_of(call, std::nullopt);
  return count_of(call, host_path(file));
}

int FaultyFileSystem::count_of(Call call, const std::optional<std::filesystem::path>& file) const {
  const int kind = static_cast<int>(call);
  if (!file) return calls_[kind];
  const auto it = calls_by_file_.find(*file);
  return it == calls_by_file_.end() ? 0 : it->second[kind];
}

// Both counters go up before the armed failures are looked at, so `now` includes this call. The
// first match in arming order decides, and a call is failed once at most. A failure that does not
// persist matches a single count, so it can stay in the list after firing; if another one answers
// at that count, it never fires.
std::optional<FaultyFileSystem::Fault> FaultyFileSystem::count(Call call, const std::filesystem::path& file) {
  const int kind = static_cast<int>(call);
  ++calls_[kind];
  ++calls_by_file_[file][kind];
  if (watcher_) watcher_(call, file);
  for (const Armed& armed : armed_) {
    if (armed.failure.call != call || (armed.file && *armed.file != file)) continue;
    const int now = count_of(call, armed.file);
    if (now == armed.fires_at || (armed.failure.persists && now > armed.fires_at)) {
      ++failures_;
      return armed.failure.fault;
    }
  }
  return std::nullopt;
}

std::unique_ptr<ByteFile> FaultyFileSystem::open_bytes(std::string_view name, OpenMode mode) {
  const std::filesystem::path file = host_path(name);  // a name the drive map refuses is refused here
  if (const auto fault = count(Call::kOpen, file)) raise_host_error(name, errno_of(*fault));
  const bool changes = mode == OpenMode::kCreate || mode == OpenMode::kReplace;
  // Has to precede the real open, which may empty the file and so lose the bytes the journal
  // starts from.
  if (changes) before_change(file);
  std::unique_ptr<ByteFile> real = real_.open_bytes(name, mode);
  if (changes) after_change(file, false);
  return std::make_unique<FaultyByteFile>(*this, name, file, std::move(real));
}

std::unique_ptr<ByteFile> FaultyFileSystem::open_host_file(const std::filesystem::path& path) {
  if (const auto fault = count(Call::kOpen, path)) raise_host_error(path.string(), errno_of(*fault));
  std::unique_ptr<ByteFile> real = real_.open_host_file(path);
  if (!real) return nullptr;
  return std::make_unique<FaultyByteFile>(*this, path.string(), path, std::move(real));
}

void FaultyFileSystem::rename(std::string_view from, std::string_view to) {
  const std::filesystem::path source = host_path(from);
  const std::filesystem::path target = host_path(to);
  // Counted on the old name only; a failure armed for the new name does not meet this call.
  if (const auto fault = count(Call::kRename, source)) raise_host_error(from, errno_of(*fault));
  before_change(source);
  before_change(target);
  real_.rename(from, to);
  // When the old name's change was recorded, the new name's is tied to it, so no cut falls between
  // the two halves of a rename.
  const bool moved = after_change(source, false);
  after_change(target, false, moved);
}

void FaultyFileSystem::remove(std::string_view name) {
  const std::filesystem::path file = host_path(name);
  if (const auto fault = count(Call::kRemove, file)) raise_host_error(name, errno_of(*fault));
  before_change(file);
  real_.remove(name);
  after_change(file, false);
}

void FaultyFileSystem::flush_directory(std::string_view name) {
  const std::filesystem::path file = host_path(name);
  if (const auto fault = count(Call::kFlushDirectory, file)) raise_host_error(name, errno_of(*fault));
  real_.flush_directory(name);
  if (!journal_on_) return;
  Change change;
  change.file = file.parent_path();
  change.directory_flush = true;
  journal_.push_back(std::move(change));
}

std::unique_ptr<FileLock> FaultyFileSystem::lock(std::string_view name) {
  const std::filesystem::path file = host_path(name);
  if (const auto fault = count(Call::kLock, file)) {
    if (*fault == Fault::kLockHeld) return nullptr;
    raise_host_error(name, errno_of(*fault));
  }
  return real_.lock(name);
}

void FaultyFileSystem::start_journal() {
  journal_on_ = true;
  journal_writes_ = 0;
  originals_.clear();
  current_.clear();
  journal_.clear();
}

FaultyFileSystem::Files FaultyFileSystem::files_after_write(
    int k, const std::set<std::filesystem::path>& unsynced_lost) const {
  return files_after(k, false, unsynced_lost);
}

FaultyFileSystem::Files FaultyFileSystem::files_after_step(
    int k, const std::set<std::filesystem::path>& unsynced_lost) const {
  return files_after(k, true, unsynced_lost);
}

int FaultyFileSystem::journal_steps() const {
  int steps = 0;
  for (const Change& change : journal_) {
    // Leaves out the same records that files_after does not count as steps, so a rename adds 1 and
    // not 2.
    steps += change.flush || change.directory_flush || change.with_previous ? 0 : 1;
  }
  return steps;
}

FaultyFileSystem::Files FaultyFileSystem::files_after(
    int k, bool every_step, const std::set<std::filesystem::path>& unsynced_lost) const {
  Files files = originals_;
  Files seen = originals_;  // as the changes left the files, nothing lost
  // The lost files made, renamed or removed since their directory was last flushed: how each will be
  // once it is (there with these bytes, or gone).
  Files waiting;
  int done = 0;
  for (const Change& change : journal_) {
    // Stops at the first record after change `k`, flushes included, so k = 0 gives the original
    // files. The second half of a rename is still let through, as its first half has already been
    // counted.
    if (done == k && !change.with_previous) break;
    if (change.directory_flush) {
      for (auto it = waiting.begin(); it != waiting.end();) {
        // Only names directly in the flushed directory become lasting; the others go on waiting.
        if (it->first.parent_path() != change.file) {
          ++it;
          continue;
        }
        files[it->first] = it->second;
        it = waiting.erase(it);
      }
      continue;
    }
    // Worked out before `seen` is updated, because a creation shows only by the file having been
    // absent until now. Growing, truncating or emptying an existing file is not one of these cases
    // and waits for a flush of the file.
    const bool appears_or_goes = change.write == 0 && !change.flush && (!change.bytes || !seen[change.file]);
    seen[change.file] = change.bytes;
    if (every_step ? !change.flush && !change.with_previous : change.write != 0) ++done;
    if (!unsynced_lost.contains(change.file)) {
      files[change.file] = change.bytes;
    } else if (appears_or_goes) {
      // A lost file that is created, written and flushed stands here with its flushed bytes, while
      // `files` still has it absent. Only a flush of its directory moves it over; a cut before
      // that leaves no file.
      waiting[change.file] = change.bytes;
    } else if (change.flush) {
      // A file whose name is not yet lasting keeps its flushed bytes for when it is.
      if (const auto it = waiting.find(change.file); it != waiting.end()) {
        it->second = change.bytes;
      } else {
        files[change.file] = change.bytes;
      }
    }
  }
  return files;
}

void FaultyFileSystem::restore_after_write(int k, const std::set<std::filesystem::path>& unsynced_lost) {
  put_back(files_after_write(k, unsynced_lost));
}

void FaultyFileSystem::restore_after_step(int k, const std::set<std::filesystem::path>& unsynced_lost) {
  put_back(files_after_step(k, unsynced_lost));
}

// Works on the disk directly, past the counts, the armed failures and the journal. Files the
// journal never saw change are left alone.
void FaultyFileSystem::put_back(const Files& files) {
  journal_on_ = false;
  for (const auto& [file, bytes] : files) {
    if (!bytes) {
      std::filesystem::remove(file);
      continue;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
}

void FaultyFileSystem::before_change(const std::filesystem::path& file) {
  // Only the first change to a file since the journal began sets its original bytes; later ones
  // must not overwrite them.
  if (!journal_on_ || current_.contains(file)) return;
  originals_[file] = current_[file] = bytes_now(file);
}

bool FaultyFileSystem::after_change(const std::filesystem::path& file, bool is_write, bool with_previous) {
  if (!journal_on_) return false;
  std::optional<std::vector<uint8_t>> bytes = bytes_now(file);
  bool written = true;
  // A write is recorded even when it leaves the same bytes, so that write numbers match the writes
  // made. Other changes are recorded only if the bytes differ or the file came or went.
  if (is_write) {
    journal_.push_back(Change{file, ++journal_writes_, bytes});
  } else if (bytes != current_[file]) {
    journal_.push_back(Change{file, 0, bytes, false, with_previous});
  } else {
    written = false;
  }
  current_[file] = std::move(bytes);
  return written;
}

void FaultyFileSystem::after_flush(const std::filesystem::path& file) {
  // A file with no change in the journal already stands in its original state, so its flush has
  // nothing to add.
  if (!journal_on_ || !current_.contains(file)) return;
  journal_.push_back(Change{file, 0, current_[file], true});
}

std::optional<std::vector<uint8_t>> FaultyFileSystem::bytes_now(const std::filesystem::path& file) {
  // Opened through the real file system, so that the journal's own reads are not counted and
  // cannot meet an armed failure. A missing file gives no value, an empty one an empty vector, and
  // the journal relies on that difference.
  std::unique_ptr<ByteFile> opened = real_.open_host_file(file);
  if (!opened) return std::nullopt;
  std::vector<uint8_t> bytes(opened->size());
  bytes.resize(opened->read_at(0, bytes));
  return bytes;
}

}  // namespace rd
