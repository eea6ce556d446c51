#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "storage/file_definition.h"

namespace rd {

/// The two halves of the directory in library record 2.
enum class DirectoryHalf {
  kFormats,  // entries 1 to 14, bytes 1-126: print formats in records 3 to 16
  kReports,  // entries 15 to 28, bytes 127-252: reports in records 17 to 30
};

inline constexpr int kLibraryRecordLength = 256;
inline constexpr int kLibraryRecords = 32;
/// The size of every library file: it is written out in full when the list is created.
inline constexpr int kLibraryFileBytes = kLibraryRecordLength * kLibraryRecords;
inline constexpr int kDirectoryNameWidth = 8;

/// An open library file NAME.QSB: the list's definition, its directory of print formats and reports,
/// and their records. Owns the file; closing it is destroying the handle. Every change is written
/// through at once; the directory is read from the file for each operation.
class LibraryFile {
 public:
  explicit LibraryFile(std::unique_ptr<RecordFile> file) : file_(std::move(file)) {}
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  LibraryFile(LibraryFile&&) = default;
  LibraryFile& operator=(LibraryFile&&) = default;

  /// Library record 1.
  FileDefinition ReadFileDefinition();
  /// Writes library record 1; the bytes no field covers are written as zeros.
  void WriteFileDefinition(const FileDefinition& definition);

  /// The record (3 to 30) of the print format or report `name` (cut or blank-padded to 8 characters):
  /// the first place from the start of the half where the name followed by the marker byte 27 stands,
  /// counted only when that entry lies within the half. None when there is no such entry.
  std::optional<int> FindDirectoryEntry(std::string_view name, DirectoryHalf half);
  /// Stores `name` with its marker in the first free entry of the half (an entry k of nine zero bytes,
  /// bytes 9k-8 to 9k: whole entries only), writes the directory and gives the record the entry
  /// describes. None, with nothing written, when the half is full.
  std::optional<int> AddDirectoryEntry(std::string_view name, DirectoryHalf half);
  /// Empties the directory entry of record `record` (3 to 30, else error 146) and writes the directory;
  /// the record itself is left as it is.
  void FreeDirectoryEntry(int record);

  /// The 255 mapped bytes of the directory, library record 2, for reading its entries.
  LibraryRecordBytes read_directory();

  /// The 255 mapped bytes of print format or report record `record` (3 to 30, else error 146).
  LibraryRecordBytes read_library_record(int record);
  /// Writes print format or report record `record` (3 to 30, else error 146).
  void write_library_record(int record, std::span<const uint8_t, kMappedRecordBytes> bytes);

 private:
  friend LibraryFile create_library_file(FileSystem& fs, std::string_view base,
                                         const FileDefinition& definition);
  LibraryRecordBytes read_mapped(int record);
  void write_mapped(int record, std::span<const uint8_t, kMappedRecordBytes> bytes);

  std::unique_ptr<RecordFile> file_;
};

/// Opens the library file of list `base` ("NAME" or "D:NAME"). Error 53 when it does not exist (it is
/// not created), 141 when it is shorter than 32 records of 256 bytes.
LibraryFile open_library_file(FileSystem& fs, std::string_view base);

/// Creates the library file of list `base` for a new list: records 2 to 32 as zero bytes in record
/// order, then record 1 from `definition`; exactly 8192 bytes. A file of that name is replaced.
LibraryFile create_library_file(FileSystem& fs, std::string_view base, const FileDefinition& definition);

}  // namespace rd
