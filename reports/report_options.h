#pragma once

#include <string>

namespace rd {

class ReportProgram;

/// The options screen of a report: the labels, the print formats of the list, the item legend and the
/// form of twelve fields (print format, three sort items, sort direction, device, file name, continuous
/// forms, the two compressions, the item reversed at its comma, copies); then the checks of the answers,
/// in their order, and the accept prompt. It works on the program's report; once the checks pass, the
/// report's print format is in the hand-over block, and the program puts the rest in when it hands over.
///
/// A temporary procedure takes the values of a new report each time the screen is drawn. A stored
/// report just chosen is shown without being asked; the checks then run on it as on typed answers, so
/// a record that names a format no longer there, an item beyond the list or a letter that is none of the
/// choices (a damaged record) is refused with its message and the form is asked.
class ReportOptions {
 public:
  explicit ReportOptions(ReportProgram& program) : program_(program) {}

  enum class Outcome {
    kProfile,     // "Y" at the accept prompt: the profile screen follows
    kNameScreen,  // ESC at the form or the accept prompt, or the report deleted
  };

  /// Draws the screen and asks (or, with `show_only`, first only shows) the form until the answers pass
  /// the checks and the accept prompt is answered.
  Outcome run(bool show_only);

 private:
  /// What the accept prompt was left with.
  enum class Answer { kAccepted, kRefused, kBack, kDeleted };

  /// The labels, the format list, the item legend and, for a temporary procedure, its mark and the
  /// values of a new report.
  void draw();
  /// The form, closed by ">" (asked) or "!" (shown); false when it was left with ESC.
  bool ask_form(bool show_only);
  /// The checks of the answers in their order; false, with the first failing one's message shown, when
  /// the form must be asked again. Loads the print format into the hand-over block when it is found.
  bool check();
  /// The checks of a disk file name: the drive and name check, then the warning when the file exists.
  bool check_output_file();
  /// "Accept (Y/N)?" with "(D = Delete report)", and the delete confirmation.
  Answer ask_acceptance();

  ReportProgram& program_;
  bool warning_shown_ = false;  // "File exists - will overwrite" stands over the form
};

}  // namespace rd
