/*
 * Asks the operator which item of the To File takes the values of each Add File item, and leaves
 * the answers in item_map_, indexed from 1, with 0 for an item to be dropped. The table text is
 * built once; then a loop shows it, checks the numbers typed, marks items that will be lost or
 * cut, and asks for acceptance. A bad number or a refusal goes back to the table with the entries
 * kept.
 */
#include "combine/item_correspondence.h"

#include <vector>

#include "combine/combine_program.h"
#include "frame/markup_literal.h"
#include "frame/two_digits.h"

namespace rd {

namespace {

// Location numbers of the correspondence table.
constexpr int32_t kTableShown = 7200;
constexpr int32_t kTableExamined = 7210;
constexpr int32_t kAcceptAsked = 7220;

const std::string kTableFirst = "[M2101ZRZM0501ZL]File: [H]";
const std::string kTableToName = "[M0024L]Corresponds   File: [H]";
const std::string kTableHeading = "[RZL]..Item.....................To.............Item..........";
const std::string kAddItemRow = "[RS02]";
// One "To" field per Add File item, on rows 7 to 20 at column 28.
const std::string kToFields =
    "[H]<N072802N082802N092802N102802N112802N122802N132802N142802N152802N162802N172802N182802N192802N202802>";
// The letter and six digits of one field, such as N072802; build_table steps by this to find where
// to cut kToFields.
constexpr size_t kFieldWidth = 7;
const std::string kNoItemDefined = "[M2401LB]No item    defined in file[H]<N240902A242800!";
// The blank of row 7 + (k - 1) stands at kMarkPlaces[k]; a mark replaces it.
const std::string kMarks = "[M0701H] [R] [R] [R] [R] [R] [R] [R] [R] [R] [R] [R] [R] [R] <>";
const std::string kDeletedLegend = "[RM0010H]![L] indicates item will be deleted<>";
const std::string kTruncatedLegend = "[RM0010H]*[L] indicates item may be truncated<>";
const std::string kAccept = "[M2401ZL]Accept(Y/N)?[H]<y241401>";

// What the answer holds before the operator replies; any value but kYes shows the table again.
constexpr int16_t kNoAnswer = 1;
constexpr int16_t kYes = -1;
constexpr char kDeletedMark = '!';
constexpr char kTruncatedMark = '*';

// The place of the blank of item k's row in kMarks.
size_t mark_place(int k) { return std::string("[M0701H]").size() + static_cast<size_t>(k - 1) * 4; }

std::string right_aligned_number(int number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? std::string(2 - text.size(), ' ') + text : text;
}

}  // namespace

// An unnamed item is shown as a further part of the last named one: "Address", "", "" gives
// "Address", " Address/2", " Address/3". Unnamed items before the first name stay empty. Entry 0
// is not used.
std::array<std::string, kMaxItems + 1> item_display_names(const FileDefinition& definition) {
  std::array<std::string, kMaxItems + 1> names;
  std::string named;
  int part = 1;
  for (int k = 1; k <= definition.item_count(); ++k) {
    std::string name = definition.trimmed_name(k);
    if (!name.empty() || named.empty()) {
      named = name;
      part = 1;
      names[k] = name;
    } else {
      names[k] = " " + named + "/" + std::to_string(++part);
    }
  }
  return names;
}

void ItemCorrespondence::build_table(const CombineList& add, const CombineList& to) {
  table_ = kTableFirst + add.name + kTableToName + to.name + kTableHeading;
  const auto add_names = item_display_names(add.definition);
  for (int k = 1; k <= add.item_count(); ++k) table_ += kAddItemRow + markup_literal(add_names[k]);
  const auto to_names = item_display_names(to.definition);
  for (int k = 1; k <= to.item_count(); ++k) {
    // Item 1 goes on row 7 and item 14 on row 20, level with the "To" fields.
    table_ +=
        "[M" + two_digits(6 + k) + "38]" + right_aligned_number(k) + " - " + markup_literal(to_names[k]);
  }
  std::string fields = kToFields;
  // With three items the mark lands on the N of N102802, so the fields of rows 7 to 9 remain. A
  // full list needs no cut, as kToFields already ends with the mark.
  if (add.item_count() < kMaxItems) {
    // The closing mark replaces the letter of the first field not wanted.
    fields[fields.find('<') + 1 + static_cast<size_t>(add.item_count()) * kFieldWidth] = '>';
  }
  table_ += fields;
}

ItemCorrespondence::Answer ItemCorrespondence::run(const CombineList& add, const CombineList& to) {
  // Cleared only here, outside the loop, so that a second showing of the table keeps what was
  // typed.
  item_map_.fill(0);
  build_table(add, to);
  const int add_items = add.item_count();
  const int to_items = to.item_count();
  while (true) {
    program_.at(kTableShown);
    std::vector<ScreenValue> fields;
    for (int k = 1; k <= add_items; ++k) fields.emplace_back(item_map_[k]);
    if (program_.show(table_, fields) > 1) return Answer::kEscaped;

    program_.at(kTableExamined);
    int beyond = 0;
    for (int k = 1; k <= add_items && beyond == 0; ++k) {
      // Zero passes, as it means deletion; with a To File of 3 items, 4 is refused. Only the first
      // bad entry is reported.
      if (item_map_[k] < 0 || item_map_[k] > to_items) beyond = k;
    }
    if (beyond != 0) {
      int16_t number = item_map_[beyond];
      std::string to_name = to.name;
      program_.show(kNoItemDefined, {number, to_name});
      continue;
    }
    show_marks(add, to);

    program_.at(kAcceptAsked);
    int16_t answer = kNoAnswer;
    if (program_.show(kAccept, {answer}) > 1) return Answer::kEscaped;
    if (answer == kYes) return Answer::kAccepted;
  }
}

// Needs the range check in run to have passed, since the numbers typed index the To File's item
// lengths directly. An item of length 30 going to one of length 20 gets the truncation mark.
void ItemCorrespondence::show_marks(const CombineList& add, const CombineList& to) {
  std::string marks = kMarks;
  bool deleted = false, truncated = false;
  for (int k = 1; k <= add.item_count(); ++k) {
    const int target = item_map_[k];
    if (target == 0) {
      // One character replaces one blank, so the places of later rows do not shift.
      marks[mark_place(k)] = kDeletedMark;
      deleted = true;
    } else if (add.definition.item_lengths[k] > to.definition.item_lengths[target]) {
      marks[mark_place(k)] = kTruncatedMark;
      truncated = true;
    }
  }
  if (!deleted && !truncated) return;
  program_.show(marks);
  if (deleted) program_.show(kDeletedLegend);
  if (truncated) program_.show(kTruncatedLegend);
}

}  // namespace rd
