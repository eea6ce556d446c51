/*
 * Pins down the library file both through its methods and as raw bytes, so that a mistake made
 * alike in writing and reading still shows. Tests start from a freshly created list or from bytes
 * planted under its name, act through a handle, then compare the file with bytes worked out by
 * hand. Files made or opened through the fixture go through a counting file system, which lets a
 * test prove that a refused addition wrote nothing. Damaged directories are made by creating the
 * list, patching record 2 and only then opening a new handle.
 */
#include "storage/library_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/list_names.h"
#include "storage/storage_errors.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_drive_test_util.h"

namespace rd {
namespace {

// Also serves as the byte offset of record 2, the directory, when a test patches the file.
constexpr size_t kRecord = 256;

FileDefinition small_definition() {
  FileDefinition definition;
  definition.title = "CLIENTS";
  definition.item_names[1] = "NAME";
  definition.item_lengths[1] = 5;
  definition.set_index_item(1, 1);
  return definition;
}

// A literal passed here ends at its first zero byte and its terminator is not copied, so zero
// markers have to come from the buffer underneath.
std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class LibraryFileTest : public TempDriveTest {
 protected:
  // The handle owns the file: a test that drops the result has closed the file before it reads or
  // patches the bytes.
  LibraryFile create() { return create_library_file(files_, "CLIENTS", small_definition()); }
  LibraryFile open() { return open_library_file(files_, "CLIENTS"); }
  // Writes to the library file so far.
  int writes() const { return files_.calls(FaultyFileSystem::Call::kWrite, "CLIENTS.QSB"); }
  // Records count from 1, so record 2 is offsets 256 to 511. The file must reach the end of the
  // record, since the range is not checked.
  std::vector<uint8_t> record_bytes(int record) {
    const std::vector<uint8_t> all = file_bytes("CLIENTS.QSB");
    return std::vector<uint8_t>(all.begin() + (record - 1) * kRecord, all.begin() + record * kRecord);
  }

  // Wraps the base fixture's file system; what a test does through fs_ directly is not counted by
  // writes().
  FaultyFileSystem files_{fs_};
};

TEST_F(LibraryFileTest, CreatesExactlyThirtyTwoRecordsWithTheDefinitionFirst) {
  set_file_bytes("CLIENTS.QSB", std::vector<uint8_t>(9000, 0xEE));  // an older, longer file is replaced
  create();
  const std::vector<uint8_t> all = file_bytes("CLIENTS.QSB");
  ASSERT_EQ(all.size(), 8192u);

  std::vector<uint8_t> expected(8192, 0);
  // Padded to 25 characters, so the length of item 1 follows at offset 25.
  const std::string_view title = "CLIENTS                  ";
  std::copy(title.begin(), title.end(), expected.begin());
  expected[25] = 5;  // item 1 length
  expected[39] = 1;  // primary index item
  // Names are 14 characters wide: item 1 starts at offset 45, item 14 at 227 and ends at 240.
  // Unused items hold blanks, not zeros.
  for (int item = 1; item <= 14; ++item) {
    const std::string name = item == 1 ? "NAME          " : std::string(14, ' ');
    std::copy(name.begin(), name.end(), expected.begin() + 14 * item + 31);
  }
  EXPECT_EQ(all, expected);
}

TEST_F(LibraryFileTest, ReadsBackTheDefinitionItWrote) {
  LibraryFile library = create();
  FileDefinition changed = small_definition();
  changed.title = "RENAMED";
  library.WriteFileDefinition(changed);
  // The first handle is still open here, so the new title must have reached the file without a
  // close.
  LibraryFile reopened = open_library_file(fs_, "CLIENTS");
  const FileDefinition read = reopened.ReadFileDefinition();
  EXPECT_EQ(read.title, "RENAMED                  ");
  EXPECT_EQ(read.item_lengths[1], 5);
  EXPECT_EQ(read.item_names[1], "NAME          ");
}

TEST_F(LibraryFileTest, DirectoryHoldsNamesWithTheirMarkersInTheirHalves) {
  LibraryFile library = create();
  EXPECT_EQ(library.AddDirectoryEntry("LABELS", DirectoryHalf::kFormats), 3);
  EXPECT_EQ(library.AddDirectoryEntry("ENVELOPES", DirectoryHalf::kFormats), 4);  // cut to 8
  EXPECT_EQ(library.AddDirectoryEntry("MONTHLY", DirectoryHalf::kReports), 17);

  std::vector<uint8_t> expected(kRecord, 0);
  // The two names stay separate literals because E is a hex digit: written as one, the escape
  // would run on into ENVELOPE.
  const std::vector<uint8_t> entries = bytes_of(
      "LABELS  \x1b"
      "ENVELOPE\x1b");
  std::copy(entries.begin(), entries.end(), expected.begin());
  const std::vector<uint8_t> report = bytes_of("MONTHLY \x1b");
  std::copy(report.begin(), report.end(), expected.begin() + 126);
  EXPECT_EQ(record_bytes(2), expected);

  EXPECT_EQ(library.FindDirectoryEntry("LABELS", DirectoryHalf::kFormats), 3);
  EXPECT_EQ(library.FindDirectoryEntry("ENVELOPE", DirectoryHalf::kFormats), 4);
  EXPECT_EQ(library.FindDirectoryEntry("MONTHLY", DirectoryHalf::kReports), 17);
  // The search starts at byte 1 and does meet MONTHLY at byte 127, but that entry ends at byte
  // 135, past 126, so it is not counted.
  EXPECT_EQ(library.FindDirectoryEntry("MONTHLY", DirectoryHalf::kFormats), std::nullopt);
  EXPECT_EQ(library.FindDirectoryEntry("LABELS", DirectoryHalf::kReports), std::nullopt);
  // The blank padding and marker are part of the pattern, so a name that is only the start of
  // another does not match.
  EXPECT_EQ(library.FindDirectoryEntry("LABEL", DirectoryHalf::kFormats), std::nullopt);
}

TEST_F(LibraryFileTest, SameNameInBothHalvesIsFoundOnlyInItsOwnHalf) {
  LibraryFile library = create();
  // Takes the first report entry, so that the two entries named SAME stand at different places in
  // their halves.
  EXPECT_EQ(library.AddDirectoryEntry("WEEKLY", DirectoryHalf::kReports), 17);
  EXPECT_EQ(library.AddDirectoryEntry("SAME", DirectoryHalf::kReports), 18);
  EXPECT_EQ(library.AddDirectoryEntry("SAME", DirectoryHalf::kFormats), 3);
  EXPECT_EQ(library.FindDirectoryEntry("SAME", DirectoryHalf::kFormats), 3);
  EXPECT_EQ(library.FindDirectoryEntry("SAME", DirectoryHalf::kReports), 18);
  library.FreeDirectoryEntry(3);
  // With entry 1 empty the search runs on to the report's SAME at byte 136, which must not be
  // given as a print format.
  EXPECT_EQ(library.FindDirectoryEntry("SAME", DirectoryHalf::kFormats), std::nullopt);
  EXPECT_EQ(library.FindDirectoryEntry("SAME", DirectoryHalf::kReports), 18);
}

TEST_F(LibraryFileTest, FifteenthEntryOfAHalfDoesNotFit) {
  LibraryFile library = create();
  for (int k = 1; k <= 14; ++k) {
    EXPECT_EQ(library.AddDirectoryEntry("F" + std::to_string(k), DirectoryHalf::kFormats), k + 2);
    EXPECT_EQ(library.AddDirectoryEntry("R" + std::to_string(k), DirectoryHalf::kReports), k + 16);
  }
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  // Comparing the bytes alone would miss a directory written back unchanged; the count catches it.
  const int writes_before = writes();
  EXPECT_EQ(library.AddDirectoryEntry("F15", DirectoryHalf::kFormats), std::nullopt);
  EXPECT_EQ(library.AddDirectoryEntry("R15", DirectoryHalf::kReports), std::nullopt);
  EXPECT_EQ(writes(), writes_before) << "nothing stored";
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
  EXPECT_EQ(library.FindDirectoryEntry("F14", DirectoryHalf::kFormats), 16);
  EXPECT_EQ(library.FindDirectoryEntry("R14", DirectoryHalf::kReports), 30);
}

TEST_F(LibraryFileTest, FreedEntryIsTakenByTheNextAdditionAndItsRecordIsKept) {
  LibraryFile library = create();
  for (int k = 1; k <= 5; ++k) library.AddDirectoryEntry("F" + std::to_string(k), DirectoryHalf::kFormats);
  LibraryRecordBytes format{};
  format[0] = 1;
  format[254] = 9;
  library.write_library_record(5, format);
  // Record 5 is entry 3: offset 9 * 5 - 27 = 18, so offsets 18 to 26 are cleared.
  library.FreeDirectoryEntry(5);
  const std::vector<uint8_t> directory = record_bytes(2);
  EXPECT_EQ(std::vector<uint8_t>(directory.begin() + 18, directory.begin() + 27), std::vector<uint8_t>(9, 0));
  EXPECT_EQ(directory[27], 'F');  // entry 4 untouched
  EXPECT_EQ(library.read_library_record(5), format);
  EXPECT_EQ(library.AddDirectoryEntry("NEW", DirectoryHalf::kFormats), 5);
  EXPECT_EQ(library.FindDirectoryEntry("F4", DirectoryHalf::kFormats), 6);
}

TEST_F(LibraryFileTest, LibraryRecordsAreTheirFirst255BytesAndByte256StaysZero) {
  LibraryFile library = create();
  LibraryRecordBytes report;
  // Values 1 to 255 are all different and none is zero, so a lost or shifted byte shows.
  for (int i = 0; i < 255; ++i) report[i] = static_cast<uint8_t>(i + 1);
  library.write_library_record(30, report);
  EXPECT_EQ(library.read_library_record(30), report);
  const std::vector<uint8_t> on_disk = record_bytes(30);
  EXPECT_EQ(on_disk[254], 255);
  EXPECT_EQ(on_disk[255], 0);
  EXPECT_EQ(record_bytes(31), std::vector<uint8_t>(kRecord, 0));
}

TEST_F(LibraryFileTest, RecordNumbersOutsideFormatsAndReportsAreRefused) {
  LibraryFile library = create();
  const LibraryRecordBytes bytes{};
  // Records 1, 2, 31 and 32 exist but are no entry's record. Freeing 31 would clear from offset
  // 252 past the end of the 255 mapped bytes.
  for (int record : {-1, 0, 1, 2, 31, 32, 33}) {
    EXPECT_RAISES(library.read_library_record(record), error_number::kLibraryRecordOutside);
    EXPECT_RAISES(library.write_library_record(record, bytes), error_number::kLibraryRecordOutside);
    EXPECT_RAISES(library.FreeDirectoryEntry(record), error_number::kLibraryRecordOutside);
  }
  // A write let through to record 33 would have lengthened the file.
  EXPECT_EQ(file_bytes("CLIENTS.QSB").size(), 8192u);
}

TEST_F(LibraryFileTest, MissingLibraryFileIsNotCreated) {
  EXPECT_RAISES(open_library_file(fs_, "NOSUCH"), error_number::kFileNotFound);
  EXPECT_FALSE(list_file_exists(fs_, "NOSUCH.QSB"));
}

TEST_F(LibraryFileTest, ShortLibraryFileIsRefused) {
  const size_t kSizes[] = {
      0,     // empty file
      255,   // less than one record
      8191,  // one byte short of 32 records
  };
  // An empty file still exists, so the error is the short file, not the missing one. 8191 bytes
  // are 31 whole records and 255 bytes, and the partial record must not count.
  for (size_t size : kSizes) {
    set_file_bytes("CLIENTS.QSB", std::vector<uint8_t>(size, 0));
    EXPECT_RAISES(open_library_file(fs_, "CLIENTS"), error_number::kLibraryFileShort);
  }
}

// A damaged directory whose marker byte lies inside a name could let a find or a free run start at
// an unaligned byte; an entry reaching over the end of its half never counts, so a print format
// operation can never land on a report's entry or record.
TEST_F(LibraryFileTest, DamagedDirectoryEntryAcrossTheHalvesDoesNotCount) {
  create();
  std::vector<uint8_t> directory(kRecord, 0);
  const std::vector<uint8_t> across = bytes_of("ACROSS  \x1b");
  std::copy(across.begin(), across.end(), directory.begin() + 125);  // bytes 126-134
  for (int p = 0; p < 117; ++p) directory[p] = 'X';                  // entries 1-13 taken
  // The handle from create() is already gone, and the directory is read afresh for each operation,
  // so the patched bytes are what the next handle sees.
  patch_file("CLIENTS.QSB", kRecord, directory);

  LibraryFile library = open();
  EXPECT_EQ(library.FindDirectoryEntry("ACROSS", DirectoryHalf::kFormats), std::nullopt);
  const int writes_before = writes();
  EXPECT_EQ(library.AddDirectoryEntry("F14", DirectoryHalf::kFormats),
            std::nullopt);  // bytes 118-126 not free
  EXPECT_EQ(writes(), writes_before);
}

// A stray byte in entry 14 (byte 118) leaves nine zero bytes only from byte 119, reaching byte 127, the
// first of the report half. That run is no free print format entry: storing one there would take the
// name of report entry 15, and the record the entry describes would be one already in use.
TEST_F(LibraryFileTest, AFreeRunReachingIntoTheReportHalfIsNoFreePrintFormatEntry) {
  create();
  std::vector<uint8_t> directory(kRecord, 0);
  for (int p = 0; p < 118; ++p) directory[p] = 'X';  // entries 1-13 taken, and byte 118
  patch_file("CLIENTS.QSB", kRecord, directory);

  LibraryFile library = open();
  const int writes_before = writes();
  EXPECT_EQ(library.AddDirectoryEntry("F14", DirectoryHalf::kFormats), std::nullopt);
  EXPECT_EQ(writes(), writes_before);
  EXPECT_EQ(record_bytes(2), directory);
  // The half starts at byte 127, beyond the damage, so its first entry is still free.
  EXPECT_EQ(library.AddDirectoryEntry("R1", DirectoryHalf::kReports), 17) << "the report half is free";
}

// Entry 1 holds a name whose marker is a zero byte: with entry 2 free, nine zero bytes begin at its
// marker, byte 9. The new name goes into entry 2 itself, bytes 10 to 18, and entry 1 is left as it is.
TEST_F(LibraryFileTest, ANewEntryGoesIntoAWholeFreeEntryOnly) {
  create();
  std::vector<uint8_t> directory(kRecord, 0);
  const std::vector<uint8_t> unmarked = bytes_of("BROKEN  ");  // bytes 1-8, byte 9 zero
  std::copy(unmarked.begin(), unmarked.end(), directory.begin());
  patch_file("CLIENTS.QSB", kRecord, directory);

  LibraryFile library = open();
  EXPECT_EQ(library.AddDirectoryEntry("NEW", DirectoryHalf::kFormats), 4);
  std::vector<uint8_t> expected = directory;
  const std::vector<uint8_t> entry = bytes_of("NEW     \x1b");
  std::copy(entry.begin(), entry.end(), expected.begin() + 9);
  EXPECT_EQ(record_bytes(2), expected);
  EXPECT_EQ(library.FindDirectoryEntry("NEW", DirectoryHalf::kFormats), 4);
}

}  // namespace
}  // namespace rd
