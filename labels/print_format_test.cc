/*
 * Checks how a label print format is kept: as a 256-byte record in a library file, as an entry in
 * that file's directory, as item positions in memory, and as a hand-over block. Formats are stored
 * through the library and the file's bytes compared with records written out by hand, then loaded
 * again. Damaged bytes go straight to the decoder, which has to return a format within its ranges
 * and list what it changed. The sample from address_labels() ties the sections together, so a
 * change to it also changes the byte tables, the positions and the hand-over numbers expected
 * further down.
 */
#include "labels/print_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/storage_errors.h"
#include "testing/temp_drive_test_util.h"
#include "testing/test_names.h"

namespace rd {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace. This overload and the next therefore stand in rd itself, ahead of the unnamed
// namespace that holds the tests.
void PrintTo(const LinePair& pair, std::ostream* os) {
  *os << "(" << pair.column << ", " << pair.item << ")";
}

void PrintTo(const PrintFormat& format, std::ostream* os) {
  *os << "{name \"" << format.name << "\" slot " << (format.slot ? std::to_string(*format.slot) : "none")
      << " columns";
  // Labels across count from 1, so element 0 of start_column is left out here; it is 0 in the
  // sample formats.
  for (int r = 1; r <= kMaxAcross; ++r) *os << " " << format.start_column[r];
  *os << " width " << format.label_width << " lines " << format.label_lines << " skip " << format.skip_lines
      << " between " << format.between_chars << " across " << format.records_across << " extra "
      << format.extra_lines << " every " << format.extra_every;
  for (int line = 1; line <= kLineLists; ++line) {
    // Up to ten lists can be empty, and naming only the filled ones keeps a failed comparison
    // short enough to read.
    if (format.line_items[line].empty()) continue;
    *os << " line " << line << ":";
    for (const LinePair& pair : format.line_items[line])
      *os << " (" << pair.column << "," << pair.item << ")";
  }
  *os << "}";
}

namespace {

// Size of a record on disk. The decoder works on LibraryRecordBytes, which is one byte shorter, so
// the two sizes must not be swapped.
constexpr size_t kRecord = 256;

// Item lengths as the hand-over block numbers them: NAME 10, CITY 20, ST 2, ZIP 5, items 5 to 14 of 3.
std::array<int16_t, kMaxItems + kMaxIndexes + 1> item_lengths() {
  // Indexed by item number with element 0 unused. The places after the last item stay 0.
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> lengths{};
  lengths[1] = 10;
  lengths[2] = 20;
  lengths[3] = 2;
  lengths[4] = 5;
  // With these lengths an item covers its column up to column + length - 1: CITY at column 5 ends
  // at 5 + 20 - 1 = 24.
  for (int item = 5; item <= kMaxItems; ++item) lengths[item] = 3;
  return lengths;
}

// A format as Define Print Formats leaves it: 2 across, 35 wide, 5 lines, items on lines 1 and 3.
PrintFormat address_labels(std::string name = "ADDRESS ") {
  // The slot stays empty, which is what makes StoreFormat treat the format as new and look for a
  // free directory entry.
  PrintFormat format;
  format.name = std::move(name);
  // Label 2 starts after label 1 and the gap: 1 + 35 + 3 = 39. The zeros belong to labels not in
  // use, where 0 is allowed.
  format.start_column = {0, 1, 39, 0, 0, 0};
  format.label_width = 35;
  format.label_lines = 5;
  format.skip_lines = 1;
  format.between_chars = 3;
  format.records_across = 2;
  format.extra_lines = 2;
  format.extra_every = 3;
  // Each pair is column first, then item: item 1 at column 1 and item 3 at column 20. A list is
  // kept in ascending column order, and an item may appear once in the whole format.
  format.line_items[1] = {{1, 1}, {20, 3}};
  format.line_items[3] = {{5, 2}};
  return format;
}

// The first bytes of a record; the rest of its 256 are zero.
std::vector<uint8_t> record_of(std::initializer_list<uint8_t> head) {
  std::vector<uint8_t> bytes(head);
  // The padding lets whole records be compared, so a stray byte left behind the last list would
  // show up as a failure.
  bytes.resize(kRecord, 0);
  return bytes;
}

// The same head of bytes in the form that encode_format_record returns and decode_format_record
// takes, zero-filled behind the head. The head must not be longer than the array, since the copy
// does not check.
LibraryRecordBytes mapped_of(std::initializer_list<uint8_t> head) {
  LibraryRecordBytes bytes{};
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// The address labels' record: the twelve values, list 1 of two pairs, list 2 empty, list 3 of one pair,
// lists 4 to 10 empty.
const std::initializer_list<uint8_t> kAddressRecord = {1, 39, 0, 0,  0, 35, 5, 1, 3, 2, 2, 3,  //
                                                       4, 1,  1, 20, 3,                        //
                                                       0,                                      //
                                                       2, 5,  2,                               //
                                                       0, 0,  0, 0,  0, 0,  0};

// Gives each test a fresh library CLIENTS on a temporary drive. The base class has to be
// constructed first, because library_ is created through its fs_.
class PrintFormatTest : public TempDriveTest {
 protected:
  PrintFormatTest() : library_(create_library_file(fs_, "CLIENTS", FileDefinition())) {}

  std::vector<uint8_t> record_bytes(int record) const {
    const std::vector<uint8_t> all = file_bytes("CLIENTS.QSB");
    // Records count from 1, so record 3 is bytes 512 to 767. Record 2 is the directory and the
    // format in slot n lies in record n + 2. The file must reach to the end of the record asked
    // for, or the iterators leave the vector.
    return std::vector<uint8_t>(all.begin() + (record - 1) * kRecord, all.begin() + record * kRecord);
  }
  void set_record_bytes(int record, const std::vector<uint8_t>& bytes) const {
    // The bytes are expected to be one whole record, as record_of and directory_of build them. A
    // longer vector would run on into the next record.
    patch_file("CLIENTS.QSB", (record - 1) * kRecord, bytes);
  }
  // The directory with the given entries (nine bytes each, "NAME    \x1b") from entry `first`.
  static std::vector<uint8_t> directory_of(int first, std::initializer_list<std::string_view> entries) {
    std::vector<uint8_t> bytes(kRecord, 0);
    // Entries count from 1 and take nine bytes: eight of name and one marker byte. Entry 15, the
    // first of the reports, therefore starts at 9 * 14 = 126.
    size_t at = 9 * (first - 1);
    for (std::string_view entry : entries) {
      std::copy(entry.begin(), entry.end(), bytes.begin() + at);
      // The step is fixed at nine whatever the entry's length, so an eight-byte entry leaves its
      // marker byte 0. One test uses this to build an entry without a marker.
      at += 9;
    }
    return bytes;
  }

  // Shared by the calls within one test. Tests that look at the stored bytes read the file itself
  // through record_bytes or file_bytes.
  LibraryFile library_;
};

// --- The stored form -------------------------------------------------------------------------------

TEST_F(PrintFormatTest, StoresANewFormatInTheFirstEntryAndItsRecordByteForByte) {
  PrintFormat format = address_labels();
  ASSERT_TRUE(StoreFormat(library_, format));
  // StoreFormat writes the slot it took back into the format. That slot is what later makes a
  // second store or a delete reach the same record.
  EXPECT_EQ(format.slot, 1);
  // The name is held only in the directory, in record 2; the format's own record begins straight
  // with the twelve values.
  EXPECT_EQ(record_bytes(2), directory_of(1, {"ADDRESS \x1b"}));
  EXPECT_EQ(record_bytes(3), record_of(kAddressRecord));
}

TEST_F(PrintFormatTest, LoadsWhatItStored) {
  PrintFormat format = address_labels();
  ASSERT_TRUE(StoreFormat(library_, format));
  // Opening the file again makes the load start from what is on disk and not from anything the
  // first library object may still hold.
  LibraryFile reopened = open_library_file(fs_, "CLIENTS");
  FormatDamage damage;
  const PrintFormat loaded = LoadFormat(reopened, 1, &damage);
  EXPECT_EQ(loaded, format);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list of findings.
  EXPECT_TRUE(damage.empty()) << damage.findings.front();
}

// The largest record a format can need: 12 values, 10 length bytes and 14 pairs of 2 bytes, which
// is 12 + 10 + 28 = 50. The loop over all offsets further down takes its bound of 50 from the same
// sum.
TEST_F(PrintFormatTest, AFormatWithAllFourteenItemsNeedsFiftyBytes) {
  PrintFormat format;
  format.name = "FULL    ";
  format.start_column[1] = 1;
  format.label_width = 30;
  format.label_lines = 9;
  format.records_across = 1;
  // Lines 1 to 5 hold two items each, lines 6 to 9 one.
  int item = 1;
  for (int line = 1; line <= 9; ++line) {
    format.line_items[line].push_back({1, static_cast<int16_t>(item++)});
    if (line <= 5) format.line_items[line].push_back({11, static_cast<int16_t>(item++)});
  }
  ASSERT_TRUE(StoreFormat(library_, format));
  const std::vector<uint8_t> expected = record_of({1, 0, 0,  0,  0,  30, 9, 0, 0, 1, 0, 0,  //
                                                   4, 1, 1,  11, 2,                         //
                                                   4, 1, 3,  11, 4,                         //
                                                   4, 1, 5,  11, 6,                         //
                                                   4, 1, 7,  11, 8,                         //
                                                   4, 1, 9,  11, 10,                        //
                                                   2, 1, 11,                                //
                                                   2, 1, 12,                                //
                                                   2, 1, 13,                                //
                                                   2, 1, 14,                                //
                                                   0});
  EXPECT_EQ(record_bytes(3), expected);
  // The tenth list's length byte is the fiftieth byte, the last that means anything.
  EXPECT_EQ(
      std::find_if(expected.rbegin(), expected.rend(), [](uint8_t b) { return b != 0; }) - expected.rbegin(),
      static_cast<long>(kRecord - 49));
}

TEST_F(PrintFormatTest, ListsAfterTheLabelLinesAreWrittenEmpty) {
  PrintFormat format = address_labels();
  format.label_lines = 2;  // line 3's item now lies below the label
  format.line_items[10] = {{1, 4}};
  EXPECT_EQ(encode_format_record(format),
            mapped_of({1, 39, 0, 0, 0, 35, 2, 1, 3, 2, 2, 3, 4, 1, 1, 20, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PrintFormatTest, AFormatWithAnEmptyLabelCanBeStored) {
  PrintFormat format;
  format.name = "EMPTY   ";
  // One label across, starting at column 1, is the least that loads without a finding. Width and
  // label lines may both be 0, but 0 across or a starting column 0 for a label in use would be
  // reported as damage.
  format.records_across = 1;
  format.start_column[1] = 1;
  ASSERT_TRUE(StoreFormat(library_, format));
  EXPECT_EQ(record_bytes(3), record_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  FormatDamage damage;
  EXPECT_EQ(LoadFormat(library_, 1, &damage), format);
  EXPECT_TRUE(damage.empty());
}

TEST_F(PrintFormatTest, StoringAStoredFormatRewritesOnlyItsRecord) {
  PrintFormat format = address_labels();
  ASSERT_TRUE(StoreFormat(library_, format));
  const std::vector<uint8_t> directory = record_bytes(2);
  format.skip_lines = 4;
  // Taking away the pair (20, 3) shortens list 1 from 4 bytes to 2. The lists lie without gaps, so
  // those behind it move up by two bytes and the last two bytes of the old record have to become
  // 0.
  format.line_items[1].pop_back();
  ASSERT_TRUE(StoreFormat(library_, format));
  EXPECT_EQ(format.slot, 1);
  // A format that already has a slot must not take a second directory entry, so the directory has
  // to be the same byte for byte.
  EXPECT_EQ(record_bytes(2), directory);
  EXPECT_EQ(record_bytes(3), record_of({1, 39, 0, 0, 0, 35, 5, 4, 3, 2, 2, 3,  //
                                        2, 1,  1, 0, 2, 5,  2, 0, 0, 0, 0, 0, 0, 0}));
}

// --- The directory -----------------------------------------------------------------------------------

TEST_F(PrintFormatTest, ANewListHasNoFormats) { EXPECT_TRUE(ListFormats(library_).empty()); }

// Slots are not closed up after a delete: the formats behind the gap keep their numbers and
// records, and the next new format takes the lowest free slot.
TEST_F(PrintFormatTest, ANewFormatAfterADeleteTakesTheFreedSlotAndOverwritesItsRecord) {
  for (const char* name : {"ONE     ", "TWO     ", "THREE   ", "FOUR    ", "FIVE    "}) {
    PrintFormat format = address_labels(name);
    ASSERT_TRUE(StoreFormat(library_, format));
  }
  // FindFormat gives an optional slot. It may be dereferenced here because the loop above has just
  // stored the name.
  PrintFormat three = LoadFormat(library_, *FindFormat(library_, "THREE"));
  ASSERT_EQ(three.slot, 3);
  // Only the directory entry is cleared. DeleteFormat also empties the slot in the format passed
  // to it, so storing that object again would make it a new format.
  DeleteFormat(library_, three);
  EXPECT_EQ(three.slot, std::nullopt);
  // The entry is nine zero bytes; the record stays until another format takes it.
  EXPECT_EQ(record_bytes(2),
            directory_of(1, {"ONE     \x1b", "TWO     \x1b", std::string_view("\0\0\0\0\0\0\0\0\0", 9),
                             "FOUR    \x1b", "FIVE    \x1b"}));
  EXPECT_EQ(record_bytes(5), record_of(kAddressRecord));
  EXPECT_EQ(FindFormat(library_, "THREE"), std::nullopt);
  EXPECT_EQ(ListFormats(library_), (std::vector<FormatListEntry>{
                                       {1, "ONE     "}, {2, "TWO     "}, {4, "FOUR    "}, {5, "FIVE    "}}));

  // Much shorter than the record it replaces: 12 values and 12 list bytes. Whatever THREE had
  // behind that must be overwritten with zeros.
  PrintFormat six;
  six.name = "SIX     ";
  six.start_column[1] = 1;
  six.label_width = 10;
  six.label_lines = 1;
  six.records_across = 1;
  six.line_items[1] = {{1, 1}};
  ASSERT_TRUE(StoreFormat(library_, six));
  // The freed slot 3 means record 5, the one that still held THREE.
  EXPECT_EQ(six.slot, 3);
  EXPECT_EQ(record_bytes(5),
            record_of({1, 0, 0, 0, 0, 10, 1, 0, 0, 1, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ListFormats(library_),
            (std::vector<FormatListEntry>{
                {1, "ONE     "}, {2, "TWO     "}, {3, "SIX     "}, {4, "FOUR    "}, {5, "FIVE    "}}));
}

TEST_F(PrintFormatTest, AFormatAndAReportOfOneNameLiveInTheirOwnHalves) {
  // This call answers with a record number, 17, while FindFormat answers with a slot. The first
  // report entry is number 15, and 15 + 2 gives record 17.
  ASSERT_EQ(library_.AddDirectoryEntry("MONTHLY", DirectoryHalf::kReports), 17);
  EXPECT_EQ(FindFormat(library_, "MONTHLY"), std::nullopt);

  PrintFormat format = address_labels("MONTHLY ");
  ASSERT_TRUE(StoreFormat(library_, format));
  EXPECT_EQ(format.slot, 1);
  std::vector<uint8_t> expected = directory_of(1, {"MONTHLY \x1b"});
  const std::vector<uint8_t> report = directory_of(15, {"MONTHLY \x1b"});
  // Brings the report's nine bytes, 126 to 134, into the expected directory, so that one
  // comparison covers both halves.
  std::copy(report.begin() + 126, report.begin() + 135, expected.begin() + 126);
  EXPECT_EQ(record_bytes(2), expected);
  EXPECT_EQ(FindFormat(library_, "MONTHLY"), 1);
  EXPECT_EQ(ListFormats(library_), (std::vector<FormatListEntry>{{1, "MONTHLY "}}));

  DeleteFormat(library_, format);
  EXPECT_EQ(FindFormat(library_, "MONTHLY"), std::nullopt);
  // The delete goes by the format's slot, so an entry of the same name in the reports' half has to
  // survive it.
  EXPECT_EQ(library_.FindDirectoryEntry("MONTHLY", DirectoryHalf::kReports), 17);
  EXPECT_EQ(record_bytes(17), std::vector<uint8_t>(kRecord, 0));  // the report's record is not touched
}

TEST_F(PrintFormatTest, NamesAreFoundAsTypedByteForByte) {
  PrintFormat format = address_labels("Labels  ");
  ASSERT_TRUE(StoreFormat(library_, format));
  // The search pads a short name with blanks to eight bytes and then compares exactly. Case
  // counts, and the beginning of a name is not enough.
  EXPECT_EQ(FindFormat(library_, "Labels"), 1);  // padded to 8
  EXPECT_EQ(FindFormat(library_, "Labels  "), 1);
  EXPECT_EQ(FindFormat(library_, "LABELS"), std::nullopt);
  EXPECT_EQ(FindFormat(library_, "Label"), std::nullopt);
}

TEST_F(PrintFormatTest, AFifteenthFormatWritesNothing) {
  // Fills the formats' half of the directory, with the slots handed out in ascending order from 1
  // to 14.
  for (int n = 1; n <= kMaxFormats; ++n) {
    PrintFormat format = address_labels("F" + std::to_string(n));
    ASSERT_TRUE(StoreFormat(library_, format));
    ASSERT_EQ(format.slot, n);
  }
  EXPECT_EQ(ListFormats(library_).size(), 14u);
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  PrintFormat fifteenth = address_labels("F15");
  // No report has been added, so entries 15 and up are still free. They must not be used for a
  // format: StoreFormat returns false, leaves the slot empty and changes nothing in the file.
  EXPECT_FALSE(StoreFormat(library_, fifteenth));
  EXPECT_EQ(fifteenth.slot, std::nullopt);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

TEST_F(PrintFormatTest, DeletingAFormatNeverStoredWritesNothing) {
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  PrintFormat format = address_labels();
  // Without a slot there is no entry to clear, so the call returns without an error and without
  // writing.
  DeleteFormat(library_, format);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

TEST_F(PrintFormatTest, ListsEveryEntryWhoseNameBytesAreNotAllZero) {
  // Entry 2 lost its marker and entry 4 holds only a marker: the list goes by the name bytes alone.
  std::vector<uint8_t> directory = directory_of(1, {"A       \x1b", "B       "});
  // Byte 35 is the ninth byte of entry 4, and 27 is the marker \x1b. The eight name bytes before
  // it stay 0, so entry 4 is not listed, while entry 2 is listed without its marker.
  directory[9 * 3 + 8] = 27;
  set_record_bytes(2, directory);
  EXPECT_EQ(ListFormats(library_), (std::vector<FormatListEntry>{{1, "A       "}, {2, "B       "}}));
}

TEST_F(PrintFormatTest, SlotsOutsideOneToFourteenAreRefused) {
  // Slot 0 would lead to record 2, the directory itself, so the lower bound matters as much as the
  // upper one.
  EXPECT_RAISES(LoadFormat(library_, 0), error_number::kLibraryRecordOutside);
  EXPECT_RAISES(LoadFormat(library_, 15), error_number::kLibraryRecordOutside);
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  PrintFormat format = address_labels();
  format.slot = 15;  // would be the first report's record
  // The range has to be checked before the first write. With slot 15 the format would land in
  // record 17, and the comparison at the end shows that neither the store nor the delete changed a
  // byte.
  EXPECT_RAISES(StoreFormat(library_, format), error_number::kLibraryRecordOutside);
  EXPECT_RAISES(DeleteFormat(library_, format), error_number::kLibraryRecordOutside);
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

// --- Damaged records ---------------------------------------------------------------------------------

struct DamagedRecordCase {
  // Goes through test_name to become part of the test's name, so the names in the table have to
  // stay distinct.
  const char* name;
  // May be as long as a mapped record but not longer; the test checks this before it copies.
  std::vector<uint8_t> head;  // the first bytes of the record; the rest are zero
  // What is read: the values and lists, as a change of the sound format below.
  std::function<void(PrintFormat&)> expected;
  // Compared as a whole, so wording and order both count. Findings on the twelve values come
  // before those on the lists, and the lists follow in line order.
  std::vector<std::string> findings;
  // The findings are of the faults that loading mends and loads (else any makes it unloadable).
  bool loads = false;
};

// A sound format: 1 across, 30 wide, 3 lines, item 1 at line 1 column 1.
constexpr uint8_t kSoundValues[] = {1, 0, 0, 0, 0, 30, 3, 0, 0, 1, 0, 0};

std::vector<uint8_t> values_then(std::initializer_list<uint8_t> lists) {
  std::vector<uint8_t> bytes(std::begin(kSoundValues), std::end(kSoundValues));
  bytes.insert(bytes.end(), lists);
  return bytes;
}

// Has no name and no slot, because a record holds neither. Each case applies its change to this
// format to get what the decoder should return.
PrintFormat sound_format() {
  PrintFormat format;
  format.start_column[1] = 1;
  format.label_width = 30;
  format.label_lines = 3;
  format.records_across = 1;
  return format;
}

// Offsets 0 to 4 are the starting columns, then come width, label lines, skip lines, characters
// between, labels across, extra lines and extra every. Offset 11 is the last one allowed, since
// the vector ends there.
std::vector<uint8_t> with_value(int offset, uint8_t value) {
  std::vector<uint8_t> bytes = values_then({});
  bytes[offset] = value;
  return bytes;
}

// Without this, a failure message would dump the bytes of the whole case.
void PrintTo(const DamagedRecordCase& c, std::ostream* os) { *os << c.name; }

class DamagedRecordTest : public ::testing::TestWithParam<DamagedRecordCase> {};

TEST_P(DamagedRecordTest, IsReadWithinTheRecordAndMended) {
  const DamagedRecordCase& c = GetParam();
  LibraryRecordBytes bytes{};
  // Has to be a fatal check, because the copy below would otherwise write past the array.
  ASSERT_LE(c.head.size(), bytes.size());
  std::copy(c.head.begin(), c.head.end(), bytes.begin());
  FormatDamage damage;
  const PrintFormat read = decode_format_record(bytes, &damage);
  PrintFormat expected = sound_format();
  c.expected(expected);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(damage.findings, c.findings);
  // A format can still be loaded if there are no findings, or if the case is marked loads. In the
  // table that mark stands only on the case with items below the last label line; any other
  // finding makes the format unloadable.
  EXPECT_EQ(damage.unloadable, !c.findings.empty() && !c.loads);
  // Read without a damage report, the same format comes out.
  EXPECT_EQ(decode_format_record(bytes), expected);
}

// A list of 254 bytes at offset 12 would end at offset 266: the 242 bytes inside hold 121 pairs.
std::vector<uint8_t> list_past_the_record() {
  // The pairs are (1, 1) and (12, 2), followed by 119 pairs of zeros. Those have both column 0 and
  // item 0 and are reported as "no such item", so the item is checked before the column.
  std::vector<uint8_t> bytes = values_then({254, 1, 1, 12, 2});
  // Filled up to the mapped size, not to 256. The length byte is at 12 and the pairs start at 13,
  // so of 255 bytes 242 are left for them.
  bytes.resize(kMappedRecordBytes, 0);
  return bytes;
}

// clang-format off
const DamagedRecordCase kDamagedRecords[] = {
    {"a sound record", values_then({2, 1, 1}), [](PrintFormat& f) { f.line_items[1] = {{1, 1}}; }, {}},
    {"width above 75", with_value(5, 80), [](PrintFormat& f) { f.label_width = 75; },
     {"label width 80 taken as 75"}},
    {"lines above 9", with_value(6, 12), [](PrintFormat& f) { f.label_lines = 9; },
     {"label lines 12 taken as 9"}},
    {"skip lines above 9", with_value(7, 10), [](PrintFormat& f) { f.skip_lines = 9; },
     {"lines between records 10 taken as 9"}},
    {"characters between above 9", with_value(8, 200), [](PrintFormat& f) { f.between_chars = 9; },
     {"characters between labels 200 taken as 9"}},
    {"no labels across", with_value(9, 0), [](PrintFormat&) {}, {"labels across 0 taken as 1"}},
    {"six labels across", with_value(9, 6),
     [](PrintFormat& f) { f.records_across = 5; f.start_column = {0, 1, 1, 1, 1, 1}; },
     {"labels across 6 taken as 5", "starting column of label 2 0 taken as 1",
      "starting column of label 3 0 taken as 1", "starting column of label 4 0 taken as 1",
      "starting column of label 5 0 taken as 1"}},
    {"extra lines above 9", with_value(10, 11), [](PrintFormat& f) { f.extra_lines = 9; },
     {"extra lines 11 taken as 9"}},
    {"extra lines every 100", with_value(11, 100), [](PrintFormat& f) { f.extra_every = 99; },
     {"extra lines every 100 taken as 99"}},
    {"starting column 0 of a label in use", with_value(0, 0), [](PrintFormat&) {},
     {"starting column of label 1 0 taken as 1"}},
    {"starting column 0 of a label not in use is kept", values_then({}), [](PrintFormat&) {}, {}},
    {"item 0", values_then({4, 1, 0, 5, 2}), [](PrintFormat& f) { f.line_items[1] = {{5, 2}}; },
     {"line 1: 1 pair(s) left out: no such item"}},
    {"item 15", values_then({4, 1, 15, 5, 14}), [](PrintFormat& f) { f.line_items[1] = {{5, 14}}; },
     {"line 1: 1 pair(s) left out: no such item"}},
    {"column 0", values_then({4, 0, 1, 5, 2}), [](PrintFormat& f) { f.line_items[1] = {{5, 2}}; },
     {"line 1: 1 pair(s) left out: outside the label"}},
    {"column at the label's last is kept, one past it is not", values_then({4, 30, 1, 31, 2}),
     [](PrintFormat& f) { f.line_items[1] = {{30, 1}}; }, {"line 1: 1 pair(s) left out: outside the label"}},
    {"columns past a width held to 75",
     [] { auto b = values_then({4, 75, 1, 76, 2}); b[5] = 90; return b; }(),
     [](PrintFormat& f) { f.label_width = 75; f.line_items[1] = {{75, 1}}; },
     {"label width 90 taken as 75", "line 1: 1 pair(s) left out: outside the label"}},
    {"items on a line after the label lines", values_then({2, 1, 1, 0, 0, 2, 1, 2, 4, 1, 3, 9, 4}),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}}; },
     {"line 4: 1 pair(s) left out: past the last label line",
      "line 5: 2 pair(s) left out: past the last label line"}, true},
    {"an item placed twice", values_then({2, 1, 1, 0, 4, 1, 1, 12, 2}),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}}; f.line_items[3] = {{12, 2}}; },
     {"line 3: 1 pair(s) left out: placed before"}},
    {"pairs out of column order", values_then({6, 20, 2, 1, 1, 10, 3}),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}, {10, 3}, {20, 2}}; }, {"line 1: items put in column order"}},
    {"a list of odd length", values_then({3, 1, 1, 9, 2, 5, 2}),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}}; f.line_items[2] = {{5, 2}}; },
     {"line 1: odd list length 3, its last byte left out"}},
    {"a list running past the record", list_past_the_record(),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}, {12, 2}}; },
     {"line 1: list of 254 bytes runs past the record, 121 pair(s) read",
      "line 1: 119 pair(s) left out: no such item"}},
    {"a later list running past the record",
     [] { auto b = values_then({2, 1, 1, 240}); b.resize(kMappedRecordBytes, 0); b[16] = 3; b[17] = 2; return b; }(),
     [](PrintFormat& f) { f.line_items[1] = {{1, 1}}; f.line_items[2] = {{3, 2}}; },
     {"line 2: list of 240 bytes runs past the record, 119 pair(s) read",
      "line 2: 118 pair(s) left out: no such item"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(PrintFormat, DamagedRecordTest, ::testing::ValuesIn(kDamagedRecords),
                         [](const auto& info) { return test_name(info.param.name); });

// Starting columns go up to 255 and are kept, while the other values are cut to their upper
// limits. List 1 uses up the rest of the record, so the other lines are read as empty and give no
// findings of their own.
TEST(DamagedRecordBytesTest, ARecordOfAllBytes255IsHeldToItsRanges) {
  LibraryRecordBytes bytes;
  bytes.fill(255);
  FormatDamage damage;
  const PrintFormat read = decode_format_record(bytes, &damage);
  PrintFormat expected;
  expected.start_column = {0, 255, 255, 255, 255, 255};
  expected.label_width = 75;
  expected.label_lines = 9;
  expected.skip_lines = 9;
  expected.between_chars = 9;
  expected.records_across = 5;
  expected.extra_lines = 9;
  expected.extra_every = 99;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(damage.findings, (std::vector<std::string>{
                                 "label width 255 taken as 75", "label lines 255 taken as 9",
                                 "lines between records 255 taken as 9",
                                 "characters between labels 255 taken as 9", "labels across 255 taken as 5",
                                 "extra lines 255 taken as 9", "extra lines every 255 taken as 99",
                                 "line 1: list of 255 bytes runs past the record, 121 pair(s) read",
                                 "line 1: 121 pair(s) left out: no such item"}));
}

// Whatever the record holds, the format read keeps the ranges and the placement rules that need no item
// lengths, and storing it gives a record that reads back as the same format without damage.
void expect_sound(const PrintFormat& format, const std::string& where) {
  // Adds the offset and value, or the round, to each failure message below; the checks alone would
  // not tell which record failed.
  SCOPED_TRACE(where);
  EXPECT_GE(format.label_width, 0);
  EXPECT_LE(format.label_width, 75);
  EXPECT_GE(format.label_lines, 0);
  EXPECT_LE(format.label_lines, 9);
  EXPECT_GE(format.records_across, 1);
  EXPECT_LE(format.records_across, 5);
  // Only labels in use need a starting column of at least 1. The others may hold 0.
  for (int r = 1; r <= format.records_across; ++r) EXPECT_GE(format.start_column[r], 1);
  // Declared outside the loop over the lines, since an item may be placed once in the whole format
  // and not once on each line.
  std::array<int, kMaxItems + 1> seen{};
  for (int line = 1; line <= kLineLists; ++line) {
    const LineList& list = format.line_items[line];
    if (line > format.label_lines) {
      // The encoder writes such lists empty, so an item left here would also break the round trip
      // at the end.
      EXPECT_TRUE(list.empty()) << "line " << line;
    }
    for (size_t p = 0; p < list.size(); ++p) {
      // These two are fatal because the item number is used as an index into seen right after
      // them.
      ASSERT_GE(list[p].item, 1);
      ASSERT_LE(list[p].item, kMaxItems);
      EXPECT_EQ(++seen[list[p].item], 1) << "item " << list[p].item;
      EXPECT_GE(list[p].column, 1);
      EXPECT_LE(list[p].column, format.label_width);
      if (p > 0) {
        // Equal columns are allowed; only a step backwards is wrong.
        EXPECT_LE(list[p - 1].column, list[p].column);
      }
    }
  }
  FormatDamage again;
  // Mending has to be complete in one pass: the mended format, encoded and decoded again, must be
  // the same and give no findings.
  EXPECT_EQ(decode_format_record(encode_format_record(format), &again), format);
  EXPECT_TRUE(again.empty()) << again.findings.front();
}

TEST(DamagedRecordBytesTest, EveryByteValueAtEveryMeaningfulOffsetReadsAsASoundFormat) {
  PrintFormat base = address_labels();
  base.name = PrintFormat().name;
  const LibraryRecordBytes sound = encode_format_record(base);
  // Fifty offsets with 256 values each make 12,800 records, each differing from a sound one in at
  // most one byte. Where a length byte is hit, the lists behind it are read from shifted
  // positions.
  for (int offset = 0; offset < 50; ++offset) {
    for (int value = 0; value < 256; ++value) {
      LibraryRecordBytes bytes = sound;
      bytes[offset] = static_cast<uint8_t>(value);
      expect_sound(decode_format_record(bytes),
                   "offset " + std::to_string(offset) + " value " + std::to_string(value));
      // Stops at the first bad record, so that one fault does not fill the log with thousands of
      // messages.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(DamagedRecordBytesTest, RandomRecordsReadAsSoundFormats) {
  // The fixed seed makes a failing round come up again in the next run.
  std::mt19937 random(1984);
  // The range 0 to 20 gives valid items and columns, but also item 0, items above 14 and odd list
  // lengths, so the mending is used as well.
  std::uniform_int_distribution<int> byte(0, 255), small(0, 20);
  for (int round = 0; round < 3000; ++round) {
    LibraryRecordBytes bytes;
    // Mostly small bytes, so that lists and pairs look plausible and reach the deeper checks.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(round % 2 ? byte(random) : small(random));
    expect_sound(decode_format_record(bytes), "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(PrintFormatTest, LoadingADamagedRecordLeavesItOnDiskAsItIs) {
  PrintFormat format = address_labels();
  ASSERT_TRUE(StoreFormat(library_, format));
  set_record_bytes(3, record_of({1, 39, 0, 0, 0, 35, 5, 1, 3, 2, 2, 3, 4, 1, 1, 20, 15}));
  const std::vector<uint8_t> before = file_bytes("CLIENTS.QSB");
  FormatDamage damage;
  const PrintFormat loaded = LoadFormat(library_, 1, &damage);
  EXPECT_EQ(loaded.line_items[1], (LineList{{1, 1}}));
  EXPECT_EQ(damage.findings, (std::vector<std::string>{"line 1: 1 pair(s) left out: no such item"}));
  // The mended format exists only in memory. The damaged bytes stay in the file until something
  // stores over them.
  EXPECT_EQ(file_bytes("CLIENTS.QSB"), before);
}

// --- Operations in memory ----------------------------------------------------------------------------

struct StartColumnsCase {
  // Column r is 1 + (r - 1) * (width + between), held to 255. With 75 and 9 that gives 1, 85, 169,
  // 253, and then 337, which becomes 255.
  const char* name;
  int across, width, between;
  std::array<int16_t, 6> before;
  std::array<int16_t, 6> after;
};

// clang-format off
const StartColumnsCase kStartColumns[] = {
    {"two of 35 with 3 between", 2, 35, 3, {0, 9, 9, 9, 9, 9}, {0, 1, 39, 9, 9, 9}},
    {"five of 75 with 9 between reach 255", 5, 75, 9, {}, {0, 1, 85, 169, 253, 255}},
    {"one across keeps the others", 1, 20, 2, {0, 7, 8, 9, 10, 11}, {0, 1, 8, 9, 10, 11}},
    {"width 0 and none between", 3, 0, 0, {}, {0, 1, 1, 1, 0, 0}},
};
// clang-format on

void PrintTo(const StartColumnsCase& c, std::ostream* os) { *os << c.name; }

class StartColumnsTest : public ::testing::TestWithParam<StartColumnsCase> {};

TEST_P(StartColumnsTest, FollowTheWidthAndTheCharactersBetween) {
  const StartColumnsCase& c = GetParam();
  PrintFormat format;
  format.records_across = static_cast<int16_t>(c.across);
  format.label_width = static_cast<int16_t>(c.width);
  format.between_chars = static_cast<int16_t>(c.between);
  // The old columns have to be there before the call, since the cases also check that entries
  // beyond records_across keep their values.
  format.start_column = c.before;
  DefaultStartColumns(format);
  EXPECT_EQ(format.start_column, c.after);
}

INSTANTIATE_TEST_SUITE_P(PrintFormat, StartColumnsTest, ::testing::ValuesIn(kStartColumns),
                         [](const auto& info) { return test_name(info.param.name); });

TEST(LinePositionsTest, LinesToPositionsPlacesEachPairAndForgetsOldPlaces) {
  PrintFormat format = address_labels();
  // The arrays have to be cleared before they are filled from the lists; otherwise item 9 would
  // come back when the positions are turned into lists again.
  format.item_line[9] = 4;  // an old placement, not in the lists
  format.item_column[9] = 2;
  LinesToPositions(format);
  std::array<int16_t, kMaxItems + 1> lines{}, columns{};
  lines[1] = 1, columns[1] = 1;
  lines[3] = 1, columns[3] = 20;
  lines[2] = 3, columns[2] = 5;
  EXPECT_EQ(format.item_line, lines);
  EXPECT_EQ(format.item_column, columns);
}

TEST(LinePositionsTest, PositionsToLinesInsertsInItemOrderBeforeTheFirstEqualOrGreaterColumn) {
  PrintFormat format = address_labels();
  format.item_line.fill(0);
  format.item_column.fill(0);
  // Line 2: item 5 at 10, item 2 at 1, item 7 at 10 (taken later, so it goes before item 5).
  format.item_line[5] = 2, format.item_column[5] = 10;
  format.item_line[2] = 2, format.item_column[2] = 1;
  format.item_line[7] = 2, format.item_column[7] = 10;
  format.item_line[4] = 5, format.item_column[4] = 3;
  PositionsToLines(format);
  EXPECT_EQ(format.line_items[1], LineList{});  // emptied: nothing is placed there now
  EXPECT_EQ(format.line_items[2], (LineList{{1, 2}, {10, 7}, {10, 5}}));
  EXPECT_EQ(format.line_items[3], LineList{});
  EXPECT_EQ(format.line_items[5], (LineList{{3, 4}}));
}

// PositionsToLines does not look at label_lines. RequiredSize still answers 3 lines for a label of
// 2, which shows that an item lies outside; encoding the format in this state would drop it.
TEST(LinePositionsTest, AnItemLeftBelowTheLabelStaysInTheFormat) {
  PrintFormat format = address_labels();
  LinesToPositions(format);
  format.label_lines = 2;  // described shorter; item 2 still sits on line 3
  PositionsToLines(format);
  EXPECT_EQ(format.line_items[3], (LineList{{5, 2}}));
  EXPECT_EQ(RequiredSize(format, item_lengths()).lines, 3);
}

// Converting in both directions must lose nothing. The sample has no two items at one column,
// where the order within a list could change.
TEST(LinePositionsTest, PositionsAndLinesGoRoundUnchanged) {
  PrintFormat format = address_labels();
  const PrintFormat before = format;
  LinesToPositions(format);
  PositionsToLines(format);
  LinesToPositions(format);
  EXPECT_EQ(format.line_items, before.line_items);
}

struct RequiredSizeCase {
  const char* name;
  // The pairs of one line have to be given in column order, as the case for the last pair relies
  // on it.
  std::vector<std::pair<int, LinePair>> pairs;  // line, pair
  // Width is the largest column + length - 1 of the last pairs, and lines is the lowest line in
  // use. Item 4 at column 40 needs 40 + 5 - 1 = 44, while the 6 lines of that case come from
  // another item.
  RequiredLabelSize size;
};

// clang-format off
const RequiredSizeCase kRequiredSizes[] = {
    {"nothing placed", {}, {0, 0}},
    {"one item at column 1", {{1, {1, 1}}}, {10, 1}},
    {"only line 3", {{3, {5, 2}}}, {24, 3}},
    {"the last pair of each line counts", {{1, {1, 2}}, {1, {21, 3}}, {2, {1, 1}}}, {22, 2}},
    {"the widest line need not be the lowest", {{1, {40, 4}}, {6, {1, 3}}}, {44, 6}},
    {"line 9", {{9, {1, 14}}}, {3, 9}},
};
// clang-format on

void PrintTo(const RequiredSizeCase& c, std::ostream* os) { *os << c.name; }

class RequiredSizeTest : public ::testing::TestWithParam<RequiredSizeCase> {};

TEST_P(RequiredSizeTest, IsWhatThePlacedItemsNeed) {
  PrintFormat format;
  for (const auto& [line, pair] : GetParam().pairs) format.line_items[line].push_back(pair);
  // No label width or label lines are set here, so the result must come from the placed pairs and
  // the item lengths alone.
  EXPECT_EQ(RequiredSize(format, item_lengths()), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(PrintFormat, RequiredSizeTest, ::testing::ValuesIn(kRequiredSizes),
                         [](const auto& info) { return test_name(info.param.name); });

// --- The hand-over block -----------------------------------------------------------------------------

TEST(FormatHandoverTest, PutsTheTwelveValuesAndTheListsAsPairBytes) {
  HandoverBlock block;
  // put_format has to clear the lines without items too, or a block used twice would carry pairs
  // over from the format before.
  block.format_lines[4] = "stale";
  put_format(address_labels(), block);
  // The numbers count from 1, so each stands one place higher than in the record: the width is
  // number 6 here and byte 5 there.
  EXPECT_EQ(block.format_numbers, (std::array<int16_t, 13>{0, 1, 39, 0, 0, 0, 35, 5, 1, 3, 2, 2, 3}));
  // Column and item as raw bytes, with 20 written as \x14. There is no length byte as in the
  // record, since the string has its own length.
  EXPECT_EQ(block.format_lines[1], std::string("\x01\x01\x14\x03", 4));
  EXPECT_EQ(block.format_lines[2], "");
  EXPECT_EQ(block.format_lines[3], std::string("\x05\x02", 2));
  EXPECT_EQ(block.format_lines[4], "");
}

TEST(FormatHandoverTest, ForTheReportRunTheStartingColumnsCountFromZero) {
  HandoverBlock block;
  put_format(address_labels(), block, ColumnsCounted::kFromZero);
  // Each of the five starting columns is lowered by 1, including those not in use, so 0 turns into
  // -1. Both directions must be given the same ColumnsCounted, or the columns come back shifted by
  // one.
  EXPECT_EQ(block.format_numbers, (std::array<int16_t, 13>{0, 0, 38, -1, -1, -1, 35, 5, 1, 3, 2, 2, 3}));
  PrintFormat expected = address_labels();
  // The block has no place for the name, so the format read from it has the default one.
  expected.name = PrintFormat().name;
  EXPECT_EQ(format_from_handover(block, ColumnsCounted::kFromZero), expected);
}

TEST(FormatHandoverTest, GoesRoundUnchanged) {
  HandoverBlock block;
  PrintFormat format = address_labels();
  put_format(format, block);
  FormatDamage damage;
  const PrintFormat back = format_from_handover(block, ColumnsCounted::kFromOne, &damage);
  format.name = back.name;
  EXPECT_EQ(back, format);
  EXPECT_TRUE(damage.empty());
}

TEST(FormatHandoverTest, ListsAfterTheLabelLinesAreEmptied) {
  PrintFormat format = address_labels();
  format.label_lines = 1;
  HandoverBlock block;
  put_format(format, block);
  EXPECT_EQ(block.format_lines[1], std::string("\x01\x01\x14\x03", 4));
  EXPECT_EQ(block.format_lines[3], "");
}

TEST(FormatHandoverTest, ABlockOutOfRangeIsMendedAsARecordIs) {
  HandoverBlock block;
  put_format(address_labels(), block);
  // The block holds 16-bit numbers, so values can come in that a record's byte cannot hold, such
  // as -4 or 300. They are held to the limits at both ends.
  block.format_numbers[6] = -4;  // width
  block.format_numbers[2] = 300;
  block.format_lines[3] = std::string("\x05\x02\x07", 3);
  FormatDamage damage;
  const PrintFormat read = format_from_handover(block, ColumnsCounted::kFromOne, &damage);
  EXPECT_EQ(read.label_width, 0);
  EXPECT_EQ(read.start_column[2], 255);
  EXPECT_TRUE(read.line_items[1].empty());
  EXPECT_TRUE(read.line_items[3].empty());
  EXPECT_EQ(damage.findings, (std::vector<std::string>{"label width -4 taken as 0",
                                                       "starting column of label 2 300 taken as 255",
                                                       "line 1: 2 pair(s) left out: outside the label",
                                                       "line 3: odd list length 3, its last byte left out",
                                                       "line 3: 1 pair(s) left out: outside the label"}));
}

}  // namespace
}  // namespace rd
