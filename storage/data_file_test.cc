#include "storage/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/list_names.h"
#include "storage/storage_errors.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_drive_test_util.h"

namespace rd {
namespace {

// A list of two items, NAME (5) and ZIP (3): 3 + 8 = 11 bytes, raised to a record length of 16.
class DataFileTest : public TempDriveTest {
 protected:
  DataFileTest() {
    layout_.record_length = 16;
    layout_.item_count = 2;
    layout_.item_lengths[1] = 5;
    layout_.item_lengths[2] = 3;
  }

  std::vector<uint8_t> record_bytes(int record) {
    const std::vector<uint8_t> all = file_bytes("LIST.DAT");
    return std::vector<uint8_t>(all.begin() + (record - 1) * 16, all.begin() + record * 16);
  }
  void patch_int(int record, int offset, int16_t value) {
    patch_file("LIST.DAT", (record - 1) * 16 + offset,
               {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)});
  }
  // `header` as the program holds it, and the header as the file holds it, both as expected.
  void expect_header(const DataHeader& header, int capacity, int high, int free_head, int used) {
    EXPECT_EQ(header.capacity, capacity);
    EXPECT_EQ(header.high_record, high);
    EXPECT_EQ(header.free_head, free_head);
    EXPECT_EQ(header.used_count, used);
    const DataHeader reread = open().header();
    EXPECT_EQ(reread.capacity, capacity);
    EXPECT_EQ(reread.high_record, high);
    EXPECT_EQ(reread.free_head, free_head);
    EXPECT_EQ(reread.used_count, used);
  }
  DataHeader create(int reserved) { return CreateDataFile(files_, "LIST", layout_, reserved); }
  DataFile open() { return OpenDataFile(files_, "LIST", layout_); }
  // Writes to the data file so far, through the data file operations.
  int writes() const { return files_.calls(FaultyFileSystem::Call::kWrite, "LIST.DAT"); }
  // Allocates a record holding `name` and writes it.
  int add(DataFile& data, const std::string& name) {
    const int record = data.AllocateRecord();
    data.record().copies = 1;
    data.record().values[1] = name;
    data.record().values[2] = "ZZZ";
    data.WriteRecord(record);
    return record;
  }

  FaultyFileSystem files_{fs_};
  RecordLayout layout_;
};

TEST_F(DataFileTest, CreatesTheHeaderAndBlankRecordsByteForByte) {
  set_file_bytes("LIST.DAT", std::vector<uint8_t>(1000, 0xEE));  // an older data file is replaced
  const DataHeader header = create(2);
  // clang-format off
  const std::vector<uint8_t> expected = {
      // record 1, header: capacity 4, 1, high_record 2, free_head 0, used_count 0
      0x04, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // record 2, assumed values: link 0, copies 1, "     ", "   ", five unused bytes
      0x00, 0x00, 0x01, ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0x00, 0x00, 0x00, 0x00, 0x00,
      // records 3 and 4, the same
      0x00, 0x00, 0x01, ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x01, ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0x00, 0x00, 0x00, 0x00, 0x00,
  };
  // clang-format on
  EXPECT_EQ(file_bytes("LIST.DAT"), expected);
  expect_header(header, 4, 2, 0, 0);
}

TEST_F(DataFileTest, NoRecordsReservedGivesHeaderAndAssumedValuesOnly) {
  const DataHeader header = create(0);
  EXPECT_EQ(file_bytes("LIST.DAT").size(), 32u);
  expect_header(header, 2, 2, 0, 0);
  HandoverBlock block;
  put_data_header(header, block);
  EXPECT_EQ(block.remaining_records(), 0);
  DataFile data = open();
  EXPECT_RAISES(data.AllocateRecord(), error_number::kNoRecordLeft);
}

TEST_F(DataFileTest, ReservedCountOutsideTheFileIsRefused) {
  EXPECT_RAISES(create(-1), error_number::kRecordOutsideFile);
  EXPECT_RAISES(create(32766), error_number::kRecordOutsideFile);
  EXPECT_FALSE(list_file_exists(fs_, "LIST.DAT"));
}

TEST_F(DataFileTest, LayoutThatDoesNotFitItsRecordLengthIsRefused) {
  HandoverBlock unfilled;  // record length 0
  unfilled.current_file = "LIST";
  EXPECT_RAISES(CreateDataFile(fs_, "LIST", RecordLayout::of(unfilled), 2), error_number::kDamagedFile);
  EXPECT_RAISES(OpenDataFile(fs_, unfilled), error_number::kDamagedFile);
  layout_.item_lengths[2] = 9;  // 3 + 5 + 9 = 17 bytes of fields in records of 16
  EXPECT_RAISES(create(2), error_number::kDamagedFile);
  EXPECT_RAISES(open(), error_number::kDamagedFile);
  layout_.item_lengths[2] = 3;
  layout_.record_length = 11;  // the fields fit, but no list has records below 16 bytes
  EXPECT_RAISES(create(2), error_number::kDamagedFile);
  EXPECT_RAISES(open(), error_number::kDamagedFile);
  EXPECT_FALSE(list_file_exists(fs_, "LIST.DAT"));
}

// The hand-over block is filled from a definition; one holding counts or lengths no definition gives
// still yields a layout inside the record buffer's fourteen items.
TEST_F(DataFileTest, TheLayoutOfABlockStaysWithinFourteenItemsOfNoNegativeLength) {
  struct Case {
    const char* what;
    int16_t item_count;
    int16_t item_length;  // of every item of the block
    int expected_count;
    int16_t expected_length;  // of item 1
  };
  const Case kCases[] = {
      {"item count past 14", 17, 1, 14, 1},
      {"negative item count", -3, 1, 0, 0},
      {"negative item lengths", 2, -5, 2, 0},
  };
  for (const Case& c : kCases) {
    HandoverBlock block;
    block.record_length = 32;
    block.item_count = c.item_count;
    block.item_lengths.fill(c.item_length);
    const RecordLayout layout = RecordLayout::of(block);
    EXPECT_EQ(layout.item_count, c.expected_count) << c.what;
    EXPECT_EQ(layout.item_lengths[1], c.expected_length) << c.what;
    for (int i = 1; i <= kMaxItems; ++i) EXPECT_GE(layout.item_lengths[i], 0) << c.what << ", item " << i;
  }
}

TEST_F(DataFileTest, WritesLinkCopiesAndItemsCutOrPadded) {
  create(2);
  DataFile data = open();
  EXPECT_EQ(data.AllocateRecord(), 3);
  data.record().copies = 2;
  data.record().values[1] = "SMITHSON";  // cut to 5
  data.record().values[2] = "NY";        // padded to 3
  data.WriteRecord(3);
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x02, 'S',  'M',  'I',  'T',  'H',
                                         'N',  'Y',  ' ',  0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(record_bytes(3), expected);
  const std::vector<uint8_t> header = {0x04, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(record_bytes(1), header);

  const DataRecord& read = data.ReadRecord(3);
  EXPECT_EQ(read.link, -1);
  EXPECT_TRUE(read.in_use());
  EXPECT_EQ(read.copies, 2);
  EXPECT_EQ(read.values[1], "SMITH");
  EXPECT_EQ(read.values[2], "NY ");
  const DataRecord& assumed = data.ReadRecord(2);
  EXPECT_EQ(assumed.link, 0);
  EXPECT_EQ(assumed.copies, 1);
  EXPECT_EQ(assumed.values[1], "     ");
}

// Bytes 12 to 16 follow the items and are written as zeros, even after the buffer held a record whose
// bytes there were not (a file written by some other means).
TEST_F(DataFileTest, WrittenRecordsEndInZeroBytesWhateverTheBufferLastHeld) {
  create(2);
  patch_file("LIST.DAT", 2 * 16 + 11, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE});  // record 3
  DataFile data = open();
  data.ReadRecord(3);
  data.WriteRecord(4);
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, ' ',  ' ',  ' ',  ' ',  ' ',
                                         ' ',  ' ',  ' ',  0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(record_bytes(4), expected);
}

TEST_F(DataFileTest, LastRecordReleasedIsTheFirstReused) {
  create(10);
  DataFile data = open();
  for (int expected = 3; expected <= 9; ++expected)
    EXPECT_EQ(add(data, "R" + std::to_string(expected)), expected);
  expect_header(data.header(), 12, 9, 0, 7);

  data.ReleaseRecord(5);
  data.ReleaseRecord(9);
  expect_header(data.header(), 12, 9, 9, 5);
  // The chain runs 9 -> 5 -> end; released records keep their values on disk.
  const std::vector<uint8_t> released_9 = {0x05, 0x00, 0x01, 'R',  '9',  ' ',  ' ',  ' ',
                                           'Z',  'Z',  'Z',  0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(record_bytes(9), released_9);
  EXPECT_EQ(record_bytes(5)[0], 0x00);
  EXPECT_EQ(record_bytes(5)[1], 0x00);
  EXPECT_FALSE(data.ReadRecord(9).in_use());

  EXPECT_EQ(add(data, "NEW1"), 9);
  expect_header(data.header(), 12, 9, 5, 6);
  EXPECT_EQ(add(data, "NEW2"), 5);
  expect_header(data.header(), 12, 9, 0, 7);
  EXPECT_EQ(add(data, "NEW3"), 10);  // chain empty: high_record + 1
  expect_header(data.header(), 12, 10, 0, 8);
  EXPECT_EQ(data.ReadRecord(5).values[1], "NEW2 ");
  EXPECT_EQ(data.ReadRecord(5).link, -1);
}

TEST_F(DataFileTest, FullFileGivesNoRecordLeft) {
  create(2);
  DataFile data = open();
  EXPECT_EQ(add(data, "A"), 3);
  EXPECT_EQ(add(data, "B"), 4);
  const std::vector<uint8_t> before = file_bytes("LIST.DAT");
  const int writes_before = writes();
  EXPECT_RAISES(data.AllocateRecord(), error_number::kNoRecordLeft);
  EXPECT_EQ(writes(), writes_before) << "a refused allocation writes nothing";
  EXPECT_EQ(file_bytes("LIST.DAT"), before);
  expect_header(data.header(), 4, 4, 0, 2);
}

TEST_F(DataFileTest, AllocationLeavesTheValuesAlreadyInTheBuffer) {
  create(3);
  DataFile data = open();
  add(data, "OLD");
  data.ReleaseRecord(3);
  data.ReadRecord(2);  // a new record starts from the assumed values
  data.record().values[1] = "FRESH";
  EXPECT_EQ(data.AllocateRecord(), 3);
  data.WriteRecord(3);
  EXPECT_EQ(data.ReadRecord(3).values[1], "FRESH");
  EXPECT_EQ(data.record().link, -1);
}

TEST_F(DataFileTest, AllocationCanLeaveTheHeaderForLater) {
  create(5);
  DataFile data = open();
  const std::vector<uint8_t> header = record_bytes(1);
  const int writes_before = writes();
  EXPECT_EQ(data.AllocateRecord(HeaderWrite::kLater), 3);
  EXPECT_EQ(data.AllocateRecord(HeaderWrite::kLater), 4);
  EXPECT_EQ(writes(), writes_before);
  EXPECT_EQ(record_bytes(1), header);
  EXPECT_EQ(data.header().high_record, 4);
  EXPECT_EQ(data.header().used_count, 2);
  data.WriteDataHeader();
  expect_header(data.header(), 7, 4, 0, 2);
}

// The current list is opened by `current_file` with the layout the block describes; the block's header
// copies are the program's to fill.
TEST_F(DataFileTest, TheCurrentListOpensAsTheBlockDescribesIt) {
  create(3);
  {
    DataFile data = open();
    add(data, "A");
    add(data, "B");
    data.ReleaseRecord(3);
  }
  HandoverBlock block;
  block.current_file = "LIST";
  block.record_length = 16;
  block.item_count = 2;
  block.item_lengths[1] = 5;
  block.item_lengths[2] = 3;
  DataFile data = OpenDataFile(fs_, block);
  EXPECT_EQ(data.layout().record_length, 16);
  EXPECT_EQ(data.ReadRecord(4).values[1], "B    ");
  EXPECT_EQ(block.capacity, 0) << "opening leaves the block as it was";
  put_data_header(data.header(), block);
  EXPECT_EQ(block.capacity, 5);
  EXPECT_EQ(block.high_record, 4);
  EXPECT_EQ(block.free_head, 3);
  EXPECT_EQ(block.used_count, 1);
}

TEST_F(DataFileTest, MissingDataFileIsError133AndIsNotCreated) {
  EXPECT_RAISES(open(), error_number::kDataFileMissing);
  EXPECT_FALSE(list_file_exists(fs_, "LIST.DAT"));
}

TEST_F(DataFileTest, RecordNumbersOutsideTheFileAreRefused) {
  create(2);
  DataFile data = open();
  add(data, "A");
  const int writes_before = writes();
  for (int record : {-1, 0, 1, 5, 32767}) {
    EXPECT_RAISES(data.ReadRecord(record), error_number::kRecordOutsideFile);
    EXPECT_RAISES(data.WriteRecord(record), error_number::kRecordOutsideFile);
  }
  // Only records handed out can be released: not the assumed values, nor one above high_record.
  for (int record : {1, 2, 4, 5}) EXPECT_RAISES(data.ReleaseRecord(record), error_number::kRecordOutsideFile);
  EXPECT_EQ(writes(), writes_before);
  EXPECT_EQ(file_bytes("LIST.DAT").size(), 64u);
}

TEST_F(DataFileTest, ReleasingARecordNotInUseIsRefused) {
  create(4);
  DataFile data = open();
  add(data, "A");
  add(data, "B");
  data.ReleaseRecord(4);
  const int writes_before = writes();
  EXPECT_RAISES(data.ReleaseRecord(4), error_number::kReleaseChainBroken);  // would link 4 to itself
  EXPECT_EQ(writes(), writes_before);
  expect_header(data.header(), 6, 4, 4, 1);
}

// Records 3 and 4 handed out in a file of capacity 6, record 3 released: then the link of record 3 is
// changed behind the open file's back. The allocation must refuse it, write nothing and keep the header.
TEST_F(DataFileTest, AllocationRefusesAChainRecordWithAnImpossibleLink) {
  const struct {
    const char* what;
    int16_t link;
  } kLinks[] = {
      {"the record turns up in use", -1},  {"the record links to itself", 3}, {"a link to the header", 1},
      {"a link to the assumed values", 2}, {"a link above high_record", 5},
  };
  for (const auto& c : kLinks) {
    SCOPED_TRACE(c.what);
    create(4);
    DataFile data = open();
    add(data, "A");
    add(data, "B");
    data.ReleaseRecord(3);
    patch_int(3, 0, c.link);
    const int writes_before = writes();
    EXPECT_RAISES(data.AllocateRecord(), error_number::kReleaseChainBroken);
    EXPECT_EQ(writes(), writes_before) << c.what;
    EXPECT_EQ(data.header(), (DataHeader{6, 4, 3, 1})) << c.what;
  }
}

// Records 3 and 4 in use in a file of capacity 6, then used_count damaged. An allocation or release that
// would count past what the header can hold must refuse, write nothing and leave the file as it opens,
// instead of writing a header no open accepts. Every data record counted in use while a record is left
// to hand out counts more records than high_record hands out: the open refuses that already.
TEST_F(DataFileTest, ACountThatWouldLeaveTheFileUnopenableIsRefused) {
  const struct {
    const char* what;
    int16_t used_count;
    bool allocate;  // else release record 3
    int16_t error;
    const char* detail;
    bool opens;  // else the open refuses it
  } kCases[] = {
      {"allocation with every data record counted in use", 4, true, error_number::kHighRecordBelowInUse,
       "data header: high_record 4 is below the 6 that used_count 4 and 0 released records need", false},
      {"release with no record counted in use", 0, false, error_number::kDataHeaderContradicts,
       "data header: used_count 0 with record 3 in use", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    create(4);
    {
      DataFile data = open();
      add(data, "A");
      add(data, "B");
    }
    patch_int(1, 7, c.used_count);
    const std::vector<uint8_t> before = file_bytes("LIST.DAT");
    try {
      DataFile data = open();
      EXPECT_TRUE(c.opens);
      c.allocate ? data.AllocateRecord() : (data.ReleaseRecord(3), 0);
      ADD_FAILURE() << "the count was changed";
    } catch (const RaisedError& error) {
      EXPECT_EQ(error.number(), c.error);
      EXPECT_EQ(error.detail(), c.detail);
    }
    EXPECT_EQ(file_bytes("LIST.DAT"), before);
    if (c.opens) {
      EXPECT_EQ(open().header(), (DataHeader{6, 4, 0, c.used_count}));
    }
  }
}

struct Patch {
  int record;  // patched record, from 1
  int offset;  // byte offset in it, from 0
  int16_t value;
};

struct Damage {
  const char* what;
  std::vector<Patch> patches;
  int16_t error;
  const char* detail;  // what the error says beside its number
};

// A file of capacity 7 with records 3 to 6 handed out and the chain 6 -> 4 -> end, then fields
// damaged. Opening must raise the error, with a detail that names the field found impossible; it must
// never crash, loop or write.
TEST_F(DataFileTest, DamagedHeaderOrChainIsRefusedAtOpening) {
  constexpr int16_t kContradicts = error_number::kDataHeaderContradicts;
  constexpr int16_t kChainBroken = error_number::kReleaseChainBroken;
  constexpr int16_t kShort = error_number::kDataFileShort;
  constexpr int16_t kLong = error_number::kDataFileLong;
  constexpr int16_t kAboveHigh = error_number::kHighRecordBelowInUse;
  // clang-format off
  const Damage kDamages[] = {
      {"capacity below 2", {{1, 0, 1}}, kContradicts, "data header: capacity 1"},
      {"capacity 0", {{1, 0, 0}}, kContradicts, "data header: capacity 0"},
      {"capacity negative", {{1, 0, -5}}, kContradicts, "data header: capacity -5"},
      {"capacity 32768 read as negative", {{1, 0, -32768}}, kContradicts, "data header: capacity -32768"},
      {"capacity beyond the file", {{1, 0, 8}}, kShort, "LIST.DAT holds 7 of its 8 records"},
      {"capacity below the records the file holds", {{1, 0, 6}}, kLong,
       "LIST.DAT holds 112 bytes, more than its 6 records of 16 bytes"},
      {"high_record below 2", {{1, 3, 1}}, kContradicts, "data header: high_record 1"},
      {"high_record above capacity", {{1, 3, 8}}, kContradicts, "data header: high_record 8"},
      {"free_head on the assumed values", {{1, 5, 2}}, kContradicts, "data header: free_head 2"},
      {"free_head above high_record", {{1, 5, 7}}, kContradicts, "data header: free_head 7"},
      {"free_head negative", {{1, 5, -1}}, kContradicts, "data header: free_head -1"},
      {"used_count negative", {{1, 7, -1}}, kContradicts, "data header: used_count -1"},
      {"used_count above capacity - 2", {{1, 7, 6}}, kContradicts, "data header: used_count 6"},
      {"chain link past high_record", {{4, 0, 7}}, kChainBroken, "released record 4 links to 7"},
      {"chain link to the header", {{4, 0, 1}}, kChainBroken, "released record 4 links to 1"},
      {"chain link to the assumed values", {{6, 0, 2}}, kChainBroken, "released record 6 links to 2"},
      {"chain record in use", {{4, 0, -1}}, kChainBroken, "released record 4 links to -1"},
      {"chain loops back to its head", {{4, 0, 6}}, kChainBroken, "release chain returns to record 6"},
      {"chain record links to itself", {{6, 0, 6}}, kChainBroken, "release chain returns to record 6"},
      // Records 3 and 5 in use, 4 and 6 released: lowering high_record to 4 (and the chain to record 4
      // alone) leaves record 5 in use above it, which the next addition but one would overwrite.
      {"high_record below a record in use", {{1, 3, 4}, {1, 5, 4}, {4, 0, 0}}, kAboveHigh,
       "data header: high_record 4 is below the 5 that used_count 2 and 1 released records need"},
      {"used_count counting a record too many", {{1, 7, 3}}, kAboveHigh,
       "data header: high_record 6 is below the 7 that used_count 3 and 2 released records need"},
      // With the chain empty nothing else contradicts high_record 1, and the next allocation would hand
      // out record 2, the assumed values.
      {"high_record 1, chain empty", {{1, 3, 1}, {1, 5, 0}, {1, 7, 0}}, kContradicts,
       "data header: high_record 1"},
  };
  // clang-format on
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    create(5);
    {
      DataFile data = open();
      for (int i = 0; i < 4; ++i) add(data, "X");
      data.ReleaseRecord(4);
      data.ReleaseRecord(6);
    }
    for (const Patch& patch : damage.patches) patch_int(patch.record, patch.offset, patch.value);
    const std::vector<uint8_t> before = file_bytes("LIST.DAT");
    const int writes_before = writes();
    try {
      open();
      ADD_FAILURE() << "opened";
    } catch (const RaisedError& error) {
      EXPECT_EQ(error.number(), damage.error);
      EXPECT_EQ(error.what(), "error " + std::to_string(damage.error) + ": " + damage.detail);
    }
    EXPECT_EQ(writes(), writes_before) << damage.what;
    EXPECT_EQ(file_bytes("LIST.DAT"), before) << damage.what;
  }
}

// A file of capacity 4 made with records of one length, its size changed, then opened as a
// definition of another length gives: the size tells a definition that does not fit the records (148)
// from a file cut short (145) or grown (149), as the check of a list tells them.
TEST_F(DataFileTest, ASizeThatIsNotTheCapacitysRecordsIsRefused) {
  const struct {
    const char* what;
    int written_length;  // the record length the file is made with
    int16_t zip_length;  // item 2 of the definition it is opened with: records of 11 + this, at least 16
    int extra_bytes;     // added at its end (negative: cut away)
    int16_t error;
    const char* detail;
  } kCases[] = {
      {"records longer than the definition's", 30, 3, 0, error_number::kRecordLengthDiffers,
       "LIST.DAT holds 4 records of 30 bytes, but the definition's items make records of 16"},
      {"records shorter than the definition's", 16, 12, 0, error_number::kRecordLengthDiffers,
       "LIST.DAT holds 4 records of 16 bytes, but the definition's items make records of 20"},
      {"a record appended", 16, 3, 16, error_number::kDataFileLong,
       "LIST.DAT holds 80 bytes, more than its 4 records of 16 bytes"},
      {"a part record appended", 16, 3, 5, error_number::kDataFileLong,
       "LIST.DAT holds 69 bytes, more than its 4 records of 16 bytes"},
      // 48 bytes are whole records of 16, and of 12 for the capacity: whole records of the
      // definition's length are taken as a file cut short.
      {"a record cut away", 16, 3, -16, error_number::kDataFileShort, "LIST.DAT holds 3 of its 4 records"},
      // 80 bytes are 4 records of 20 and 5 of 16: records of another length that are whole records of
      // the definition's as well are taken as a file grown.
      {"records of 20 bytes read as records of 16", 20, 3, 0, error_number::kDataFileLong,
       "LIST.DAT holds 80 bytes, more than its 4 records of 16 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RecordLayout written = layout_;
    written.record_length = c.written_length;
    CreateDataFile(files_, "LIST", written, 2);
    std::vector<uint8_t> bytes = file_bytes("LIST.DAT");
    bytes.resize(bytes.size() + c.extra_bytes, 0);
    set_file_bytes("LIST.DAT", bytes);
    RecordLayout opened = layout_;
    opened.item_lengths[2] = c.zip_length;
    opened.record_length = std::max(3 + 5 + c.zip_length, kMinRecordLength);
    try {
      OpenDataFile(files_, "LIST", opened);
      ADD_FAILURE() << "opened";
    } catch (const RaisedError& error) {
      EXPECT_EQ(error.number(), c.error);
      EXPECT_EQ(error.detail(), c.detail);
    }
    EXPECT_EQ(file_bytes("LIST.DAT"), bytes);
  }
}

// A scan reads the records in record order a block at a time (4,096 records of 16 bytes), each into the
// record buffer as ReadRecord reads it; one past the end of a file cut short after the open is refused
// when the scan comes to it.
TEST_F(DataFileTest, ScanReadsTheRecordsInOrderABlockAtATime) {
  constexpr int kLast = 9002;  // records 3 to 9002: three blocks, the last part full
  create(kLast - 2);
  DataFile data = open();
  for (int r = kFirstDataRecord; r <= kLast; ++r) {
    data.record().link = r % 3 == 0 ? -1 : 0;
    data.record().copies = static_cast<int16_t>(r % 10);
    data.record().values[1] = std::to_string(r % 100000);
    data.record().values[2] = "ZZZ";
    data.WriteRecord(r);
  }
  auto reads = [&] { return files_.calls(FaultyFileSystem::Call::kRead, "LIST.DAT"); };
  const int reads_before = reads();
  int next = kFirstDataRecord;
  data.ScanRecords(kFirstDataRecord, kLast, [&](int r, const DataRecord& record) {
    ASSERT_EQ(r, next++);
    EXPECT_EQ(record.link, r % 3 == 0 ? -1 : 0);
    EXPECT_EQ(record.copies, r % 10);
    std::string name = std::to_string(r);
    name.resize(5, ' ');
    EXPECT_EQ(record.values[1], name);
    EXPECT_EQ(record.values[2], "ZZZ");
  });
  EXPECT_EQ(next, kLast + 1);
  EXPECT_EQ(reads() - reads_before, 3);

  int visited = 0;
  data.ScanRecords(kFirstDataRecord, kFirstDataRecord - 1, [&](int, const DataRecord&) { ++visited; });
  EXPECT_EQ(visited, 0) << "an empty range reads nothing";
  EXPECT_RAISES(data.ScanRecords(1, 10, [&](int, const DataRecord&) { ++visited; }),
                error_number::kRecordOutsideFile);
  EXPECT_RAISES(data.ScanRecords(3, kLast + 1, [&](int, const DataRecord&) { ++visited; }),
                error_number::kRecordOutsideFile);
  EXPECT_EQ(visited, 0) << "a range outside the file is refused before any record is read";
  EXPECT_EQ(reads() - reads_before, 3);

  // Cut after record 5000 and half of record 5001.
  const std::vector<uint8_t> whole = file_bytes("LIST.DAT");
  set_file_bytes("LIST.DAT", std::vector<uint8_t>(whole.begin(), whole.begin() + 5000 * 16 + 8));
  next = kFirstDataRecord;
  EXPECT_RAISES(data.ScanRecords(kFirstDataRecord, kLast, [&](int r, const DataRecord&) { next = r + 1; }),
                error_number::kDataFileShort);
  EXPECT_EQ(next, 5001) << "records up to the cut are visited";
}

TEST_F(DataFileTest, ShortDataFileIsRefused) {
  create(2);
  const std::vector<uint8_t> whole = file_bytes("LIST.DAT");
  const size_t kSizes[] = {
      0,   // empty: no header at all
      8,   // part of a header
      63,  // one byte short of capacity 4 x 16
  };
  for (size_t size : kSizes) {
    set_file_bytes("LIST.DAT", std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    EXPECT_RAISES(open(), error_number::kDataFileShort);
  }
}

}  // namespace
}  // namespace rd
