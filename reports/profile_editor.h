#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handover/handover_block.h"
#include "labels/report_definition.h"
#include "reports/profile_text.h"
#include "screen/screen_driver.h"

namespace rd {

/// How the profile editor shows a screen text with its values and learns the status: RDPR hands in its
/// own show routine; a test may show through a ScreenDriver directly (show_through).
using ShowRoutine = std::function<int16_t(const TextRun& text, const std::vector<ScreenValue>& values)>;

/// A show routine that calls `screen`.show_screen with as many values as are given.
ShowRoutine show_through(ScreenDriver& screen);

/// The profile screen of a report: its selection profile shown as a sentence under "Profile: Include all
/// records", the accept prompt under it, and the entry of a new profile criterion by criterion (item,
/// comparison, value, conjunction), the sentence growing with every answer. Edits the profile
/// (criteria entries 3 to 33) and the values of the ReportDefinition it is given, in place; the sort items
/// are never touched, and nothing is written to disk.
///
/// While a profile is entered three budgets keep it on the screen and in the report record: the value of
/// a criterion is never wider than its item, than what is left of its display row (76 columns after the
/// indent of a row of its own, 72 after "and", 73 after "or") or than the value bytes left (187, each
/// value costing its length plus one). The entry ends after ten criteria, once the value bytes are used
/// up, or after a criterion on row 18 or below. The budgets are worked out from the criteria entered so
/// far, so going back and forth over the prompts never loses or gains room.
class ProfileEditor {
 public:
  /// What the profile screen was left with.
  enum class Outcome {
    kAccepted,  // "Y": store and run the report
    kBack,      // ESC: back to the options screen
    kDelete,    // "D", confirmed: delete the report (when it is stored), back to the report-name screen
  };

  /// `block` gives the items of the current list (`item_names`, `item_lengths`, `item_count`) and
  /// `beep_text`; `report` is the report whose profile is shown and edited. Both must outlive the editor.
  ProfileEditor(ShowRoutine show, const HandoverBlock& block, ReportDefinition& report);

  /// The profile screen: shows the heading and the sentence and asks "Accept (Y/N)?" (answer preset
  /// to "Y"), until an answer leaves it. "N" enters the profile anew (enter_profile) and asks again;
  /// "D" asks "Delete (Y/N)?" (preset to no), and anything but yes there asks "Accept (Y/N)?" again; any
  /// other answer sounds the bell and asks again.
  Outcome run();

  /// Shows the heading and the sentence of the current profile.
  void show_profile_screen();

  /// Enters a new profile: the old one is discarded at once (every criterion cleared, the values emptied),
  /// then criterion after criterion is asked under the heading and the growing sentence. ESC steps back one
  /// prompt (the Item prompt of criterion 1: the profile is left empty). Ends with the profile screen shown
  /// (show_profile_screen), without the accept prompt. Whenever it ends, the conjunction slot after the last
  /// criterion holds 5 (with ten criteria the closing code).
  void enter_profile();

  const ItemLegend& legend() const { return legend_; }

 private:
  /// Where the entry of criterion `criterion_` stands.
  enum class Step { kItem, kComparison, kValue, kConjunction, kDone };

  Step ask_item();
  Step ask_comparison();
  Step ask_value();
  Step ask_conjunction();

  /// Columns left on the row of criterion `c` after its indent and its conjunction.
  int row_columns(int c) const;
  /// The display row of criterion `c`.
  int criterion_row(int c) const;
  /// Value bytes left before criterion `c`'s value.
  int value_bytes_left(int c) const;
  /// The width of criterion `criterion_`'s value field.
  int value_width() const;

  int16_t show(const std::string& text, const std::vector<ScreenValue>& values = {});
  void show_sentence();

  ShowRoutine show_;
  const HandoverBlock& block_;
  ReportDefinition& report_;
  ItemLegend legend_;
  int criterion_ = 1;  // the criterion being entered, 1 to 10
};

}  // namespace rd
