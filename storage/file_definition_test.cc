/*
 * Pins down the stored form of a file definition and the values derived from it. One small list
 * serves as a FileDefinition and as a hand-written 255-byte record, and the encoding tests compare
 * the two in both directions. Further tests set lengths, names and index items directly to check
 * counts, key lengths and trimming. The last one fills a hand-over block that still holds values
 * from another list.
 */
#include "storage/file_definition.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace rd {
namespace {

void append(std::vector<uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}
// A braced list of numbers selects this overload and a string literal the one above, so the record
// can be written field by field.
void append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> values) {
  bytes.insert(bytes.end(), values.begin(), values.end());
}

// A list "CLIENTS" of two items, NAME (5) and ZIP (3), indexed on NAME with a cross index on ZIP.
FileDefinition clients_definition() {
  FileDefinition definition;
  // Title and names are left unpadded here, so the encoder has to supply the blanks that the
  // expected record shows.
  definition.title = "CLIENTS";
  definition.item_names[1] = "NAME";
  definition.item_names[2] = "ZIP";
  definition.item_lengths[1] = 5;
  definition.item_lengths[2] = 3;
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 2);
  return definition;
}

// Written out by hand rather than built with the encoder, so that a wrong offset cannot cancel
// itself out in the comparison.
std::vector<uint8_t> clients_record_bytes() {
  std::vector<uint8_t> bytes;
  append(bytes, "CLIENTS                  ");                     // 1-25 title
  append(bytes, {5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});      // 26-39 item lengths
  append(bytes, {1, 2, 0});                                       // 40-42 index items
  append(bytes, {0, 0, 0});                                       // 43-45 not used
  append(bytes, "NAME          ");                                // 46-59 item 1
  append(bytes, "ZIP           ");                                // 60-73 item 2
  for (int i = 3; i <= 14; ++i) append(bytes, "              ");  // items 3 to 14
  append(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});      // 242-255 not used
  return bytes;
}

TEST(FileDefinitionTest, EncodesLibraryRecordOneByteForByte) {
  const std::vector<uint8_t> expected = clients_record_bytes();
  // 25 + 14 + 3 + 3 + 14 x 14 + 14 = 255. A slip in the hand-written record stops the test here,
  // before a confusing mismatch.
  ASSERT_EQ(expected.size(), 255u);
  const LibraryRecordBytes bytes = encode_file_definition(clients_definition());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(FileDefinitionTest, CutsLongTextsToTheirFields) {
  FileDefinition definition = clients_definition();
  definition.title = "A TITLE THAT IS FAR TOO LONG FOR ITS FIELD";
  definition.item_names[1] = "AN ITEM NAME TOO LONG";
  const LibraryRecordBytes bytes = encode_file_definition(definition);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 25), "A TITLE THAT IS FAR TOO L");
  EXPECT_EQ(bytes[25], 5);  // the title did not run into the lengths
  EXPECT_EQ(std::string(bytes.begin() + 45, bytes.begin() + 59), "AN ITEM NAME T");
  // Item 2 starts at offset 45 + 14 = 59, so the cut name of item 1 must end just before it.
  EXPECT_EQ(std::string(bytes.begin() + 59, bytes.begin() + 62), "ZIP");
}

TEST(FileDefinitionTest, DecodesWhatItEncodesAtFullWidth) {
  const std::vector<uint8_t> stored = clients_record_bytes();
  // The fixed-size span needs exactly 255 bytes behind the pointer, which the record above
  // supplies.
  const FileDefinition definition = decode_file_definition(std::span<const uint8_t, 255>(stored.data(), 255));
  EXPECT_EQ(definition.title, "CLIENTS                  ");
  EXPECT_EQ(definition.item_names[1], "NAME          ");
  EXPECT_EQ(definition.item_names[14], "              ");
  const std::array<int16_t, 18> lengths{0, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
  EXPECT_EQ(definition.item_lengths, lengths);
  // Encoding the decoded definition again must give back every stored byte, including the padding.
  const LibraryRecordBytes again = encode_file_definition(definition);
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), stored);
}

TEST(FileDefinitionTest, ReadsByteValuesAboveOneHundredTwentySevenAsUnsigned) {
  std::vector<uint8_t> stored = clients_record_bytes();
  // Offset 25 is the length of item 1. Read as a signed byte, 200 would be -56, and item_count
  // would stop before the first item.
  stored[25] = 200;
  const FileDefinition definition = decode_file_definition(std::span<const uint8_t, 255>(stored.data(), 255));
  EXPECT_EQ(definition.item_lengths[1], 200);
  // 3 + 200 + 3, the last being the length of ZIP.
  EXPECT_EQ(definition.record_length(), 206);
}

struct DerivedCase {
  const char* what;
  std::vector<int> lengths;  // items 1 onward
  int cross_1, cross_2;
  int item_count, record_length, index_count;
};

TEST(FileDefinitionTest, DerivesCountsAndRecordLength) {
  // The third case gives 3 + 20 + 30 + 40 = 93, above the minimum of 16. The fourth has only the
  // second cross index set, which still counts: 1 + 0 + 1 = 2.
  const DerivedCase kCases[] = {
      {"total 10 is raised to 16", {5, 3, 2}, 0, 0, 3, 16, 1},
      {"three short items", {3, 4, 5}, 2, 0, 3, 16, 2},
      {"20, 30 and 40", {20, 30, 40}, 2, 3, 3, 93, 3},
      {"total 509 gives 512", {99, 99, 99, 99, 99, 14}, 0, 3, 6, 512, 2},
      {"lengths after a 0 do not count", {7, 0, 30, 40}, 0, 0, 1, 16, 1},
      {"no items", {}, 0, 0, 0, 16, 1},
      {"all fourteen", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 0, 0, 14, 143, 1},
  };
  for (const DerivedCase& c : kCases) {
    FileDefinition definition;
    // The cases number their lengths from 0 and the definition from 1, hence the shift; items
    // beyond the case's list keep length 0.
    for (size_t i = 0; i < c.lengths.size(); ++i) definition.item_lengths[i + 1] = c.lengths[i];
    definition.set_index_item(1, 1);
    definition.set_index_item(2, c.cross_1);
    definition.set_index_item(3, c.cross_2);
    EXPECT_EQ(definition.item_count(), c.item_count) << c.what;
    EXPECT_EQ(definition.record_length(), c.record_length) << c.what;
    EXPECT_EQ(definition.index_count(), c.index_count) << c.what;
  }
}

TEST(FileDefinitionTest, KeyLengthIsTheItemLengthUpToTwentyThree) {
  FileDefinition definition;
  // One item above the limit of 23, one exactly at it and one below, each the key of its own
  // index.
  definition.item_lengths[1] = 30;
  definition.item_lengths[2] = 23;
  definition.item_lengths[3] = 5;
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 2);
  definition.set_index_item(3, 3);
  EXPECT_EQ(definition.key_length(1), 23);
  EXPECT_EQ(definition.key_length(2), 23);
  EXPECT_EQ(definition.key_length(3), 5);
  definition.set_index_item(3, 0);  // no cross index 2
  EXPECT_EQ(definition.key_length(3), 0);
  // Damaged index item numbers name no item: 15 to 17 would read the index item numbers as lengths.
  for (int16_t item : {15, 17, 200}) {
    // Entry 15 holds 1, the primary's item number, so without the range check the key length would
    // come out as 1. Item 200 lies outside the array altogether.
    definition.set_index_item(2, item);
    EXPECT_EQ(definition.key_length(2), 0) << item;
  }
}

TEST(FileDefinitionTest, TrimsNamesAndFindsTheLongest) {
  FileDefinition definition;
  // The two inner blanks must survive, as the check of the trimmed title shows.
  definition.title = "TWO  WORDS";
  definition.item_names[1] = "LAST NAME";
  definition.item_names[2] = "";  // continuation of LAST NAME
  definition.item_names[3] = "STREET ADDRESS";
  // Its 18 characters would win over the 14 of STREET ADDRESS if the scan did not stop at item 4's
  // length of 0.
  definition.item_names[4] = "NOT COUNTED AT ALL";  // after a length 0
  definition.item_lengths[1] = 20;
  definition.item_lengths[2] = 10;
  definition.item_lengths[3] = 30;
  // Item 5 has a length but stands behind the gap, so it does not count either.
  definition.item_lengths[5] = 8;
  EXPECT_EQ(definition.trimmed_title(), "TWO  WORDS");
  EXPECT_EQ(definition.trimmed_name(1), "LAST NAME");
  EXPECT_EQ(definition.longest_item_name(), 14);
  // With item 3 shortened, LAST NAME is the longest at 9, which shows the value is worked out anew
  // on each call.
  definition.item_names[3] = "CITY";
  EXPECT_EQ(definition.longest_item_name(), 9);
}

TEST(PutDefinitionTest, FillsTheBlockAsSelectingTheListDoes) {
  HandoverBlock block;
  // Left-over values that the call must overwrite: the name becomes empty and the length 0.
  block.item_names[3] = "FROM AN EARLIER LIST";
  block.item_lengths[3] = 12;
  FileDefinition definition = clients_definition();
  definition.item_lengths[4] = 9;  // stored after a 0: copied, not counted
  definition.item_names[4] = "ORPHAN        ";
  put_definition(definition, block);

  EXPECT_EQ(block.item_names[0], "CLIENTS");
  EXPECT_EQ(block.item_names[1], "NAME");
  EXPECT_EQ(block.item_names[2], "ZIP");
  EXPECT_EQ(block.item_names[3], "");
  EXPECT_EQ(block.item_names[4], "");
  // Entry 4 keeps its 9 although item 4's name is emptied: the lengths are copied whole, the names
  // only up to the item count.
  const std::array<int16_t, 18> lengths{0, 5, 3, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
  EXPECT_EQ(block.item_lengths, lengths);
  EXPECT_EQ(block.item_count, 2);
  EXPECT_EQ(block.longest_item_name, 4);
  // 3 + 5 + 3 = 11 is raised to 16; counting the 9 of item 4 would give 20.
  EXPECT_EQ(block.record_length, 16);
  EXPECT_EQ(block.index_count, 2);
}

}  // namespace
}  // namespace rd
