#include "rdtool/duplicate_finder.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <string_view>

#include "host/code_page_437.h"

namespace rd {
namespace {

// The letters U+00C0 to U+00FF without their accents, in small letters; "" for the two signs there.
constexpr std::array<std::string_view, 64> kLatinLetters = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // À to Ï
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  // Ð to ß
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // à to ï
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // ð to ÿ
};

// How many characters of the first item (but the block item) a block shares.
constexpr size_t kBlockCharacters = 3;

// The street words written one way: each word as it may be written, and its one way.
constexpr std::pair<std::string_view, std::string_view> kStreetWords[] = {
    {"street", "st"}, {"avenue", "ave"}, {"av", "ave"},         {"apartment", "apt"},
    {"road", "rd"},   {"drive", "dr"},   {"boulevard", "blvd"}, {"lane", "ln"},
    {"court", "ct"},  {"place", "pl"},   {"suite", "ste"},
};

// What a byte of a list's text adds to a word: its letter or digit folded; none (an empty view) for a
// byte that ends a word. Greek letters of code page 437 stay as they are.
std::string_view folded(const char& byte) {
  static const std::array<std::string, 256> kFolded = [] {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<char>(b);
      if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        table[b] = std::string(1, c);
      } else if (b >= 'A' && b <= 'Z') {
        table[b] = std::string(1, static_cast<char>(b - 'A' + 'a'));
      } else if (b >= 0x80) {
        const char32_t u = cp437_to_unicode(static_cast<uint8_t>(b));
        if (u >= 0xC0 && u <= 0xFF) {
          table[b] = std::string(kLatinLetters[u - 0xC0]);
        } else if (u == 0xAA) {
          table[b] = "a";  // ª
        } else if (u == 0xBA) {
          table[b] = "o";  // º
        } else if (u == 0x192) {
          table[b] = "f";  // ƒ
        } else if (u == 0xB5 || (u >= 0x391 && u <= 0x3C9)) {
          table[b] = std::string(1, c);
        }
      }
    }
    return table;
  }();
  return kFolded[static_cast<uint8_t>(byte)];
}

void append_word(std::string& out, const std::string& word) {
  for (const auto& [written, one_way] : kStreetWords) {
    if (word == written) {
      out += one_way;
      return;
    }
  }
  out += word;
}

std::string joined(const CompareKeys& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += key;
    text += '\x1F';  // no normalised text holds a control character
  }
  return text;
}

// The records of a union of sets, each set named by its first record.
class Sets {
 public:
  explicit Sets(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }
  size_t find(size_t at) {
    while (parent_[at] != at) at = parent_[at] = parent_[parent_[at]];
    return at;
  }
  void join(size_t a, size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

// The Jaro similarity raised for the common beginning of `a` and `b`, up to four characters.
double winkler(double jaro, std::string_view a, std::string_view b) {
  size_t prefix = 0;
  while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  return jaro + static_cast<double>(prefix) * 0.1 * (1 - jaro);
}

// The most the Jaro-Winkler similarity of two texts of these lengths can be: every character of the
// shorter one matched, none transposed, four characters in common at the beginning.
double most_similarity(size_t a, size_t b) {
  if (a == 0 || b == 0) return a == b ? 1 : 0;
  const double shorter = static_cast<double>(std::min(a, b));
  const double jaro = (shorter / static_cast<double>(a) + shorter / static_cast<double>(b) + 1) / 3;
  return jaro + 0.4 * (1 - jaro);
}

}  // namespace

std::string normalised_text(std::string_view list_text) {
  std::string out;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) append_word(out, word);
    word.clear();
  };
  for (const char& byte : list_text) {
    if (byte == '#') {
      end_word();
      out += "apt";
      continue;
    }
    const std::string_view letters = folded(byte);
    if (letters.empty()) {
      end_word();
    } else {
      word += letters;
    }
  }
  end_word();
  return out;
}

double jaro_winkler(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1;
  if (a.empty() || b.empty()) return 0;
  const size_t longest = std::max(a.size(), b.size());
  const size_t window = longest / 2 - (longest >= 2 ? 1 : 0);
  // Which characters have found their match: on the stack for texts as long as items are (a
  // normalised text may be longer than its item: "ß" gives two letters, "#" three).
  constexpr size_t kOnStack = 256;
  std::array<bool, kOnStack> a_stack{}, b_stack{};
  std::vector<bool> a_heap, b_heap;
  const bool on_stack = longest <= kOnStack;
  if (!on_stack) {
    a_heap.assign(a.size(), false);
    b_heap.assign(b.size(), false);
  }
  auto a_matched = [&](size_t i) -> decltype(auto) { return on_stack ? a_stack[i] : a_heap[i]; };
  auto b_matched = [&](size_t j) -> decltype(auto) { return on_stack ? b_stack[j] : b_heap[j]; };
  size_t matches = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t from = i > window ? i - window : 0;
    const size_t to = std::min(b.size(), i + window + 1);
    for (size_t j = from; j < to; ++j) {
      if (b_matched(j) || a[i] != b[j]) continue;
      if (on_stack) {
        a_stack[i] = b_stack[j] = true;
      } else {
        a_heap[i] = b_heap[j] = true;
      }
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0;
  size_t half_transpositions = 0;
  for (size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!a_matched(i)) continue;
    while (!b_matched(j)) ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
                       (m - static_cast<double>(half_transpositions / 2)) / m) /
                      3;
  return winkler(jaro, a, b);
}

CompareKeys compare_keys(std::span<const std::string> values) {
  CompareKeys keys;
  keys.reserve(values.size());
  for (const std::string& value : values) keys.push_back(normalised_text(value));
  return keys;
}

double least_similarity(const CompareKeys& a, const CompareKeys& b, double at_least) {
  double least = 1;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    least = std::min(least,
                     most_similarity(a[i].size(), b[i].size()) < at_least ? 0.0 : jaro_winkler(a[i], b[i]));
    if (least < at_least) break;
  }
  return least;
}

DuplicateMatcher::DuplicateMatcher(std::optional<size_t> block_item, double near_similarity)
    : block_item_(block_item), near_similarity_(near_similarity) {}

std::string DuplicateMatcher::block_of(const CompareKeys& keys) const {
  // The first characters of the first item that is not the block item.
  std::string block;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i == block_item_) continue;
    block = keys[i].substr(0, kBlockCharacters);
    break;
  }
  if (block_item_ && *block_item_ < keys.size()) block += '\x1F' + keys[*block_item_];
  return block;
}

std::optional<int> DuplicateMatcher::exact(const CompareKeys& keys) const {
  const auto found = first_by_keys_.find(joined(keys));
  if (found == first_by_keys_.end()) return std::nullopt;
  return found->second;
}

std::vector<DuplicateMatcher::Near> DuplicateMatcher::near(const CompareKeys& keys) const {
  std::vector<Near> found;
  const auto block = by_block_.find(block_of(keys));
  if (block == by_block_.end()) return found;
  for (const Kept& kept : block->second) {
    if (kept.keys == keys) continue;
    const double similarity = least_similarity(keys, kept.keys, near_similarity_);
    if (similarity >= near_similarity_) found.push_back({kept.record, similarity});
  }
  return found;
}

void DuplicateMatcher::add(int record, const CompareKeys& keys) {
  if (!first_by_keys_.emplace(joined(keys), record).second) return;
  by_block_[block_of(keys)].push_back({record, keys});
}

std::vector<DuplicateGroup> find_duplicates(std::span<const ComparedRecord> records,
                                            std::optional<size_t> block_item, double near_similarity) {
  // Records are numbered here by their place in `records`.
  DuplicateMatcher matcher(block_item, near_similarity);
  std::vector<int> first_of_keys(records.size());  // the place of the first record of equal keys
  Sets near_sets(records.size());
  std::vector<double> least_link(records.size(), 1);  // per set of equal keys
  for (size_t at = 0; at < records.size(); ++at) {
    const CompareKeys& keys = records[at].keys;
    if (const std::optional<int> equal = matcher.exact(keys)) {
      first_of_keys[at] = *equal;
      continue;
    }
    first_of_keys[at] = static_cast<int>(at);
    for (const DuplicateMatcher::Near& near : matcher.near(keys)) {
      const size_t a = near_sets.find(static_cast<size_t>(near.record));
      const size_t b = near_sets.find(at);
      const double least = std::min({least_link[a], least_link[b], near.similarity});
      near_sets.join(a, b);
      least_link[near_sets.find(at)] = least;
    }
    matcher.add(static_cast<int>(at), keys);
  }

  // The members of each set of equal keys and of each near set, by the place of their first record.
  std::map<size_t, std::vector<size_t>> equal_keys;
  std::map<size_t, std::vector<size_t>> near_keys;  // the first records of the keys linked
  for (size_t at = 0; at < records.size(); ++at) {
    equal_keys[first_of_keys[at]].push_back(at);
    if (first_of_keys[at] == static_cast<int>(at)) near_keys[near_sets.find(at)].push_back(at);
  }
  std::vector<DuplicateGroup> groups;
  auto numbers = [&](const std::vector<size_t>& places) {
    std::vector<int> out;
    for (size_t place : places) out.push_back(records[place].record);
    std::sort(out.begin(), out.end());
    return out;
  };
  for (size_t at = 0; at < records.size(); ++at) {
    const auto equal = equal_keys.find(at);
    if (equal != equal_keys.end() && equal->second.size() > 1)
      groups.push_back({DuplicateGroup::Kind::kExact, numbers(equal->second), 1});
    const auto near = near_keys.find(at);
    if (near != near_keys.end() && near->second.size() > 1) {
      std::vector<size_t> members;
      for (size_t first : near->second)
        members.insert(members.end(), equal_keys[first].begin(), equal_keys[first].end());
      groups.push_back({DuplicateGroup::Kind::kNear, numbers(members), least_link[at]});
    }
  }
  return groups;
}

}  // namespace rd
