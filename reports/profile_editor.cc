/*
 * Runs the profile screen as a question loop around a small state machine that works directly on
 * the report. run() asks for acceptance and, on "N", hands over to enter_profile(), which keeps
 * calling the ask method of the current step. Each ask method redraws the sentence, asks one
 * prompt, writes an accepted answer into the report and names the next step. The sentence, the
 * presets and the room left are all read back from the report, and only criterion_ is kept beside
 * it. A step back must therefore clear what it leaves, or the sentence and the budgets would still
 * count it.
 */
#include "reports/profile_editor.h"

#include <algorithm>

#include "storage/list_names.h"

namespace rd {

namespace {

const std::string kItemPrompt = "[M2001L]Item:<n200602>";
const std::string kComparisonChoices =
    "[M2201L](1 - less than, 2 - equals, 3 - greater than, 4 - equal or greater than[R]"
    "   5 - equal or less than, 6 - contains, 7 - excludes)<>";
const std::string kComparisonPrompt = "[M2001]Comparison:<n201301>";
const std::string kValuePrompt = "[M2001L]Value:<C200800>";
const std::string kConjunctionPrompt =
    "[M2201LS20](1 - and, 2 - or, 3 - AND, 4 - OR, 5 - DONE)[M2001]Conjunction:<n001401>";
const std::string kAcceptPrompt = "[M2001ZL]Accept (Y/N)?[S20](D = Delete report)[H]<C201501>";
const std::string kDeletePrompt = "[M2001ZL]Delete (Y/N)?[H]<Y201501>";
const std::string kHeading = kProfileHeading;

// The display row of criterion 1; a criterion entered on a row below kLastEntryRow is the last one.
constexpr int kFirstRow = 6;
constexpr int kLastEntryRow = 17;
// Columns a criterion may fill after the indent that starts its row.
constexpr int kRowColumns = 78;
constexpr int kIndentWidth = 2;    // "  " on a row of its own
constexpr int kAndWidth = 6;       // "  and "
constexpr int kOrWidth = 5;        // "  or "
constexpr int kHighMarkWidth = 3;  // the "[H]" a comparison phrase ends with
// A value ends before its first run of this many blanks.
constexpr int kValueCutRun = 12;

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// The columns a comparison phrase takes on the screen: all but the "[H]" it ends with.
int phrase_width(int16_t code) {
  // An empty phrase counts as 0 columns; without the test it would give -3 and make the value
  // field wider than its row.
  const int length = length_of(comparison_phrase(code));
  return length > 0 ? length - kHighMarkWidth : 0;
}

}  // namespace

// The routine holds a reference, so `screen` must outlive it.
ShowRoutine show_through(ScreenDriver& screen) {
  return [&screen](const TextRun& text, const std::vector<ScreenValue>& values) {
    int16_t status = 0;
    const int16_t count = static_cast<int16_t>(values.size());
    screen.show_screen(text, status, values, count);
    return status;
  };
}

// The legend is built once here, while item lengths are read from the block at each Value prompt,
// so the block's item list must stay the same as long as the editor lives.
ProfileEditor::ProfileEditor(ShowRoutine show, const HandoverBlock& block, ReportDefinition& report)
    : show_(std::move(show)), block_(block), report_(report), legend_(ItemLegend::of(block)) {}

ProfileEditor::Outcome ProfileEditor::run() {
  show_profile_screen();
  while (true) {
    // Set afresh in each round, so the prompt offers "Y" again after a refused answer or a
    // declined deletion.
    std::string answer = "Y";
    if (show(kAcceptPrompt, {answer}) > 1) return Outcome::kBack;
    if (answer == "Y") return Outcome::kAccepted;
    if (answer == "N") {
      enter_profile();
    } else if (answer == "D") {
      int16_t confirmed = kNo;
      // ESC gives a status above 1, so it counts as a no whatever `confirmed` holds, and the loop
      // asks for acceptance again.
      if (show(kDeletePrompt, {confirmed}) <= 1 && confirmed == kYes) return Outcome::kDelete;
    } else {
      show(block_.beep_text);
    }
  }
}

void ProfileEditor::show_profile_screen() {
  show(kHeading);
  show_sentence();
}

void ProfileEditor::enter_profile() {
  for (int entry = conjunction_entry(1); entry <= kClosingEntry; ++entry) report_.profile[entry] = 0;
  for (std::string& value : report_.values) value.clear();
  // The cleared slot 1 reads as kForWhich and opens the sentence; the 5 in slot 2 ends it there
  // while criterion 1 is being entered.
  report_.profile[conjunction_entry(2)] = conjunction::kDone;
  criterion_ = 1;
  show(kHeading);

  Step step = Step::kItem;
  while (step != Step::kDone) {
    switch (step) {
      case Step::kItem:
        step = ask_item();
        break;
      case Step::kComparison:
        step = ask_comparison();
        break;
      case Step::kValue:
        step = ask_value();
        break;
      case Step::kConjunction:
        step = ask_conjunction();
        break;
      case Step::kDone:
        break;
    }
  }
  show_profile_screen();
}

ProfileEditor::Step ProfileEditor::ask_item() {
  const int c = criterion_;
  show_sentence();
  show(legend_.text);
  int16_t item = report_.item(c);
  if (show(kItemPrompt, {item}) > 1) {
    if (c == 1) {
      report_.profile[conjunction_entry(1)] = conjunction::kDone;
      return Step::kDone;
    }
    // The conjunction code stays, so its prompt offers it again. Comparison and value are already
    // empty here: either not yet given or cleared on the way back.
    report_.profile[item_entry(c)] = 0;
    return Step::kConjunction;
  }
  if (item < 1 || item > legend_.item_count) return Step::kItem;
  report_.profile[item_entry(c)] = item;
  return Step::kComparison;
}

ProfileEditor::Step ProfileEditor::ask_comparison() {
  const int c = criterion_;
  show_sentence();
  show(kComparisonChoices);
  int16_t code = report_.comparison(c);
  if (show(kComparisonPrompt, {code}) > 1) {
    report_.profile[comparison_entry(c)] = 0;
    return Step::kItem;
  }
  if (code < comparison::kLessThan || code > comparison::kExcludes) return Step::kComparison;
  report_.profile[comparison_entry(c)] = code;
  return Step::kValue;
}

ProfileEditor::Step ProfileEditor::ask_value() {
  const int c = criterion_;
  show_sentence();
  const int width = value_width();
  std::string field(width, ' ');
  const std::string& current = report_.value(c);
  // A value held from before is laid over the blanks and cut to the field, so "123" in a field of
  // five is offered as "123  ".
  field.replace(0, std::min<size_t>(current.size(), field.size()),
                current.substr(0, std::min<size_t>(current.size(), field.size())));
  if (show(kValuePrompt, {field}) > 1) {
    report_.values[c - 1].clear();
    return Step::kComparison;
  }
  report_.values[c - 1] = trim(field, kValueCutRun);

  // Judged after the value is stored, because it counts against the bytes. Three values of 60
  // leave 187 - 183 = 4; then "ABC" leaves 0 and "ABCD" leaves -1, and both end the entry.
  const bool last = c == kMaxCriteria || value_bytes_left(c + 1) <= 0 || criterion_row(c) > kLastEntryRow;
  // The slot after the last criterion ends the profile; after criterion 10 it is the closing code.
  report_.profile[conjunction_entry(c + 1)] = conjunction::kDone;
  if (last) return Step::kDone;
  criterion_ = c + 1;
  return Step::kConjunction;
}

ProfileEditor::Step ProfileEditor::ask_conjunction() {
  const int c = criterion_;
  show_sentence();
  int16_t code = report_.conjunction(c);
  if (show(kConjunctionPrompt, {code}) > 1) {
    // With 5 in its slot again, the sentence ends before criterion c. Here c is at least 2, since
    // ask_value() has moved on from a lower criterion and ask_item() leaves criterion 1 by ending
    // the entry, so c - 1 is a valid criterion.
    report_.profile[conjunction_entry(c)] = conjunction::kDone;
    criterion_ = c - 1;
    return Step::kValue;
  }
  if (code < conjunction::kAnd || code > conjunction::kDone) return Step::kConjunction;
  report_.profile[conjunction_entry(c)] = code;
  return code == conjunction::kDone ? Step::kDone : Step::kItem;
}

int ProfileEditor::row_columns(int c) const {
  switch (c == 1 ? conjunction::kForWhich : report_.conjunction(c)) {
    case conjunction::kAnd:
      return kRowColumns - kAndWidth;
    case conjunction::kOr:
      return kRowColumns - kOrWidth;
    default:
      return kRowColumns - kIndentWidth;
  }
}

int ProfileEditor::criterion_row(int c) const {
  int row = kFirstRow;
  for (int k = 2; k <= c; ++k) {
    const int16_t code = report_.conjunction(k);
    // "AND" and "OR" take a row of their own: seven criteria joined by AND stand on rows 6, 8, 10
    // and so on to 18.
    row += code == conjunction::kGroupAnd || code == conjunction::kGroupOr ? 2 : 1;
  }
  return row;
}

int ProfileEditor::value_bytes_left(int c) const {
  int left = kValueBudget;
  for (int k = 1; k < c; ++k) left -= length_of(report_.value(k)) + 1;
  return left;
}

int ProfileEditor::value_width() const {
  const int c = criterion_;
  const int item = report_.item(c);
  const int item_length = item >= 1 && item <= kMaxItems ? block_.item_lengths[item] : 0;
  // After "and", a label of 14 and the 27 columns of " equals or is greater than " leave 72 - 14 -
  // 27 = 31.
  const int columns_left =
      row_columns(c) - length_of(legend_.label(item)) - phrase_width(report_.comparison(c));
  // Stops at 0, because ask_value() makes a string of this size and a negative number would turn
  // into a huge one.
  return std::max(0, std::min({item_length, columns_left, value_bytes_left(c)}));
}

int16_t ProfileEditor::show(const std::string& text, const std::vector<ScreenValue>& values) {
  return show_(TextRun(text), values);
}

void ProfileEditor::show_sentence() { show(ProfileText(report_, legend_)); }

}  // namespace rd
