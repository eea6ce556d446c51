#include "reports/record_selection.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace rd {

namespace {

// The small letters of code page 437 that have a capital in the code page, with that capital:
// ç Ç, ü Ü, é É, ä Ä, å Å, æ Æ, ñ Ñ, ö Ö. The other accented small letters (â à ê ë è ï î ì ô ò û ù ÿ á í
// ó ú) have no capital there and stay as they are.
constexpr std::pair<uint8_t, uint8_t> kAccentedLetters[] = {{135, 128}, {129, 154}, {130, 144}, {132, 142},
                                                            {134, 143}, {145, 146}, {164, 165}, {148, 153}};

struct LetterTables {
  std::array<uint8_t, 256> fold{};
  std::array<uint8_t, 256> small{};
};

constexpr LetterTables make_letter_tables() {
  LetterTables tables;
  for (int code = 0; code < 256; ++code) {
    tables.fold[code] = static_cast<uint8_t>(code);
    tables.small[code] = static_cast<uint8_t>(code);
  }
  for (int code = 'a'; code <= 'z'; ++code) {
    tables.fold[code] = static_cast<uint8_t>(code - 'a' + 'A');
    tables.small[code - 'a' + 'A'] = static_cast<uint8_t>(code);
  }
  for (const auto& [small, capital] : kAccentedLetters) {
    tables.fold[small] = capital;
    tables.small[capital] = small;
  }
  return tables;
}

constexpr LetterTables kLetters = make_letter_tables();

uint8_t byte_at(std::string_view text, int position) { return static_cast<uint8_t>(text[position - 1]); }

// The first position after `after` (from 1) at which `code` stands in `field`; 0 when there is none.
int position_after(std::string_view field, int after, uint8_t code) {
  const size_t found = field.find(static_cast<char>(code), static_cast<size_t>(after));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

}  // namespace

uint8_t fold_letter(uint8_t code) { return kLetters.fold[code]; }

uint8_t small_letter(uint8_t code) { return kLetters.small[code]; }

Order CompareAt(std::string_view field, std::string_view value, int s, int d) {
  const int m = static_cast<int>(std::min(field.size(), value.size()));
  assert(d + m <= static_cast<int>(field.size()));
  for (int k = s + 1; k <= m; ++k) {
    const uint8_t vc = byte_at(value, k);
    if (vc == static_cast<uint8_t>(kWildcard)) continue;
    const uint8_t fc = fold_letter(byte_at(field, d + k));
    if (fc < vc) return Order::kLess;
    if (fc > vc) return Order::kGreater;
  }
  return Order::kEqual;
}

bool find_value(std::string_view field, std::string_view value) {
  const int length = static_cast<int>(value.size());
  const int field_length = static_cast<int>(field.size());
  int s = 0;
  while (s < length && value[s] == kWildcard) ++s;
  if (length <= s) return true;
  const uint8_t c1 = byte_at(value, s + 1);
  const uint8_t c2 = small_letter(c1);
  int p = s;
  while (true) {
    const int a = position_after(field, p, c1);
    const int b = c2 == c1 ? 0 : position_after(field, p, c2);
    p = (a == 0 || (b != 0 && b < a)) ? b : a;
    if (p == 0 || p - s + length - 1 > field_length) return false;
    if (CompareAt(field, value, s, p - s - 1) == Order::kEqual) return true;
  }
}

SelectionProfile::SelectionProfile(const HandoverBlock& block)
    : item_count_(std::clamp<int>(block.item_count, 0, kMaxItems)) {
  for (int c = 1; c <= kMaxCriteria; ++c) {
    Criterion& criterion = criteria_[c];
    criterion.conjunction = block.profile[3 * c];
    criterion.item = block.profile[3 * c + 1];
    criterion.comparison = block.profile[3 * c + 2];
    criterion.value = block.profile_values[c - 1];
  }
  while (count_ < kMaxCriteria && criteria_[count_ + 1].conjunction != conjunction::kDone) ++count_;
}

bool SelectionProfile::TestCriterion(int c, const DataRecord& record) const {
  assert(c >= 1 && c <= kMaxCriteria);
  const Criterion& criterion = criteria_[c];
  const std::string_view field = criterion.item >= 1 && criterion.item <= item_count_
                                     ? std::string_view(record.values[criterion.item])
                                     : std::string_view();
  const std::string_view value = criterion.value;
  switch (criterion.comparison) {
    case comparison::kLessThan:
      return CompareAt(field, value, 0, 0) == Order::kLess;
    case comparison::kEquals:
      return CompareAt(field, value, 0, 0) == Order::kEqual;
    case comparison::kGreaterThan:
      return CompareAt(field, value, 0, 0) == Order::kGreater;
    case comparison::kEqualOrGreater:
      return CompareAt(field, value, 0, 0) != Order::kLess;
    case comparison::kEqualOrLess:
      return CompareAt(field, value, 0, 0) != Order::kGreater;
    case comparison::kContains:
      return find_value(field, value);
    case comparison::kExcludes:
      return !find_value(field, value);
    default:
      return false;
  }
}

bool SelectionProfile::MatchRecord(const DataRecord& record) const {
  if (count_ == 0) return true;
  bool result = true;
  bool group = true;
  bool pending_and = true;
  for (int c = 1; c <= count_; ++c) {
    const bool t = TestCriterion(c, record);
    // Criterion 1 counts as joined by "and" whatever its code; so does a code that is not one of the
    // conjunctions.
    const int16_t code = c == 1 ? conjunction::kAnd : criteria_[c].conjunction;
    if (code == conjunction::kOr) {
      group = group || t;
    } else if (code == conjunction::kGroupAnd || code == conjunction::kGroupOr) {
      result = pending_and ? result && group : result || group;
      pending_and = code == conjunction::kGroupAnd;
      group = t;
    } else {
      group = group && t;
    }
  }
  return pending_and ? result && group : result || group;
}

}  // namespace rd
