#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rd {

/// How two records of a list are told to be likely the same addressee: their values on the chosen items
/// normalised (normalised_text), then compared as a whole (exact) or item by item with the Jaro-Winkler
/// similarity (near).

/// The similarity that every chosen item of two records must reach for them to be near.
inline constexpr double kNearSimilarity = 0.90;

/// A list's text (code page 437) as records are compared on it: letters in small letters with their
/// accents folded ("É" and "é" as "e", "ß" as "ss", "æ" as "ae"); blanks and punctuation end a word and
/// are dropped; the words "street", "avenue", "apartment" (and "#"), "road", "drive", "boulevard",
/// "lane", "court", "place" and "suite" each written one way, as "st", "ave", "apt", "rd", "dr", "blvd",
/// "ln", "ct", "pl" and "ste"; the words then joined without blanks. So "12 Main Street, Apt. 4" and
/// "12 main st #4" are both "12mainstapt4".
std::string normalised_text(std::string_view list_text);

/// The Jaro-Winkler similarity of two texts, 0 (nothing alike) to 1 (equal; also two empty texts): the
/// Jaro similarity raised for a common beginning of up to four characters, by a tenth a character.
double jaro_winkler(std::string_view a, std::string_view b);

/// The normalised values of a record on the chosen items, in their order.
using CompareKeys = std::vector<std::string>;

/// The normalised values of the chosen items' values (code page 437).
CompareKeys compare_keys(std::span<const std::string> values);

/// The least similarity of two records' keys, item by item; below `at_least` as soon as one item is,
/// which ends the comparison there (the value then given is at most that item's).
double least_similarity(const CompareKeys& a, const CompareKeys& b, double at_least = 0);

/// The records compared so far, found again by their keys: exactly, or as near within a block. A record
/// is only compared with the records of its block: those whose block item (the zip or city, when one is
/// chosen) is equal and whose first other item begins with the same three characters, so that a list of
/// 32,765 records makes a few comparisons per record, not one with every other. An import can look up
/// each row before it adds it.
class DuplicateMatcher {
 public:
  /// `block_item`: the place among the chosen items of the one that blocks the comparisons (the zip or
  /// city); none blocks by the first characters alone.
  explicit DuplicateMatcher(std::optional<size_t> block_item, double near_similarity = kNearSimilarity);

  /// The first record added whose keys equal `keys`, if any.
  std::optional<int> exact(const CompareKeys& keys) const;
  /// The records added whose keys are near `keys` (least_similarity at or above the near similarity)
  /// but not equal, in the order they were added, with their similarity. Only one record of each set of
  /// equal keys is compared: the first added.
  struct Near {
    int record;
    double similarity;
  };
  std::vector<Near> near(const CompareKeys& keys) const;
  /// Adds record `record` with its keys.
  void add(int record, const CompareKeys& keys);

 private:
  std::string block_of(const CompareKeys& keys) const;

  std::optional<size_t> block_item_;
  double near_similarity_;
  struct Kept {
    int record;
    CompareKeys keys;
  };
  std::unordered_map<std::string, int> first_by_keys_;           // the keys joined: the first record
  std::unordered_map<std::string, std::vector<Kept>> by_block_;  // the first record of each keys
};

/// A set of records that are likely one addressee.
struct DuplicateGroup {
  enum class Kind {
    kExact,  // every chosen item normalised equal
    kNear,   // linked by near records, not all equal
  };
  Kind kind = Kind::kExact;
  std::vector<int> records;  // in record number order
  double similarity = 1;     // near: the least similarity of the links that made the group
};

/// One record as it is compared.
struct ComparedRecord {
  int record = 0;
  CompareKeys keys;
};

/// The groups of `records` (in record number order): each set of two or more with equal keys an exact
/// group; each set of records linked by near keys (of two or more different keys) a near group, holding
/// all records of those keys. Groups come in the order of their first record, an exact group before a
/// near group of the same first record.
std::vector<DuplicateGroup> find_duplicates(std::span<const ComparedRecord> records,
                                            std::optional<size_t> block_item,
                                            double near_similarity = kNearSimilarity);

}  // namespace rd
