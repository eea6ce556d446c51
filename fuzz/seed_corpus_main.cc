// Writes the seed corpora of the fuzz targets: small valid inputs made by the system's own encoders and
// writers, and damaged copies of them, each in the input layout its target's file describes.
//
//   fuzz_seed_corpus OUTPUT_DIRECTORY [HELP_FILE]
//
// writes OUTPUT_DIRECTORY/<target>/<seed>; HELP_FILE (RD.HLP) gives the help file seeds their text.
// The corpora in the tree (fuzz/corpus) were made with it; a seed written by hand for a fault the
// fuzzer found is added beside them and kept.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/change_journal.h"
#include "host/raised_error.h"
#include "index/index_file_format.h"
#include "index/index_tree.h"
#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "reports/work_file_format.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"

namespace rd::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before the first seed function runs; write_seed joins every target directory
// onto it.
std::filesystem::path output;

// Creates the target's directory if it isn't there yet, so callers need no set-up and can write in
// any order. A seed of the same name is overwritten, while files with other names in the directory
// stay.
void write_seed(std::string_view target, std::string_view seed, const Bytes& bytes) {
  const std::filesystem::path directory = output / target;
  std::filesystem::create_directories(directory);
  // Binary mode matters because seeds are raw bytes: a text stream would turn a 0x0A byte into CR
  // LF on Windows and shift everything after it.
  std::ofstream out(directory / seed, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void append(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
// Takes braced lists of byte values, so calls can spell out input bytes in place. The string_view
// overload above stops a literal at its first NUL, so zero bytes have to come through this one.
void append(Bytes& bytes, std::initializer_list<uint8_t> values) { bytes.insert(bytes.end(), values); }
void append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
// Low byte first, whatever the machine: 300 (0x012C) is stored as 2C 01.
void append16(Bytes& bytes, uint16_t value) {
  append(bytes, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

// Copies a fixed-size encoded record into a vector, so that a tail can be appended to it or single
// bytes damaged.
template <size_t N>
Bytes as_bytes(const std::array<uint8_t, N>& record) {
  return Bytes(record.begin(), record.end());
}

// --- markup_fuzzer ----------------------------------------------------------------------------------

// A markup seed: the shape byte, the values, the keys and the texts as markup_fuzzer reads them.
struct MarkupSeed {
  // One to four texts: markup_input stores the count less one in two bits and reads back() without
  // a check, so an empty list is not allowed.
  std::vector<std::string> texts;
  Bytes values;  // already laid out: kind byte and the value
  // Not derived from `values`, so it must be kept equal to the number of values laid out there;
  // otherwise the bytes after them are read as something else.
  int value_count = 0;
  // Written as two bytes each, in this order, after a single count byte.
  std::vector<std::pair<uint8_t, uint8_t>> keys;
};

// Lays the parts out in the order they are read: shape, values, key count, keys, texts. Only the
// last text has no length byte, because it runs to the end of the input.
Bytes markup_input(const MarkupSeed& seed) {
  // Bits 0 and 1 hold the number of texts less one, and the value count starts at bit 2. One text
  // with three values gives 0 | 3 << 2 = 12; three texts without values give 2. The braces make
  // this a single byte, not a vector of that many zeros.
  Bytes bytes{static_cast<uint8_t>((seed.texts.size() - 1) | (seed.value_count << 2))};
  append(bytes, seed.values);
  bytes.push_back(static_cast<uint8_t>(seed.keys.size()));
  for (const auto& [character, scan] : seed.keys) append(bytes, {character, scan});
  // Stops before the last text, which is appended after the loop. Each length is one byte, so a
  // text here can have at most 255 characters.
  for (size_t t = 0; t + 1 < seed.texts.size(); ++t) {
    bytes.push_back(static_cast<uint8_t>(seed.texts[t].size()));
    append(bytes, seed.texts[t]);
  }
  append(bytes, seed.texts.back());
  return bytes;
}

// Kind 0, a length byte, then the characters. The length is cast to one byte, so texts must stay
// below 256 characters.
Bytes text_value(std::string_view text) {
  Bytes bytes{0, static_cast<uint8_t>(text.size())};
  append(bytes, text);
  return bytes;
}
// Kind 1 and the two's complement value, low byte first: -1 becomes 1, FF, FF.
Bytes integer_value(int16_t value) {
  Bytes bytes{1};
  append16(bytes, static_cast<uint16_t>(value));
  return bytes;
}
// Kind 2 and the bytes of the float exactly as this machine holds them, so unlike append16 the
// byte order is that of the machine making the seeds.
Bytes number_value(float value) {
  Bytes bytes{2};
  uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
  return bytes;
}

void markup_seeds() {
  write_seed("markup_fuzzer", "display-codes",
             markup_input({{"[CL]ROSTER DESK[M0534H]v2.00[L][R][S05]Done[V41][B]<>"}, {}, 0, {}}));
  // The lambda lays out one text and two numbers, and the 3 after it must match them.
  write_seed(
      "markup_fuzzer", "menu-display-fields",
      markup_input({{"[M2210L]Current file:[S21]Records used       Remaining[H]<A002400O003805O005705!"},
                    [] {
                      Bytes v = text_value("MEMBERS ");
                      append(v, number_value(12));
                      append(v, number_value(4088.5f));
                      return v;
                    }(),
                    3,
                    {}}));
  // Seven key pairs; 8 and 13 are the ASCII backspace and carriage return, so the first field is
  // edited before it is ended and the second gets its own return.
  write_seed("markup_fuzzer", "input-text-and-yes-no",
             markup_input({{"[CL][M0501]Name: <A050805Y060801>"},
                           [] {
                             Bytes v = text_value("SMITH     ");
                             append(v, integer_value(-1));
                             return v;
                           }(),
                           2,
                           {{'J', 0}, {'o', 0}, {0, 75}, {8, 0}, {13, 0}, {'n', 0}, {13, 0}}}));
  write_seed(
      "markup_fuzzer", "input-numbers-and-paste",
      markup_input({{"[M1001]Count <N101105O111108>"},
                    [] {
                      Bytes v = integer_value(12);
                      append(v, number_value(2.5f));
                      return v;
                    }(),
                    2,
                    {{'4', 0}, {'2', 0}, {13, 0}, {5, 255}, {'1', '2'}, {'.', '5'}, {'x', 0}, {13, 0}}}));
  // The field list is split over three texts and only makes sense when they are read as one
  // stream: "<", "i2400" and "01>" join to "<i240001>".
  write_seed("markup_fuzzer", "field-list-across-texts",
             markup_input({{"[M2401]Press RETURN to continue <", "i2400", "01>"}, {}, 0, {{13, 0}}}));
  // One character is typed before ASCII 27 (escape), so the first field has already been touched
  // when the input is given up.
  write_seed("markup_fuzzer", "escape-keeps-values",
             markup_input({{"<C010110A020120>"},
                           [] {
                             Bytes v = text_value("abcdefghij");
                             append(v, text_value(""));
                             return v;
                           }(),
                           2,
                           {{'q', 0}, {27, 0}}}));
  // The first text ends inside an open bracket, and the next one begins with a new bracket.
  write_seed("markup_fuzzer", "damaged-codes",
             markup_input({{"[M9901]x[V4G]y[Q]z[S7", "[M0181]a[K]b[Z]", "<X999999!"}, {}, 0, {}}));
  // The list opens in the first text and goes on in the second, but neither contains its closing
  // mark.
  write_seed("markup_fuzzer", "unclosed-list", markup_input({{"[C]<A0101", "0>A0201"}, {}, 0, {}}));
  write_seed("markup_fuzzer", "cursor-below-screen",
             markup_input({{"[M2401][R][R]below[M0000]<A000010!"}, text_value("long text value"), 1, {}}));
}

// --- index_page_fuzzer ------------------------------------------------------------------------------

constexpr char kIndexName[] = "SEED.KY1";

// An index file of `count` entries of `key_length`-byte keys, made by the tree itself; `erase_every`
// deletes every such entry again (0: none), which frees pages.
Bytes index_file(int key_length, int count, int erase_every = 0) {
  // The file lives in memory, so making seeds leaves no index files on the disk.
  MemoryFileSystem files;
  IndexTree::create(files, kIndexName, key_length, 16);
  std::unique_ptr<IndexTree> tree;
  IndexTree::open(files, kIndexName, &tree);
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i) {
    char key[32];
    // Multiplying by 7919 spreads the keys, so they arrive out of order: 00000, 07919, 15838 for
    // length 5. The width only pads and never cuts, so for length 3 the next line keeps the first
    // three digits: i = 1 (7919) and i = 10 (79190) both give "791", equal keys with different
    // records. The buffer limits key_length to 31.
    std::snprintf(key, sizeof key, "%0*d", key_length, (i * 7919) % 100000);
    // Records are numbered from 3. Each entry is kept because erase needs the same key and record
    // that were inserted.
    entries.push_back({std::string(key, key_length), static_cast<int16_t>(3 + i)});
    tree->insert(entries.back());
  }
  // Testing erase_every first keeps a step of 0 from looping forever. With 300 entries and a step
  // of 2, entries 0, 2, ... 298 go, half of them.
  for (int i = 0; erase_every && i < count; i += erase_every) tree->erase(entries[i]);
  // Has to be read before the reset below, because the header belongs to the tree. The bytes are
  // copied only after the tree is gone, so the copy is the file as the closed tree leaves it.
  const uint32_t pages = tree->header().page_count;
  tree.reset();
  Bytes file = *files.bytes_of(kIndexName);
  // Brings the image to exactly the pages the header counts, so that as_chunks can step through it
  // in whole pages.
  file.resize(static_cast<size_t>(pages) * kPageSize);
  return file;
}

// The file as index_page_fuzzer's chunks: each page cut after its last byte that is not zero.
Bytes as_chunks(const Bytes& file, uint8_t mode) {
  // Two leading bytes, the mode and the page count; the count is one byte, so files must stay
  // below 256 pages.
  Bytes bytes{mode, static_cast<uint8_t>(file.size() / kPageSize)};
  for (size_t page = 0; page * kPageSize < file.size(); ++page) {
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(page * kPageSize);
    // Walks back from the page's end over its zeros. A page of nothing but zeros ends at 0 and is
    // stored as a length of 0 with no bytes, yet it still counts as a page.
    size_t used = kPageSize;
    while (used > 0 && begin[used - 1] == 0) --used;
    append16(bytes, static_cast<uint16_t>(used));
    bytes.insert(bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(used));
  }
  return bytes;
}

// Changes for the end of a file seed: insert or delete (flag byte), key byte, record byte.
Bytes index_changes() { return {0, 'A', 1, 0, 'B', 2, 1, 'A', 1, 0, '0', 3, 1, 'Z', 4}; }

// Builds its seeds from three trees: 12 short keys that fit one leaf, 200 longer keys for two
// levels, and 300 keys with half of them erased. Single pages are cut out of the images first;
// whole files, sound and damaged, follow.
void index_seeds() {
  const Bytes small = index_file(5, 12);
  Bytes leaf{2, 4, 1, 0};  // one page, sealed, key length 5, page count 2
  // Page 0 is the header, so the only leaf is page 1, the second kPageSize bytes. Its trailing
  // zeros are dropped below to keep the seed short.
  leaf.insert(leaf.end(), small.begin() + kPageSize, small.begin() + 2 * kPageSize);
  while (!leaf.empty() && leaf.back() == 0) leaf.pop_back();
  write_seed("index_page_fuzzer", "leaf-page", leaf);
  Bytes header{2, 4, 1, 0};
  header.insert(header.end(), small.begin(), small.begin() + 64);
  write_seed("index_page_fuzzer", "header-page", header);

  const Bytes two_level = index_file(10, 200);
  // As in the leaf seed, the second byte is the key length less one: 9 for the 10-byte keys of
  // this tree.
  Bytes interior{2, 9, 16, 0};
  // The header holds the root's page number at byte 20, low byte first. Reading it from there
  // keeps the seed right if the tree puts its root on another page. Two bytes are enough for a
  // file this small.
  const uint32_t root = two_level[20] | (two_level[21] << 8);
  interior.insert(interior.end(), two_level.begin() + root * kPageSize,
                  two_level.begin() + root * kPageSize + 80);
  write_seed("index_page_fuzzer", "interior-page", interior);

  Bytes small_file = as_chunks(small, 1);
  // The changes can follow the pages directly, because the page count and the chunk lengths tell
  // where the pages end.
  append(small_file, index_changes());
  write_seed("index_page_fuzzer", "one-leaf-file", small_file);
  write_seed("index_page_fuzzer", "two-level-file", as_chunks(two_level, 1));
  // Keys of three digits repeat here, so the deletions also meet entries that differ only in their
  // record number.
  Bytes with_free = as_chunks(index_file(3, 300, 2), 1);
  append(with_free, index_changes());
  write_seed("index_page_fuzzer", "free-pages-file", with_free);

  Bytes flipped = two_level;
  // Flipping this bit takes a digit out of the digit range: '3' (0x33) becomes 0x13 and sorts
  // before every digit.
  flipped[kPageSize + 40] ^= 0x20;  // a key byte of the first leaf, its checksum made right again
  write_seed("index_page_fuzzer", "damaged-key-sealed", as_chunks(flipped, 3));
  // The same bytes as the seed above; only the mode differs. In mode 1 the stored checksum is
  // still the one made for the old key.
  write_seed("index_page_fuzzer", "damaged-key-unsealed", as_chunks(flipped, 1));
  Bytes changing = small;
  // Byte 13 of the header page holds the file's state. Mode 3 is used again, so that the seed is
  // not stopped at the checksum before its state counts.
  changing[13] = kStateChanging;
  write_seed("index_page_fuzzer", "state-changing", as_chunks(changing, 3));
  Bytes cut = as_chunks(two_level, 1);
  cut[1] = 2;  // only the header and one page
  // The most that two pages can take: mode and count, two 16-bit lengths and two full pages. Pages
  // whose zeros were cut take less, so the start of the next chunk may remain after them.
  cut.resize(2 + 2 * 2 + 2 * kPageSize);
  write_seed("index_page_fuzzer", "file-cut-short", cut);

  // A header made from fields over two leaves, chained, of key length 2.
  Bytes fields{5, 1, 1, 1, 4, 0, 0, 2};
  for (uint32_t page : {1u, 2u}) {
    IndexPage leaf_page;
    // The two leaves point at each other, 1 to 2 and 2 to 1. A 0 means no neighbour; it can't be
    // mistaken for a leaf because page 0 is the header.
    leaf_page.prev = page == 2 ? 1 : 0;
    leaf_page.next = page == 1 ? 2 : 0;
    // Keys must be exactly two characters, the length given to encode_page, and must rise along
    // the chain: AA, BB, then MM, NN.
    leaf_page.entries = {{page == 1 ? "AA" : "MM", 3}, {page == 1 ? "BB" : "NN", 4}};
    uint8_t bytes[kPageSize];
    encode_page(leaf_page, 2, bytes);
    // Each leaf is stored as in as_chunks, a 16-bit length (18 00) before the bytes, but with a
    // fixed 24 bytes from the front of the encoded page.
    append16(fields, 24);
    fields.insert(fields.end(), bytes, bytes + 24);
  }
  write_seed("index_page_fuzzer", "header-from-fields", fields);
}

// --- file_definition_fuzzer and library_directory_fuzzer --------------------------------------------

FileDefinition members_definition() {
  FileDefinition definition;
  definition.title = "MEMBERS                  ";
  const char* names[] = {"NAME", "STREET", "CITY", "ZIP", "PHONE"};
  const int lengths[] = {20, 25, 15, 5, 12};
  // Items are numbered from 1 and the local tables from 0, hence the i - 1.
  for (int i = 1; i <= 5; ++i) {
    // Names are padded with spaces to the full width. None may be longer than kItemNameWidth, or
    // the unsigned subtraction wraps to a huge count.
    definition.item_names[i] =
        std::string(names[i - 1]) + std::string(kItemNameWidth - std::strlen(names[i - 1]), ' ');
    definition.item_lengths[i] = static_cast<int16_t>(lengths[i - 1]);
  }
  // The arguments are the index and then the item: index 1 is on NAME, index 2 on ZIP.
  definition.set_index_item(1, 1);
  definition.set_index_item(2, 4);
  return definition;
}

// Damage is made in two ways: by changing the definition before it is encoded, where the encoder
// can still express it, or by overwriting bytes of the finished record.
void definition_seeds() {
  write_seed("file_definition_fuzzer", "members", as_bytes(encode_file_definition(members_definition())));
  FileDefinition widest = members_definition();
  for (int i = 1; i <= kMaxItems; ++i) widest.item_lengths[i] = 250;
  widest.set_index_item(3, 14);
  write_seed("file_definition_fuzzer", "fourteen-wide-items", as_bytes(encode_file_definition(widest)));
  FileDefinition gap = members_definition();
  gap.item_lengths[3] = 0;  // items 4 and 5 stored after a 0
  // The second index is moved to item 5, behind the gap. A reader that stops counting at the first
  // 0 sees two items and an index on one beyond them.
  gap.set_index_item(2, 5);
  write_seed("file_definition_fuzzer", "lengths-after-a-zero", as_bytes(encode_file_definition(gap)));
  write_seed("file_definition_fuzzer", "all-zero", Bytes(kMappedRecordBytes, 0));
  write_seed("file_definition_fuzzer", "all-ff", Bytes(kMappedRecordBytes, 0xFF));
  Bytes foreign = as_bytes(encode_file_definition(members_definition()));
  foreign[39] = 20;  // the primary index names item 20
  foreign[42] = 0xAA;
  foreign[250] = 0x55;
  write_seed("file_definition_fuzzer", "index-item-outside", foreign);

  // library_directory_fuzzer: no cut (15), the directory, then operations.
  MemoryFileSystem files;
  // A real library is made and filled through LibraryFile, so the directory bytes have the form
  // the system itself writes.
  LibraryFile library = create_library_file(files, "SEED", members_definition());
  library.AddDirectoryEntry("LABELS", DirectoryHalf::kFormats);
  library.AddDirectoryEntry("WIDE", DirectoryHalf::kFormats);
  library.AddDirectoryEntry("ALL", DirectoryHalf::kReports);
  library.AddDirectoryEntry("BY ZIP", DirectoryHalf::kReports);
  library.FreeDirectoryEntry(3);
  const Bytes directory = as_bytes(library.read_directory());
  Bytes operations;
  append(operations, {8, 1});                                  // find the name of entry 2, formats
  append(operations, {12, 15});                                // find the name of entry 16, reports
  append(operations, {1, 6}), append(operations, "ENVELOPE");  // add, formats (cut to 8)
  append(operations, {5, 3}), append(operations, "NEW");       // add, reports
  append(operations, {3, 0});                                  // list
  append(operations, {2, 1, 17});                              // free record 17
  append(operations, {2, 1, 40});                              // free record 40: refused
  append(operations, {9, 1});                                  // add the name of entry 2 again
  append(operations, {3, 0});
  Bytes seed{15};
  append(seed, directory);
  append(seed, operations);
  write_seed("library_directory_fuzzer", "formats-and-reports", seed);

  Bytes full{15};
  Bytes full_directory(kMappedRecordBytes, 0);
  // Fills 28 slots of nine bytes, an eight-character name and one more byte. Entry 2 takes bytes
  // 18 to 26: the name in 18 to 25 and the 27 at 26.
  for (int entry = 0; entry < 28; ++entry) {
    std::string name = "NAME" + std::to_string(entry);
    name.resize(kDirectoryNameWidth, ' ');
    std::copy(name.begin(), name.end(), full_directory.begin() + 9 * entry);
    full_directory[9 * entry + 8] = 27;
  }
  append(full, full_directory);
  // One add for each half, neither of which has a free slot left, and then a listing.
  append(full, {1, 4}), append(full, "MORE"), append(full, {5, 4}), append(full, "MORE"),
      append(full, {3, 0});
  write_seed("library_directory_fuzzer", "both-halves-full", full);

  Bytes misaligned{15};
  Bytes skewed(kMappedRecordBytes, ' ');
  // Slots start at multiples of 9 and the second half at 14 * 9 = 126. The zeros cover bytes 120
  // to 134: the last six bytes of one slot and the whole of the next. A search that ignored the
  // slot borders would find nine zeros at 120 already.
  std::fill(skewed.begin() + 120, skewed.begin() + 135, 0);  // nine zero bytes across the halves' border
  // At offset 4 the entry covers bytes 4 to 12, across the border between the first two slots, so
  // the name is in the directory but not in a slot of its own.
  std::copy_n("ODD     \x1b", 9, skewed.begin() + 4);
  append(misaligned, skewed);
  append(misaligned, {1, 3}), append(misaligned, "ODD"), append(misaligned, {5, 3}),
      append(misaligned, "ODD");
  append(misaligned, {0, 3}), append(misaligned, "ODD"), append(misaligned, {3, 0});
  write_seed("library_directory_fuzzer", "damaged-misaligned", misaligned);
  // The braces are a list of two bytes, so the seed has nothing after its first two values.
  write_seed("library_directory_fuzzer", "file-cut-short", {3, 200});
}

// --- format_record_fuzzer and report_record_fuzzer --------------------------------------------------

PrintFormat address_format() {
  PrintFormat format;
  format.label_width = 35;
  format.label_lines = 4;
  format.skip_lines = 1;
  format.between_chars = 2;
  format.records_across = 2;
  format.extra_lines = 3;
  format.extra_every = 2;
  format.line_items[1] = {{1, 1}};
  format.line_items[2] = {{1, 2}};
  // Each pair is a start column and an item. Item 4 has 5 characters in the lengths of label_tail,
  // so it takes columns 1 to 5, column 6 stays blank and item 3 starts at 7.
  format.line_items[3] = {{1, 4}, {7, 3}};
  DefaultStartColumns(format);
  return format;
}

// Item lengths, options and label texts after a format record.
Bytes label_tail(uint8_t options, int labels) {
  // Fourteen item lengths: the five of members_definition, which must be kept in step by hand, and
  // zeros for the unused items.
  Bytes bytes{20, 25, 15, 5, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The options take the low three bits and the label count the rest, so options must not exceed 7
  // nor labels 31. Options 7 with 3 labels give 7 | 24 = 31.
  bytes.push_back(static_cast<uint8_t>(options | (labels << 3)));
  for (int label = 0; label < labels; ++label) {
    // Six texts a label, each behind its length byte; the two empty ones are still written, as a
    // length of 0.
    for (const char* text : {"ADA LOVELACE", "12 ST JAMES SQ  ", "LONDON", "SW1", "", ""}) {
      bytes.push_back(static_cast<uint8_t>(std::strlen(text)));
      append(bytes, text);
    }
  }
  return bytes;
}

ReportDefinition zip_report() {
  ReportDefinition report;
  // Fills the whole report first, so the assignments below replace only what this report sets
  // differently.
  DefaultReport(report, std::string(kOutputFileWidth, ' '));
  report.format_name = "LABELS  ";
  report.device_letter = "D";
  report.output_file_name = "ZIPS      ";
  report.copies = 2;
  report.profile[sort_item_entry(1)] = 4;
  // Two criteria: item 4 at least "10000", and item 3 containing "SPRING". The kDone at the third
  // conjunction ends the list. Criteria count from 1 but values from 0, so criterion c has its
  // value in values[c - 1].
  report.profile[conjunction_entry(1)] = conjunction::kForWhich;
  report.profile[item_entry(1)] = 4;
  report.profile[comparison_entry(1)] = comparison::kEqualOrGreater;
  report.profile[conjunction_entry(2)] = conjunction::kGroupAnd;
  report.profile[item_entry(2)] = 3;
  report.profile[comparison_entry(2)] = comparison::kContains;
  report.profile[conjunction_entry(3)] = conjunction::kDone;
  report.values[0] = "10000";
  report.values[1] = "SPRING";
  return report;
}

void format_and_report_seeds() {
  Bytes address = as_bytes(encode_format_record(address_format()));
  append(address, label_tail(0, 5));
  write_seed("format_record_fuzzer", "address-labels", address);
  Bytes compressed = as_bytes(encode_format_record(address_format()));
  append(compressed, label_tail(7, 3));
  write_seed("format_record_fuzzer", "address-labels-compressed", compressed);
  // Nothing follows the record here, so item lengths, options and label texts are missing from the
  // input.
  write_seed("format_record_fuzzer", "new-format", as_bytes(encode_format_record(PrintFormat{})));

  // Encoded sound and then overwritten byte by byte, so each damaged value stands in an otherwise
  // well-formed record.
  Bytes damaged = as_bytes(encode_format_record(address_format()));
  damaged[5] = 90;  // label width above 75
  damaged[9] = 0;   // no labels across
  damaged[12] = 3;  // odd length of line 1
  damaged[17] = 1;  // an item placed twice
  append(damaged, label_tail(1, 2));
  write_seed("format_record_fuzzer", "damaged-values-and-lists", damaged);
  Bytes runs_past(kMappedRecordBytes, 0);
  runs_past[5] = 75, runs_past[6] = 9, runs_past[9] = 5;
  runs_past[12] = 250;  // line 1 runs past the record
  // Fills the rest of the record with pairs, a column below 80 and an item below 16. Starting at
  // 13, the second byte of the last pair stays inside only as long as the record has an odd number
  // of bytes.
  for (size_t i = 13; i < runs_past.size(); i += 2)
    runs_past[i] = static_cast<uint8_t>(i % 80), runs_past[i + 1] = static_cast<uint8_t>(i % 16);
  write_seed("format_record_fuzzer", "list-past-the-record", runs_past);

  Bytes report{5, 5, 1, 4, 0};
  append(report, as_bytes(encode_report_record(zip_report())));
  // The fourteen item lengths follow the record, as they do in label_tail.
  append(report, {20, 25, 15, 5, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  write_seed("report_record_fuzzer", "zip-report", report);
  ReportDefinition fresh;
  DefaultReport(fresh, std::string(kOutputFileWidth, ' '));
  Bytes default_report{3, 3, 1, 0, 0};
  append(default_report, as_bytes(encode_report_record(fresh)));
  write_seed("report_record_fuzzer", "default-report", default_report);

  Bytes damaged_report{5, 2, 1, 2, 3};
  LibraryRecordBytes bytes = encode_report_record(zip_report());
  bytes[23] = 20;   // reverse item 20
  bytes[24] = 50;   // 50 copies
  bytes[26] = 9;    // sort item 2 is item 9 of a list of 5
  bytes[29] = 7;    // criterion 1 compares item 7
  bytes[59] = 240;  // value 1 runs past the record
  append(damaged_report, as_bytes(bytes));
  write_seed("report_record_fuzzer", "damaged-items-and-values", damaged_report);
  Bytes ten{14, 14, 1, 2, 3};
  ReportDefinition full = zip_report();
  // Spreads the codes over the criteria: conjunctions run 0, 3, 4, 1, 2, 3 ... and comparisons 2,
  // 3, ... 7, 1, 2 ... The loop also overwrites the kDone that zip_report left at the third
  // conjunction, which would have ended the list early.
  for (int c = 1; c <= kMaxCriteria; ++c) {
    full.profile[conjunction_entry(c)] = static_cast<int16_t>(c == 1 ? 0 : 1 + c % 4);
    full.profile[item_entry(c)] = static_cast<int16_t>(c);
    full.profile[comparison_entry(c)] = static_cast<int16_t>(1 + c % 7);
    // Seventeen equal letters, a different one for each criterion: B for the first, C for the
    // second.
    full.values[c - 1] = std::string(17, static_cast<char>('A' + c));
  }
  full.profile[kClosingEntry] = 9;
  append(ten, as_bytes(encode_report_record(full)));
  write_seed("report_record_fuzzer", "ten-criteria", ten);
}

// --- data_file_fuzzer -------------------------------------------------------------------------------

// A data file of three items made and changed through the storage layer, as data_file_fuzzer's input
// with `operations` (pairs of bytes) before the file.
Bytes data_input(const Bytes& operations, int reserved, int add, int release_every,
                 Bytes (*damage)(Bytes) = nullptr) {
  RecordLayout layout;
  layout.item_count = 3;
  layout.item_lengths[1] = 10, layout.item_lengths[2] = 6, layout.item_lengths[3] = 2;
  // The items take 10 + 6 + 2 = 18 characters and the record three bytes more. The damage in
  // data_seeds relies on this 21 to find a record.
  layout.record_length = 21;
  MemoryFileSystem files;
  CreateDataFile(files, "SEED", layout, reserved);
  {
    // The inner block closes the data file before its bytes are copied below.
    DataFile data = OpenDataFile(files, "SEED", layout);
    std::vector<int> added;
    for (int i = 0; i < add; ++i) {
      // The order counts: allocate a number, fill the shared record buffer, then write the buffer
      // under that number.
      const int record = data.AllocateRecord();
      data.record().values[1] = "NAME " + std::to_string(i);
      data.record().values[2] = "CITY";
      data.record().values[3] = "NY";
      data.record().copies = static_cast<int16_t>(i % 3);
      data.WriteRecord(record);
      added.push_back(record);
    }
    // A step of 0 releases nothing. Eight records with a step of 3 release the first, fourth and
    // seventh added, which leaves gaps between records in use.
    for (size_t i = 0; release_every && i < added.size(); i += release_every) data.ReleaseRecord(added[i]);
  }
  Bytes file = *files.bytes_of("SEED.DAT");
  if (damage) file = damage(file);
  // The item count, then each length less one: 9, 5 and 1 for 10, 6 and 2.
  Bytes bytes{3, 9, 5, 1};  // three items of 10, 6 and 2 characters
  // Counts pairs, not bytes, so operations must have an even length: the twelve bytes of
  // data_seeds give 6.
  bytes.push_back(static_cast<uint8_t>(operations.size() / 2));
  append(bytes, operations);
  append(bytes, file);
  return bytes;
}

void data_seeds() {
  const Bytes operations{0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 0, 0};
  write_seed("data_file_fuzzer", "new-file", data_input(operations, 6, 0, 0));
  write_seed("data_file_fuzzer", "records-in-use", data_input(operations, 8, 5, 0));
  write_seed("data_file_fuzzer", "release-chain", data_input(operations, 10, 8, 3));
  // As many records are added as were reserved, and the two operations then meet a file without
  // spare room.
  write_seed("data_file_fuzzer", "full-file", data_input({0, 0, 0, 0}, 3, 3, 0));
  write_seed("data_file_fuzzer", "high-record-past-capacity", data_input(operations, 4, 2, 0, [](Bytes file) {
               file[3] = 40;
               return file;
             }));
  write_seed("data_file_fuzzer", "chain-loops", data_input(operations, 8, 6, 2, [](Bytes file) {
               // The number of the first free record is at bytes 5 and 6, low byte first. Records
               // were released above (6 added, every second one), so it is not 0 and the offset
               // below stays inside the file.
               const int free_head = file[5] | (file[6] << 8);
               // Record n starts at (n - 1) * 21, so a head of 3 is at byte 42. A free record
               // keeps its link in its first two bytes; the next line clears the high one, so the
               // link is the head's own number.
               file[(free_head - 1) * 21] = static_cast<uint8_t>(free_head);  // the head links to itself
               file[(free_head - 1) * 21 + 1] = 0;
               return file;
             }));
  write_seed("data_file_fuzzer", "used-count-wrong", data_input(operations, 8, 4, 0, [](Bytes file) {
               file[7] = 0;
               return file;
             }));
  write_seed("data_file_fuzzer", "file-cut-short", data_input(operations, 8, 4, 0, [](Bytes file) {
               // Takes off one 21-byte record and nine bytes more, so the cut falls inside a
               // record and not between two.
               file.resize(file.size() - 30);
               return file;
             }));
  // An item count of 0, so no lengths follow, then a count of 2 and two operation pairs of zeros.
  // The file begins with the eight bytes appended next and is filled up with 40 zeros.
  Bytes no_items{0, 2, 0, 0, 0, 0};
  append(no_items, Bytes{3, 0, 1, 2, 0, 0, 0, 0});
  no_items.resize(no_items.size() + 40, 0);
  write_seed("data_file_fuzzer", "no-items", no_items);
}

// --- help_file_fuzzer and work_file_fuzzer ----------------------------------------------------------

void help_seeds(const std::filesystem::path& help_file) {
  Bytes lines;
  for (int i = 1; i <= 25; ++i) append(lines, "[H]Line[L] " + std::to_string(i) + "\r\n");
  write_seed("help_file_fuzzer", "two-pages", lines);
  write_seed("help_file_fuzzer", "form-feeds", [] {
    Bytes bytes;
    append(bytes, "Page one\r\n\f\r\nPage two\nno line end at the end\f");
    return bytes;
  }());
  write_seed("help_file_fuzzer", "empty", {});
  write_seed("help_file_fuzzer", "markup-lines", [] {
    Bytes bytes;
    append(bytes,
           "[M2401]bottom row\r\n[C]cleared[R]\r\n[S99][V41]\r\nfield <A010105> here\r\n[M9999]bad\r\n");
    return bytes;
  }());
  // Without a HELP_FILE argument the path is empty and the open fails, so the seed is left out
  // quietly and the others are still written.
  std::ifstream in(help_file, std::ios::binary);
  if (in) {
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes the first 3000 bytes at most; the cut may fall inside a line or a markup code.
    text.resize(std::min<size_t>(text.size(), 3000));
    write_seed("help_file_fuzzer", "installed-help-start", text);
  }

  // work_file_fuzzer: text length, buffer size, stretch flags, lines to skip, bytes past the end.
  MemoryFileSystem files;
  WorkFileWriter writer(files.open_bytes(kSortOutputFile, OpenMode::kReplace), kSortOutputFile);
  // Key texts must all have six characters, the length given as the first byte of the seeds below.
  // Suffixes repeat after ten lines, so SMITH0 and SMITH1 come twice with different records.
  // Records are 3 + (997 * i) % 32767, so i = 1 gives 1000.
  for (int i = 0; i < 12; ++i)
    writer.write_line(i == 3 ? "A\"B,CD" : "SMITH" + std::to_string(i % 10), 3 + 997 * i % 32767);
  // The highest record number a line may hold.
  writer.write_line("ZZZZZZ", 32767);
  // Needed before the bytes are fetched, as the writer may still hold lines back.
  writer.flush();
  const Bytes lines_file = *files.bytes_of(kSortOutputFile);
  Bytes sound{6, 0, 0, 0, 0};
  append(sound, lines_file);
  write_seed("work_file_fuzzer", "sound-lines", sound);
  // A 20-byte buffer and flag bit 0 with 4 lines to skip: the stretch begins after the fourth line
  // end, at the line of SMITH4.
  Bytes small_buffer{6, 20, 1, 4, 0};
  append(small_buffer, lines_file);
  write_seed("work_file_fuzzer", "stretch-small-buffer", small_buffer);
  // Flag bit 1 puts the end of the stretch 30 bytes past the file, so the reading must end in a
  // damage error.
  Bytes cut{6, 0, 2, 0, 30};
  append(cut, lines_file);
  write_seed("work_file_fuzzer", "file-shorter-than-stretch", cut);
  Bytes empty_keys{0, 0, 0, 0, 0};
  append(empty_keys, "\"\",1\r\n\"\",22\r\n");
  write_seed("work_file_fuzzer", "empty-key-texts", empty_keys);
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"damaged-no-line-end", "\"ABC\",12\"ABC\",13\r\n"},
           {"damaged-quote-inside", "\"A\"C\",12\r\n"},
           {"damaged-record-zero", "\"ABC\",0\r\n"},
           {"damaged-record-too-big", "\"ABC\",40000\r\n"},
           {"damaged-lone-lf", "\"ABC\",7\n\"ABD\",8\r\n"},
       }) {
    // The key length is 3 for each of these, so the lines fit the length and fail only for the
    // reason in their name.
    Bytes damaged{3, 0, 0, 0, 0};
    append(damaged, text);
    write_seed("work_file_fuzzer", name, damaged);
  }
}

// Journals as a change of LIST leaves them when it dies before its commit: one that overwrites bytes of
// the data file and grows it, and one that also creates an index file.
void journal_seeds() {
  for (const bool creates : {false, true}) {
    MemoryFileSystem files;
    Bytes data(1536);
    // Neighbouring bytes differ and the pattern repeats only every 256 bytes (1, 8, 15 ...), so
    // old contents can be told from the 'X' bytes written over them.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    files.put("LIST.DAT", data);
    Bytes journal;
    {
      JournaledFileSystem journaled(files);
      journaled.begin_change("LIST.JNL");
      const Bytes junk(700, 'X');
      // From 1000 to 1700 in a file of 1536 bytes: 536 bytes are overwritten and 164 added, so one
      // write needs old bytes saved and the old size restored.
      journaled.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(1000, junk);
      if (creates) journaled.open_bytes("LIST.KY2", OpenMode::kCreate)->write_at(0, junk);
      // Grown by taking room: the journal goes to the disk first (the writes are held until then).
      journaled.open_bytes("LIST.DAT", OpenMode::kUpdate)->reserve(2048);
      // Must be read inside the block, while the change is still open.
      journal = *files.bytes_of("LIST.JNL");
    }  // the change is abandoned here; the journal as it stood is the seed
    write_seed("journal_fuzzer", creates ? "overwrite-grow-and-create" : "overwrite-and-grow", journal);
  }
  // The same change cut short in the list's kept journal: rolled back, the journal stays, idle.
  {
    MemoryFileSystem files;
    files.put("LIST.DAT", Bytes(1536, 3));
    Bytes journal;
    {
      JournaledFileSystem journaled(files);
      // Has to come before begin_change, so that the change is written into the kept journal and
      // not into a new one.
      journaled.keep_journal("LIST.JNL", 2048);
      journaled.begin_change("LIST.JNL");
      journaled.open_bytes("LIST.DAT", OpenMode::kUpdate)->write_at(1000, Bytes(700, 'X'));
      journaled.open_bytes("LIST.KY2", OpenMode::kCreate)->write_at(0, Bytes(10, 'Y'));
      // Taken before the block ends, for the same reason as above: the change has not been given
      // up yet.
      journal = *files.bytes_of("LIST.JNL");
    }
    write_seed("journal_fuzzer", "kept-journal", journal);
  }
  // A deletion of the list stopped at its first removal: the journal naming every file, rolled forward
  // at the next open.
  {
    // Removes nothing, as a disk refusing every removal, so the deletion's journal stays whole.
    class RefusingRemovals : public MemoryFileSystem {
     public:
      void remove(std::string_view name) override {
        // The first removal already throws, which ends remove_all with its journal written and no
        // file gone.
        throw RaisedError(error_number::kDeviceIo, std::string(name));
      }
    } files;
    files.put("LIST.DAT", Bytes(1536, 1));
    files.put("LIST.KY1", Bytes(1024, 2));
    // Names two files that were never put there, LIST.QSB and LIST.KY2, so the journal also lists
    // names without a file behind them.
    const std::vector<std::string> names = {"LIST.QSB", "LIST.DAT", "LIST.KY1", "LIST.KY2"};
    try {
      // The error is expected and swallowed below. The temporary journaled layer is gone after
      // this statement, but `files` lives on and still holds the journal.
      JournaledFileSystem(files).remove_all("LIST.JNL", names);
    } catch (const RaisedError&) {
    }
    write_seed("journal_fuzzer", "deletion", *files.bytes_of("LIST.JNL"));
  }
  write_seed("journal_fuzzer", "empty", {});
}

}  // namespace
}  // namespace rd::fuzz

// Returns 2 with a usage line when the output directory is missing. The seed functions share
// nothing but `output`, each building its own in-memory files, so their order is free once it is
// set.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY [HELP_FILE]\n", argv[0]);
    return 2;
  }
  rd::fuzz::output = argv[1];
  rd::fuzz::markup_seeds();
  rd::fuzz::index_seeds();
  rd::fuzz::definition_seeds();
  rd::fuzz::format_and_report_seeds();
  rd::fuzz::data_seeds();
  rd::fuzz::journal_seeds();
  // An empty path stands for no help file; help_seeds then skips only the seed taken from it.
  rd::fuzz::help_seeds(argc > 2 ? argv[2] : "");
  return 0;
}
