#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace rd {

/// The name of the journal of the list a file belongs to: "B:MEMBERS.KY2" gives "B:MEMBERS.JNL".
std::string journal_name_of(std::string_view file_name);

/// What settling a journal left by a change that never ended does to the files of its list.
enum class JournalEffect {
  kNone,           // no journal there
  kIdle,           // a list's kept journal with no change open in it: nothing to do
  kUndo,           // puts back old bytes, old lengths or old names of files that were there before
  kUndoCreation,   // only removes files its own change made (or nothing at all)
  kFinishRemoval,  // a removal past its point of no return: removes the rest of its files
};

/// Whether the bytes of a journal are those of a list's kept journal with no change open in it: one that
/// rolls nothing back.
bool journal_is_idle(std::span<const uint8_t> journal);

/// What rolling the journal `journal` back (or forward) would do, read through `files`.
JournalEffect journal_effect(FileSystem& files, std::string_view journal);

/// A file system laid over another that makes each change of a list all or nothing (docs/JOURNAL.md):
/// between begin_change and commit_change the old length of every file written and the old bytes of
/// every block about to be overwritten go in the journal, and the writes themselves are held in memory
/// (reads of the files see them). The commit writes the journal, flushes it once, writes the held bytes,
/// flushes the files and removes the journal, or, the list's kept journal, writes it idle again. A
/// journal left by a change that never committed is rolled back before any file of its list is opened.
/// SIGHUP, SIGINT, SIGQUIT and SIGTERM wait while a change is open.
class JournaledFileSystem : public FileSystem {
 public:
  explicit JournaledFileSystem(FileSystem& real) : real_(real) {}
  /// A change still open is abandoned.
  ~JournaledFileSystem() override;

  const DriveMap& drives() const override { return real_.drives(); }
  /// Rolls back the journal of the file's list first, when one is there (and is not the open change's).
  std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) override;
  std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) override {
    return real_.open_host_file(path);
  }
  /// Inside a change the rename is journaled (and the journal flushed, the bytes held so far written)
  /// before it is made, so rolling back gives the file its old name again. Outside one, a removal cut
  /// short under the journal of either name is finished first.
  void rename(std::string_view from, std::string_view to) override;
  /// Inside a change the bytes held so far are written first (their journal flushed before them).
  void remove(std::string_view name) override;
  /// A removal begun under the file's journal and cut short is finished first, so a file of a list
  /// being deleted is never seen.
  bool exists(std::string_view name) override;
  /// As `exists`, a removal cut short is finished first.
  std::optional<FileIdentity> identity(std::string_view name) override;
  void flush_directory(std::string_view name) override { real_.flush_directory(name); }
  std::unique_ptr<FileLock> lock(std::string_view name) override { return real_.lock(name); }
  std::string lock_holder(std::string_view name) override { return real_.lock_holder(name); }

  /// Begins a change; every file it writes must be named on the journal's drive.
  void begin_change(std::string_view journal) override;
  /// Writes the journal and flushes it, writes the bytes held, flushes every file the change wrote,
  /// removes the journal and flushes the directory (a kept journal is written idle and flushed instead,
  /// and cut back to its size). A change that wrote nothing touches no file. On a
  /// failure (raised) the change stays open, to be abandoned.
  void commit_change() override;
  /// Rolls the change back from its journal; when that fails, the journal stays for the next open.
  /// Never raises. False when the files are not as before the change: the rolling back failed, or
  /// the commit had got as far as removing the journal (the change is then made).
  bool abandon_change() override;
  bool in_change() const { return in_change_; }

  /// Rolls back the journal `journal` when it is there, and removes it (a list's kept journal is made
  /// idle instead, and one with no change open is left as it is): gives whether one was there. A
  /// removal's journal is rolled forward instead: every file it names that is still there is removed.
  /// Raises the file system's failures (the journal then stays).
  bool roll_back(std::string_view journal) override;
  /// Keeps the journal `journal` at `size` bytes at least (docs/JOURNAL.md, "The kept journal"). Inside
  /// a change of that journal that has written nothing yet, with no journal there: the change makes it
  /// and takes its room at once, before any other file is written, and rolling the change back takes
  /// it away.
  /// Outside a change: a kept journal there is grown to `size`; none there is made, as a change of its
  /// own. Raises the file system's failures (61 when the disk has not the room), leaving none made.
  void keep_journal(std::string_view journal, uint64_t size) override;
  /// Outside a change only: the journal, naming every file of `names` that is there, is written and
  /// flushed (the point of no return), then the files are removed in that order, then the journal. It
  /// needs no free byte: it is written over the list's kept journal when that is there and idle, and
  /// on a disk too full for a journal of its own in the room of `spare`, renamed to the journal first
  /// (a failure before the point of no return then leaves the list without that file).
  void remove_all(std::string_view journal, std::span<const std::string> names) override {
    remove_all_sparing(journal, names, {});
  }
  void remove_all_sparing(std::string_view journal, std::span<const std::string> names,
                          std::string_view spare) override;

  /// The most bytes a change holds in memory: past it the journal is flushed and the held bytes written,
  /// and the change goes on holding from there (a big batch costs a journal flush a mebibyte).
  static constexpr uint64_t kMostHeld = uint64_t{1} << 20;
  /// How long a change runs before a signal waiting for it (SIGHUP, SIGINT, SIGQUIT, SIGTERM) stops it
  /// instead: its next write then fails as a device error would (57), so that the change is abandoned,
  /// rolled back, and the signal takes effect then. A shorter change (an addition) is let finish.
  static constexpr std::chrono::milliseconds kShortChange{250};

  /// What a change's journal is made of, for working out the room one takes: its header (of a kept
  /// journal), and each entry, which holds a file's name without the drive and what it carries (a
  /// block's old bytes, a new name; nothing for an old length). Old bytes are kept in whole blocks of
  /// kJournalBlock bytes, each block once per change.
  static constexpr uint64_t kJournalHeader = 16;
  static constexpr uint64_t kJournalBlock = 512;
  /// The bytes of a file's old length entry past the fixed part: a sample of its old bytes, by which a
  /// rollback knows the file is the one its journal was written for (none for a file that was not there).
  static constexpr uint64_t kJournalSample = 80;
  static constexpr uint64_t entry_bytes(uint64_t name_length, uint64_t carried) {
    return 1 + 1 + 8 + 4 + 4 + name_length + carried;
  }

 private:
  friend class JournaledByteFile;
  static constexpr uint64_t kBlock = kJournalBlock;
  // A block of a file as the change has written it, not yet in the file.
  struct HeldBlock {
    std::array<uint8_t, kBlock> bytes{};
    uint32_t length = 0;  // the file's bytes in the block: it may end inside it
  };
  struct FileState {
    std::string stored_name;  // the file's name without the drive
    std::string entry_name;   // its name in the journal: the extension alone for a file of the list
    bool existed = true;
    uint64_t old_size = 0;
    std::set<uint64_t> saved_blocks;
    std::map<uint64_t, HeldBlock> held;  // by block number
    std::unique_ptr<ByteFile> file;      // the file itself, opened at its first held write made
    /// Where the file ends with its held blocks, or 0 when none is held.
    uint64_t held_end() const {
      return held.empty() ? 0 : held.rbegin()->first * kBlock + held.rbegin()->second.length;
    }
  };

  /// Journals (in memory) what rolling back needs before bytes `from` to `to` of `name` change (or the
  /// file is created, grown or cut), reading old bytes through `file` (null: the file is not open yet).
  FileState& protect(std::string_view name, ByteFile* file, uint64_t from, uint64_t to);
  /// Keeps a write of the change in memory: in the blocks that reads see, laid over the bytes of
  /// `file`, and as it was made, to be made so later.
  void hold(FileState& state, ByteFile& file, uint64_t offset, std::span<const uint8_t> bytes);
  /// The state of a file with held blocks (none: nothing held).
  const FileState* held_state(const std::filesystem::path& key) const;
  /// Writes the journal's entries not yet written and flushes it, then makes every held write, in the
  /// order the change made them: done before anything else of the change reaches the disk.
  void write_through();
  /// Lets go of the file `name` is open as (flushed first when `flush`), before its name changes, so
  /// that a file made under the name later in the change is opened anew.
  void let_go(std::string_view name, bool flush);
  /// Writes the entries not yet written to the journal (creating it, and flushing its directory, at
  /// the change's first) and flushes it.
  void write_pending();
  /// Opens the change's journal at its first write: the list's kept journal when it is there and idle,
  /// otherwise one made for the change.
  void open_journal();
  void append_entry(uint8_t kind, const std::string& name, uint64_t offset, uint32_t count,
                    const uint8_t* bytes);
  void end_change();
  /// Raises 57 once in a change that has run past kShortChange when one of the signals it holds back
  /// is waiting (and is not ignored). Looks at the clock cheaply and at the signals every few
  /// milliseconds at most.
  void stop_if_signalled();
  /// Finishes a removal cut short under the journal of `name`'s list, unless it is the open change's.
  void finish_removal_of(std::string_view name);
  /// Removes each file of `names` (without the drive `prefix`) that is there, then the journal.
  void remove_listed(const std::string& prefix, const std::vector<std::string>& names,
                     std::string_view journal);
  std::filesystem::path key_of(std::string_view name) const;

  FileSystem& real_;
  bool in_change_ = false;
  std::string journal_;
  std::string drive_prefix_;  // of the journal's name: "B:" or nothing
  std::filesystem::path journal_key_;
  std::unique_ptr<ByteFile> journal_file_;  // opened at the change's first write
  uint64_t journal_size_ = 0;
  uint64_t generation_ = 0;    // of the change: its entries' checksums start from it
  uint32_t entry_start_ = 0;   // the checksum start of the entries appended
  uint64_t keep_size_ = 0;     // the room a journal made by the change keeps (0: removed at its end)
  bool kept_ = false;          // the change's journal is kept at its end
  bool made_journal_ = false;  // the change's journal was made by it
  uint64_t kept_size_ = 0;     // the size a kept journal goes back to at the change's end
  std::mt19937_64 random_{std::random_device{}()};
  std::vector<uint8_t> pending_;  // entries not yet written to the journal
  std::map<std::filesystem::path, FileState> files_;
  // A write held back, as the change made it.
  struct HeldWrite {
    FileState* state;
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<HeldWrite> held_writes_;
  uint64_t held_bytes_ = 0;      // of the held writes and blocks
  bool names_changed_ = false;   // a file created, renamed or removed in the change
  bool journal_let_go_ = false;  // the commit is removing the journal: the change counts as made
  sigset_t saved_mask_{};
  int64_t begun_ms_ = 0;      // when the change began, on the coarse monotonic clock
  int64_t next_look_ms_ = 0;  // when the pending signals are looked at next
  bool stopped_ = false;      // the change was stopped by a signal: it is being abandoned
};

}  // namespace rd
