#pragma once

#include <cstdint>

namespace rd {

/// The codes of a selection profile, as the report record, the hand-over block's `profile` and the record
/// selection of the report run hold them.

/// Criteria of a profile: 1 to 10.
inline constexpr int kMaxCriteria = 10;

/// Conjunction codes: the code of criterion c joins it to criterion c - 1. Lower-case "and" / "or" join
/// the criteria of a group, upper-case "AND" / "OR" join the groups.
namespace conjunction {
inline constexpr int16_t kForWhich = 0;  // criterion 1: joins nothing
inline constexpr int16_t kAnd = 1;       // within the group
inline constexpr int16_t kOr = 2;        // within the group
inline constexpr int16_t kGroupAnd = 3;  // "AND": closes the group; the next one is joined by AND
inline constexpr int16_t kGroupOr = 4;   // "OR": closes the group; the next one is joined by OR
inline constexpr int16_t kDone = 5;      // the profile ends before this criterion
}  // namespace conjunction

/// Comparison codes of a criterion.
namespace comparison {
inline constexpr int16_t kLessThan = 1;
inline constexpr int16_t kEquals = 2;
inline constexpr int16_t kGreaterThan = 3;
inline constexpr int16_t kEqualOrGreater = 4;
inline constexpr int16_t kEqualOrLess = 5;
inline constexpr int16_t kContains = 6;
inline constexpr int16_t kExcludes = 7;
}  // namespace comparison

}  // namespace rd
