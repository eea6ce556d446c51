#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace rd {

/// A file system that passes every call on to a real one (over a test's temporary directory, so the
/// system behaves as usual), and on request fails chosen calls on purpose: the Nth write, a write to one
/// file, a read of the help file. It counts the calls of each kind, per file too, and can keep a journal
/// of every file's bytes as of every write, from which a test rebuilds the files "as if the process died
/// after write K".
class FaultyFileSystem : public FileSystem {
 public:
  /// The kinds of call, each counted on its own. kReserve is ByteFile::reserve (an index file growing),
  /// kFlush ByteFile::flush (which fails as the disk says: kDiskFull or kDeviceError), kLock
  /// FileSystem::lock, kFlushDirectory FileSystem::flush_directory (counted on the file it names, and
  /// failing as a flush does).
  enum class Call { kOpen, kRead, kWrite, kReserve, kRename, kRemove, kFlush, kLock, kFlushDirectory };
  enum class Fault {
    kDiskFull,        // the host reports ENOSPC: error 61
    kDeviceError,     // the host reports EIO: error 57
    kShortWrite,      // writes only: the first half of the bytes land, then the disk is full
    kNothingWritten,  // writes only: the host takes none of the bytes (its write gives 0), every time;
                      // a loop that asks a hundred times is then told EIO, so a test sees it fail
                      // instead of waiting for ever
    kLockHeld,        // locks only: refused, as when another process holds the lock
  };
  /// A call to fail.
  struct Failure {
    Call call = Call::kWrite;
    int nth = 1;  // the nth such call from when the failure is set: 1 is the next one
    Fault fault = Fault::kDiskFull;
    // Only calls on this file: a DOS name, or the absolute host path of a file opened by its host path.
    // Empty: calls on any file.
    std::string file = {};
    bool persists = false;  // every such call after it fails too, as on a disk that stays full
  };
  /// One change in the journal: the whole bytes of `file` just after it, none when the file is gone.
  struct Change {
    std::filesystem::path file;  // the host file; for a directory flush, the directory
    int write = 0;               // the number of this write since the journal began; 0: not a write
    std::optional<std::vector<uint8_t>> bytes;
    bool flush = false;            // a flush: `bytes` are on the disk itself from here on
    bool with_previous = false;    // the new name of a rename: one step with the old name's change before
    bool directory_flush = false;  // the directory `file` flushed: the files made, renamed and removed
                                   // in it are on the disk itself from here on
  };
  using Files = std::map<std::filesystem::path, std::optional<std::vector<uint8_t>>>;

  explicit FaultyFileSystem(FileSystem& real) : real_(real) {}

  /// Arms a failure; several may be armed at once. kShortWrite and kNothingWritten are for writes,
  /// kLockHeld for locks.
  void fail(Failure failure);
  /// Calls `watcher` after each call is counted (before it is carried out or failed), with its kind and
  /// host file: a test notes there what the files hold at a call. It must not call this file system.
  void watch(std::function<void(Call, const std::filesystem::path&)> watcher) {
    watcher_ = std::move(watcher);
  }
  /// Makes the drive small: the files in the directory of a file written take at most `units`
  /// allocation units of `unit_size` bytes (each file whole units), and a write or reserve that would
  /// take more fails as on a full disk (61), changing nothing. 0 units: no limit.
  void limit_room(uint64_t unit_size, uint64_t units) {
    unit_size_ = unit_size;
    room_units_ = units;
  }
  /// The units of `unit_size` bytes the files in `directory` take now.
  static uint64_t units_used(const std::filesystem::path& directory, uint64_t unit_size);
  /// Whether `file` may grow to `size` bytes within the room limit.
  bool fits(const std::filesystem::path& file, uint64_t size) const;
  /// Disarms every failure armed and not yet fired (one that persists included).
  void disarm() { armed_.clear(); }
  /// The calls of a kind made so far, on the file `file` (a DOS name) or, when it is empty, on any file.
  int calls(Call call, std::string_view file = {}) const;
  /// How many calls were failed on purpose so far.
  int failures() const { return failures_; }

  /// Starts (or starts again) a journal of every change to a file through here: writes, files created,
  /// emptied, grown, renamed and removed. While it is kept, the files it holds must change only through
  /// here.
  void start_journal();
  const std::vector<Change>& journal() const { return journal_; }
  /// The writes the journal holds.
  int journal_writes() const { return journal_writes_; }
  /// Every file the journal saw changed, as it was just after write `k` of the journal (0: as it was
  /// when the journal began): what a process killed right after that write leaves on the disk. The
  /// files named in `unsynced_lost` are instead as their last flush up to then left them (as they were
  /// when the journal began if never flushed): what a power cut at that moment may leave, the host's
  /// cache of those files lost. For those files a creation, a rename or a removal is on the disk only
  /// once their directory is flushed after it (until then the file is there or not as before, with the
  /// bytes its flushes put there); for the other files it is on the disk at once.
  Files files_after_write(int k, const std::set<std::filesystem::path>& unsynced_lost = {}) const;
  /// Puts the files back on the disk as files_after_write(k, unsynced_lost) gives them, and stops the
  /// journal (what it holds is kept, so another `k` can be put back after).
  void restore_after_write(int k, const std::set<std::filesystem::path>& unsynced_lost = {});
  /// The steps the journal holds: every change but a flush of a file or a directory (a write, a file
  /// created, emptied, grown,
  /// renamed or removed).
  int journal_steps() const;
  /// As files_after_write and restore_after_write, cut after step `k` instead of write `k`: what a
  /// process killed right after any call that changes a file leaves, a removal or a rename included.
  Files files_after_step(int k, const std::set<std::filesystem::path>& unsynced_lost = {}) const;
  void restore_after_step(int k, const std::set<std::filesystem::path>& unsynced_lost = {});
  /// The host file of a DOS name, as the journal names it.
  std::filesystem::path host_file(std::string_view name) const { return host_path(name); }

  const DriveMap& drives() const override { return real_.drives(); }
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override;
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override;
  void rename(std::string_view from, std::string_view to) override;
  void remove(std::string_view name) override;
  bool exists(std::string_view name) override { return real_.exists(name); }
  std::optional<FileIdentity> identity(std::string_view name) override { return real_.identity(name); }
  void flush_directory(std::string_view name) override;
  /// Takes the real lock, unless a failure is armed for it: kLockHeld refuses it, another fault raises.
  std::unique_ptr<FileLock> lock(std::string_view name) override;
  std::string lock_holder(std::string_view name) override { return real_.lock_holder(name); }

 private:
  friend class FaultyByteFile;
  static constexpr int kCallKinds = 9;
  using Counts = std::array<int, kCallKinds>;
  struct Armed {
    Failure failure;
    std::optional<std::filesystem::path> file;
    int fires_at;  // the count of its calls at which it fires
  };

  /// The host file of a DOS name, or of an absolute host path (which no DOS name can be).
  std::filesystem::path host_path(std::string_view name) const;
  /// Counts a call and gives the fault it is to have, if one is armed for it.
  std::optional<Fault> count(Call call, const std::filesystem::path& file);
  int count_of(Call call, const std::optional<std::filesystem::path>& file) const;
  /// The files as of the first `k` changes that `counts` (write or step), as files_after_write tells.
  Files files_after(int k, bool every_step, const std::set<std::filesystem::path>& unsynced_lost) const;
  void put_back(const Files& files);
  /// Journal: the file's bytes before the first change, and after each change.
  void before_change(const std::filesystem::path& file);
  /// Gives whether the change was written down (a file left as it was is not).
  bool after_change(const std::filesystem::path& file, bool is_write, bool with_previous = false);
  void after_flush(const std::filesystem::path& file);
  std::optional<std::vector<uint8_t>> bytes_now(const std::filesystem::path& file);

  FileSystem& real_;
  Counts calls_{};
  std::map<std::filesystem::path, Counts> calls_by_file_;
  std::vector<Armed> armed_;
  std::function<void(Call, const std::filesystem::path&)> watcher_;
  int failures_ = 0;

  bool journal_on_ = false;
  int journal_writes_ = 0;
  Files originals_;  // each file as it was before its first change in the journal
  Files current_;    // each file as the last change left it
  std::vector<Change> journal_;
  uint64_t unit_size_ = 1;
  uint64_t room_units_ = 0;
};

}  // namespace rd
