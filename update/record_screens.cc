/*
 * Builds the marked-up texts the screen driver shows for one list, from the names and counts in
 * the handover block. The constructor sets the fixed parts, build fills in what depends on the
 * list, and build_key_texts adds what depends on the index chosen. Names pass through
 * markup_literal on their way into the texts, while widths and columns are counted on the plain
 * names.
 */
#include "update/record_screens.h"

#include <algorithm>

#include "frame/markup_literal.h"
#include "frame/two_digits.h"
#include "handover/list_limits.h"

namespace rd {

namespace {

// Character positions (from 0) in the field-list template. Item 1 comes first, then the copies field,
// then items 2 to 14, seven characters each.
constexpr size_t kItem1Column = 13;  // the "XX" of item 1's field
constexpr size_t kItem2Column = 27;  // the "XX" of item 2's field
constexpr size_t kFieldWidth = 7;
constexpr size_t kClosingAfterNone = 17;  // the type letter after item n is at 17 + 7n

size_t value_column_position(int item) {
  return item == 1 ? kItem1Column : kItem2Column + kFieldWidth * static_cast<size_t>(item - 2);
}

}  // namespace

RecordScreens::RecordScreens() {
  texts[kLookUp] = "[M0501KL]Look up by:     (1 - ";
  texts[kLookUp + 2] = ")[H]<n051301>";
  texts[kLabel0] = "[M0767L]Copies";
  texts[kFieldList] = kFieldListTemplate;
}

void RecordScreens::build(HandoverBlock& block) {
  // The mark overwrote a field's type letter, so a longer list built later would lose that field
  // without this.
  if (built_once_) texts[kFieldList][closing_mark_] = 'A';
  built_once_ = true;

  const std::string& title = block.item_names[0];
  // An empty title gets no separator, a title of one character a colon alone, and a longer one a
  // colon and a blank.
  const std::string separator = std::string(": ").substr(0, std::min<size_t>(title.size(), 2));
  printed_heading_ = "** Update File" + separator + title + " **";
  texts[kHeading] = "[M0201L]" + markup_literal(printed_heading_) + "<>";
  block.menu_texts[1] = "[S" + two_digits(static_cast<int>(title.size()) / 2 + 3) + "]";

  const int items = std::clamp<int>(block.item_count, 0, kMaxItems);
  const int longest = block.longest_item_name;
  for (int i = 1; i <= kMaxItems; ++i) {
    std::string& label = texts[kFirstLabel + i - 1];
    if (i > items) {
      label = " ";
      continue;
    }
    const std::string& name = block.item_names[i];
    const size_t fill = longest > static_cast<int>(name.size()) ? longest - name.size() : 0;
    label = "[R]" + name + std::string(fill, name.empty() ? ' ' : '.') + ":";
    // The printed label is taken before escaping, so it holds the name as typed.
    printed_labels_[i] = label.substr(3);
    label = "[R]" + markup_literal(printed_labels_[i]);
  }

  // The longest name, its colon and one blank come before the value: a longest name of 8 puts the
  // value in column 11.
  const std::string column = two_digits(longest + 3);
  for (int i = 1; i <= items; ++i) texts[kFieldList].replace(value_column_position(i), 2, column);
  closing_mark_ = kClosingAfterNone + kFieldWidth * static_cast<size_t>(items);

  std::string names;
  for (int n = 1; n <= block.index_count && n <= kMaxIndexes; ++n) {
    if (n > 1) names += ", " + std::to_string(n) + " - ";
    const int item = block.index_item(n);
    if (item >= 1 && item <= kMaxItems) names += markup_literal(block.item_names[item]);
  }
  texts[kIndexNames] = names;
  need_rebuild_ = false;
}

void RecordScreens::build_key_texts(const HandoverBlock& block, int key_item) {
  // An item number out of range gives an empty name instead of a read outside the array.
  const std::string name =
      key_item >= 1 && key_item <= kMaxItems ? block.item_names[key_item] : std::string();
  const std::string column = two_digits(static_cast<int>(name.size()) + 3);
  texts[kKeyPrompt] = "[M0501KL]" + markup_literal(name) + ":[H]<A00" + column + "00>";
  key_display_ = "[M05" + column + "ZH]<A05" + column + "00!";
}

}  // namespace rd
