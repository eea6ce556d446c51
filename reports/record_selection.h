#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "handover/handover_block.h"
#include "labels/profile_codes.h"
#include "storage/data_file.h"

namespace rd {

/// The selection profile of a report: which records of the list a run prints. A profile is up to ten
/// criteria, each an item, a comparison and a value, joined on two levels: lower-case "and" / "or" join
/// the criteria of a group, upper-case "AND" / "OR" join the groups. Each level is evaluated strictly
/// from left to right, with no precedence of and over or, and every criterion is evaluated.

/// The character that matches any one character of an item.
inline constexpr char kWildcard = '?';

/// How an item compares with a value over the value's length.
enum class Order { kLess, kEqual, kGreater };

/// An item character as the comparisons see it: the small letters a to z, and the small letters of code
/// page 437 that have a capital there (c cedilla, u e a with diaeresis or acute, a ring, ae, n tilde,
/// o diaeresis), become that capital; every other code stays as it is, so that "{" is not "[" and a
/// letter above 127 never folds to a control code.
uint8_t fold_letter(uint8_t code);
/// The small letter of a capital that fold_letter gives (A to Z and the eight capitals of code page 437
/// above); every other code as it is.
uint8_t small_letter(uint8_t code);

/// CompareAt: compares value characters s + 1 to m with field characters d + s + 1 to d + m (positions
/// from 1), where m = min(field length, value length). A "?" in the value matches any character; field
/// characters are folded (fold_letter), value characters are not; the first difference decides by code.
/// Equal when every compared character matches, so a value equals every field that begins with it.
/// Requires d + m <= field length.
Order CompareAt(std::string_view field, std::string_view value, int s, int d);

/// The value search of "contains" and "excludes": whether `value` occurs wholly inside `field`, its "?"
/// matching any character and its leading "?" demanding as many field characters before the match. A
/// value that is empty or only "?" is always found. Only the places where the value's first character
/// other than "?" stands (in either letter case) are tried.
bool find_value(std::string_view field, std::string_view value);

/// The selection profile of the report about to run, from the report hand-over: criterion c is
/// `profile` entries 3c (conjunction code), 3c + 1 (item) and 3c + 2 (comparison code) with the value
/// `profile_values` entry c - 1. A criterion whose item is not an item of the list compares with an
/// empty item; a comparison code outside 1 to 7 is never true.
class SelectionProfile {
 public:
  explicit SelectionProfile(const HandoverBlock& block);

  /// MatchRecord: whether the record (as read from the data file) satisfies the profile. An empty
  /// profile (criterion 1 has conjunction code 5) selects every record. Allocates nothing.
  bool MatchRecord(const DataRecord& record) const;
  /// TestCriterion: criterion c (1 to the criterion count) alone.
  bool TestCriterion(int c, const DataRecord& record) const;

  /// Criteria before the first conjunction code 5, at most 10.
  int criterion_count() const { return count_; }

 private:
  struct Criterion {
    int16_t conjunction = conjunction::kDone;
    int16_t item = 0;
    int16_t comparison = 0;
    std::string value;
  };

  std::array<Criterion, kMaxCriteria + 1> criteria_;  // 1 to 10
  int count_ = 0;
  int item_count_ = 0;
};

}  // namespace rd
