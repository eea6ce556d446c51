#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/drive_map.h"

namespace rd {

/// An open file of bytes, read and written at any offset: what every other kind of file is made of, and
/// the pages of an index file. Every write is in the file before the call returns (no buffering in the
/// process), so a killed process loses nothing that was written. Failures raise RaisedError with the
/// file system's numbers. A handle owns its open file and cannot be copied.
class ByteFile {
 public:
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  virtual ~ByteFile() = default;

  /// The file's size in bytes now.
  virtual uint64_t size() = 0;
  /// Reads up to out.size() bytes from `offset`; gives the count read, fewer only where the file ends.
  virtual size_t read_at(uint64_t offset, std::span<uint8_t> out) = 0;
  /// Writes all of `bytes` at `offset`; writing past the end extends the file, a gap reading as zero
  /// bytes. A failure may leave part of the bytes written.
  virtual void write_at(uint64_t offset, std::span<const uint8_t> bytes) = 0;
  /// Makes the file at least `size` bytes long with room for all of them taken on the disk, so that later
  /// writes inside it cannot run out of room (where the host cannot take room ahead, the file is just
  /// extended). On failure (61 when the disk is full) the file keeps its old size.
  virtual void reserve(uint64_t size) = 0;
  /// Cuts the file to `size` bytes (or extends it with zero bytes): how a change rolled back gives a
  /// file its old length.
  virtual void truncate(uint64_t size) = 0;
  /// Puts every byte written so far on the disk itself (fdatasync), so that a power cut cannot lose it;
  /// until then a write is only in the host's cache, which outlives the process but not the machine.
  /// Where flushing is turned off (ROSTER_SYNC=off) it does nothing. 57 or 61 when the disk fails.
  virtual void flush() = 0;
};

/// How a file is opened.
enum class OpenMode {
  kRead,     // an existing file, for reading only: 53 when it is not there
  kUpdate,   // an existing file, for reading and writing: 53 when it is not there
  kCreate,   // reading and writing; created empty when it is not there
  kReplace,  // reading and writing; created, or emptied when it is there
};

/// A random-access file of fixed-length records numbered from 1, as the DOS file system kept them.
/// Failures raise RaisedError with the file system's numbers.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  virtual ~RecordFile() = default;
  virtual int record_length() const = 0;
  /// Number of whole records the file holds now.
  virtual int64_t record_count() const = 0;
  /// The file's size in bytes now, a part record at its end included.
  virtual uint64_t byte_size() const = 0;
  /// Reads record `record` (from 1) into `out` (record_length bytes). A record past the end of the file
  /// reads as zero bytes and gives false, so callers can tell a short file; a last record cut short
  /// reads its bytes followed by zero bytes, and also gives false. A record number below 1, or one whose
  /// place the host cannot address, raises 63.
  virtual bool read(int64_t record, std::span<uint8_t> out) = 0;
  /// Reads the records from `first` on into `out` (a whole number of records) in one read of the host:
  /// how a scan of the file in record order reads it. Gives the number of whole records read, fewer
  /// than `out` holds only where the file ends (the bytes after them are then zero bytes). Record
  /// numbers as for read().
  virtual int64_t read_records(int64_t first, std::span<uint8_t> out) = 0;
  /// Writes record `record` (record_length bytes); writing past the end extends the file, the gap
  /// reading as zero bytes.
  virtual void write(int64_t record, std::span<const uint8_t> bytes) = 0;
};

/// A sequential text file read line by line; lines end with CR LF (a lone LF is taken too), and a last
/// line without an ending is still a line. The bytes of a line are passed on as they are.
class TextInputFile {
 public:
  TextInputFile() = default;
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;
  virtual ~TextInputFile() = default;
  /// The next line without its ending; none at the end of the file.
  virtual std::optional<std::string> read_line() = 0;
  virtual bool at_end() = 0;
};

/// A sequential text file written line by line, each line ended by CR LF and in the file before
/// write_line returns.
class TextOutputFile {
 public:
  TextOutputFile() = default;
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;
  virtual ~TextOutputFile() = default;
  virtual void write_line(std::string_view line) = 0;
};

/// An advisory lock on a name (FileSystem::lock), held by this process until the handle is destroyed;
/// the host gives it back as well when the process ends in any way, a kill included. Only those who ask
/// for the lock of the same name are held back by it: it guards nothing by itself.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;
};

/// A file as the host tells files apart: the device it is on and its number there (st_dev, st_ino). Two
/// names reach one file exactly when their identities are equal, however the names differ: hard links,
/// a symbolic link, a second drive letter mapped or bind-mounted onto the same directory.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;

  bool operator==(const FileIdentity&) const = default;
};

/// The DOS file system: every byte the system keeps on a disk passes through here. Names are DOS names
/// ("B:NAME.EXT") resolved through the drive map, which refuses some names (64, 68); a name in a
/// directory that is not there (a mapped drive whose directory has gone) raises 76, not 53; a name that
/// is there but is not a plain file (a directory, a device) cannot be opened: 75, its detail saying
/// what the name is ("MEMBERS.DAT is a directory, not a file").
///
/// Abstract so tests can fail any call on purpose; the real one is HostFileSystem.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  /// Which host directory stands for which drive: for telling names apart, never for reaching files.
  virtual const DriveMap& drives() const = 0;

  virtual std::unique_ptr<ByteFile> open_bytes(std::string_view name, OpenMode mode) = 0;
  /// Opens for reading a file named by its host path, outside the drive map: the help file installed
  /// beside the program, a CSV file to import. None when nothing is at `path`; 75 when something other
  /// than a plain file is (a directory, a device, a FIFO).
  virtual std::unique_ptr<ByteFile> open_host_file(const std::filesystem::path& path) = 0;
  /// Renames a file; error 53 when `from` does not exist, 58 when `to` exists and is another file.
  /// Renaming a file to its own name succeeds and changes nothing.
  virtual void rename(std::string_view from, std::string_view to) = 0;
  /// Deletes a file; error 53 when it does not exist.
  virtual void remove(std::string_view name) = 0;
  /// Whether anything of that name is there: a plain file, or a directory or device in its place, which
  /// opening it then tells.
  virtual bool exists(std::string_view name) = 0;
  /// The identity of the plain file of that name; none when there is none (as `exists` says).
  virtual std::optional<FileIdentity> identity(std::string_view name) = 0;
  /// Puts on the disk itself the entries of the directory that holds the file `name` (fsync of the
  /// directory), so that a power cut cannot bring back a file removed there, lose one created, or undo a
  /// rename; ByteFile::flush keeps only a file's bytes. The file need not be there. Where flushing is
  /// turned off (ROSTER_SYNC=off) it does nothing. 57 or 61 when the disk fails.
  virtual void flush_directory(std::string_view name) = 0;
  /// Takes the advisory lock of the DOS name `name` without waiting: none when another holder has it
  /// (another process, or another handle of this one). The name need not be a file that is there, so a
  /// list can be locked before its files are made. Taking and giving back a lock changes no file that a
  /// DOS name reaches.
  virtual std::unique_ptr<FileLock> lock(std::string_view name) = 0;
  /// Who holds the lock of `name`, as the holder named itself when it took it ("rdtool import"), shown
  /// safely; empty when nobody does or the holder named none (Roster Desk itself names none).
  virtual std::string lock_holder(std::string_view name) {
    (void)name;
    return "";
  }

  /// A change of one list's files, all or nothing, under the journal `journal` ("NAME.JNL"): see
  /// host/change_journal.h. A file system without a journal writes in place and does nothing here.
  virtual void begin_change(std::string_view journal) { (void)journal; }
  /// Makes the change begun last lasting; raises when it cannot (the change is then still open).
  virtual void commit_change() {}
  /// Undoes the change begun last, as far as it was written. Gives whether every file is as it was
  /// before the change: true when nothing of it reached a file or all of it was undone; a file system
  /// without a journal has written in place and gives false.
  virtual bool abandon_change() { return false; }
  /// Rolls back and removes the journal `journal` left by a change that never committed, when it is
  /// there (a list's kept journal is made idle instead); gives whether one was. A file system without a
  /// journal rolls nothing back and gives false.
  virtual bool roll_back(std::string_view journal) {
    (void)journal;
    return false;
  }
  /// Keeps the journal `journal` at `size` bytes at least, so that a change whose journal fits needs no
  /// room on the disk (host/change_journal.h). A file system without a journal keeps none.
  virtual void keep_journal(std::string_view journal, uint64_t size) {
    (void)journal;
    (void)size;
  }
  /// Removes the files `names` (those that are there) as one change under the journal `journal`: once
  /// the first is removed, every one of them goes, if not in this call then at the next open of a file
  /// of the journal's list; a failure before that leaves every file there. A file system without a
  /// journal removes them one after another, in the order given. Failures raise.
  virtual void remove_all(std::string_view journal, std::span<const std::string> names);
  /// As remove_all, `spare` (one of `names`) a file whose loss loses nothing that cannot be made again
  /// (an index): on a disk too full for the journal it may lend its room, renamed to the journal and
  /// written over.
  virtual void remove_all_sparing(std::string_view journal, std::span<const std::string> names,
                                  std::string_view spare) {
    (void)spare;
    remove_all(journal, names);
  }

  /// Opens a record file, creating an empty one when it does not exist.
  std::unique_ptr<RecordFile> open_records(std::string_view name, int record_length);
  /// Opens an existing text file for reading: error 53 when it does not exist.
  std::unique_ptr<TextInputFile> open_text_input(std::string_view name);
  /// Creates (or empties) a text file for writing.
  std::unique_ptr<TextOutputFile> open_text_output(std::string_view name);
  /// Opens a text file by its host path for reading (see open_host_file); none when it is not there.
  std::unique_ptr<TextInputFile> open_host_text_input(const std::filesystem::path& path);
};

}  // namespace rd
