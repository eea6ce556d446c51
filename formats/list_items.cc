#include "formats/list_items.h"

#include <algorithm>

#include "frame/markup_literal.h"
#include "frame/two_digits.h"

namespace rd {

namespace {

// The item list: two columns of seven items from row 17.
constexpr int kItemListRow = 17;
constexpr int kItemsPerColumn = 7;
constexpr int kFirstListColumn = 35;
constexpr int kSecondListColumn = 57;

std::string cut(std::string text, int length) {
  text.resize(static_cast<size_t>(length), '*');
  return text;
}

std::string right_aligned(int number) {
  std::string digits = std::to_string(number);
  return digits.size() < 2 ? " " + digits : digits;
}

}  // namespace

ListItems::ListItems(const HandoverBlock& block) {
  count_ = std::clamp<int>(block.item_count, 0, kMaxItems);
  list_text_ = "[L]";
  int run_item = 0;  // the named item the current run of items started with
  int part = 1;
  for (int i = 1; i <= count_; ++i) {
    const int16_t length = std::max<int16_t>(block.item_lengths[i], 0);
    lengths_[i] = length;
    std::string name = block.item_names[i];
    name.erase(name.find_last_not_of(' ') + 1);
    names_[i] = name;

    std::string listed;
    if (!name.empty() || run_item == 0) {
      // A named item, or a first item without a name (a damaged definition), which starts a run.
      run_item = i;
      part = 1;
      const bool fits = static_cast<int>(name.size()) <= length;
      placeholders_[i] = cut(fits ? name : std::to_string(i), length);
      listed = name;
    } else {
      ++part;
      const std::string& run_name = names_[run_item];
      const bool room = length >= static_cast<int>(run_name.size()) + 2;
      const std::string stem = room ? run_name : std::to_string(run_item);
      placeholders_[i] = cut(stem + "/" + std::to_string(part), length);
      listed = run_name + "/" + std::to_string(part);
    }
    blankers_[i] = "[S" + two_digits(length) + "]";

    const int row = kItemListRow + (i - 1) % kItemsPerColumn;
    const int column = i <= kItemsPerColumn ? kFirstListColumn : kSecondListColumn;
    list_text_ +=
        "[M" + two_digits(row) + two_digits(column) + "]" + right_aligned(i) + " - " + markup_literal(listed);
  }
  list_text_ += "<>";
}

}  // namespace rd
