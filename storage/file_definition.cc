// Library record 1, the file definition. Positions are counted from 1; only bytes 1-255 are mapped.
//
//   BYTES    FIELD                ENCODING
//   1-25     title                text, 25 characters, blank-padded
//   26-39    item_lengths 1..14   one byte each, item i at byte 25+i; 0 = item not defined
//   40       item_lengths 15      byte: item number of the primary index
//   41       item_lengths 16      byte: item number of cross index 1; 0 = none
//   42       item_lengths 17      byte: item number of cross index 2; 0 = none
//   43-45    -                    zero bytes
//   46-241   item_names 1..14     text, 14 characters each; item i at bytes 14i+32 to 14i+45
//   242-255  -                    zero bytes

#include "storage/file_definition.h"

#include <algorithm>

#include "storage/list_names.h"

namespace rd {
namespace {

constexpr int kTitleOffset = 0;
constexpr int kLengthsOffset = 25;  // item_lengths entry i at offset 24 + i
constexpr int kNamesOffset = 45;    // item i at offset 45 + 14 (i - 1)

std::string fit(std::string_view text, int width) {
  std::string field(text.substr(0, std::min<size_t>(text.size(), width)));
  field.resize(width, ' ');
  return field;
}

void put_text(LibraryRecordBytes& bytes, int offset, std::string_view text, int width) {
  std::string field = fit(text, width);
  std::copy(field.begin(), field.end(), bytes.begin() + offset);
}

std::string get_text(std::span<const uint8_t, kMappedRecordBytes> bytes, int offset, int width) {
  return std::string(bytes.begin() + offset, bytes.begin() + offset + width);
}

}  // namespace

FileDefinition::FileDefinition() {
  for (int i = 1; i <= kMaxItems; ++i) item_names[i] = std::string(kItemNameWidth, ' ');
}

int FileDefinition::item_count() const {
  int n = 0;
  while (n < kMaxItems && item_lengths[n + 1] > 0) ++n;
  return n;
}

int FileDefinition::record_length() const {
  int total = 3;
  for (int i = 1, n = item_count(); i <= n; ++i) total += item_lengths[i];
  return std::max(total, kMinRecordLength);
}

int FileDefinition::index_count() const { return 1 + (index_item(2) != 0) + (index_item(3) != 0); }

int FileDefinition::key_length(int j) const {
  if (j < 1 || j > kMaxIndexes) return 0;
  const int item = index_item(j);
  if (item < 1 || item > kMaxItems) return 0;
  return std::min<int>(item_lengths[item], kMaxKeyLength);
}

std::string FileDefinition::trimmed_title() const { return trim(title); }

std::string FileDefinition::trimmed_name(int item) const { return trim(item_names[item]); }

int FileDefinition::longest_item_name() const {
  int longest = 0;
  for (int i = 1, n = item_count(); i <= n; ++i) longest = std::max<int>(longest, trimmed_name(i).size());
  return longest;
}

int item_length_limit(int item, int longest_item_name) {
  return kItemLengthBase - longest_item_name - (item == 1 ? kFirstItemLess : 0);
}

LibraryRecordBytes encode_file_definition(const FileDefinition& definition) {
  LibraryRecordBytes bytes{};
  put_text(bytes, kTitleOffset, definition.title, kTitleWidth);
  for (int i = 1; i <= kMaxItems + kMaxIndexes; ++i) {
    bytes[kLengthsOffset + i - 1] = static_cast<uint8_t>(definition.item_lengths[i]);
  }
  for (int i = 1; i <= kMaxItems; ++i) {
    put_text(bytes, kNamesOffset + kItemNameWidth * (i - 1), definition.item_names[i], kItemNameWidth);
  }
  return bytes;
}

FileDefinition decode_file_definition(std::span<const uint8_t, kMappedRecordBytes> bytes) {
  FileDefinition definition;
  definition.title = get_text(bytes, kTitleOffset, kTitleWidth);
  for (int i = 1; i <= kMaxItems + kMaxIndexes; ++i)
    definition.item_lengths[i] = bytes[kLengthsOffset + i - 1];
  for (int i = 1; i <= kMaxItems; ++i) {
    definition.item_names[i] = get_text(bytes, kNamesOffset + kItemNameWidth * (i - 1), kItemNameWidth);
  }
  return definition;
}

void put_definition(const FileDefinition& definition, HandoverBlock& block) {
  const int n = definition.item_count();
  block.item_names[0] = definition.trimmed_title();
  for (int i = 1; i <= kMaxItems; ++i) {
    block.item_names[i] = i <= n ? definition.trimmed_name(i) : std::string();
  }
  for (int i = 1; i <= kMaxItems + kMaxIndexes; ++i) block.item_lengths[i] = definition.item_lengths[i];
  block.item_count = n;
  block.longest_item_name = definition.longest_item_name();
  block.record_length = definition.record_length();
  block.index_count = definition.index_count();
}

}  // namespace rd
