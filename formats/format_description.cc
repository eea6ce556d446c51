/*
 * Takes a label description through three steps: the fields are shown and filled in, check tests
 * what was typed, and a prompt asks for acceptance. A failed check leads back to the fields alone
 * and a refusal to the whole screen, both with the values typed so far. Each step's location
 * number is set before the step begins.
 */
#include "formats/format_description.h"

#include <algorithm>
#include <vector>

#include "formats/print_formats_program.h"

namespace rd {

namespace {

// Location numbers of the format description.
constexpr int32_t kDescriptionShown = 6200;
constexpr int32_t kDescriptionChecked = 6210;
constexpr int32_t kAcceptanceAsked = 6220;

const std::string kDescriptionText =
    "[M0420KM0607L]Print   record(s) across"
    "[RS06]With each record    characters wide by   lines long"
    "[RS06]Skip   line(s) between records";
const std::string kDescriptionTextEnd =
    "[RS06]If more than 1 across, put   characters between records[R](Optional)"
    "[RS06]Skip   extra line(s) every    record(s)[RK]";
// Records across, width, lines, lines between, characters between, extra lines, every how many rows.
const std::string kDescriptionFields = "[H]<N061301N072402N074601N081201N093401N111201N113402>";
const std::string kAcceptPrompt = "[M2401KL]Accept (Y/N)?[H]<Y001501>";

std::string requirement_message(int needed, const char* unit) {
  return "[M2401ZHB]The current item positions require at least " + std::to_string(needed) + unit + "!<>";
}

}  // namespace

std::optional<std::string> FormatDescription::check(LabelDescription& values, RequiredLabelSize required) {
  // The upper limit is tested before the required width, so a typed width of 80 gets this message
  // even when the items need more than that.
  if (values.label_width > kMaxLabelWidth) return "[M2401ZHB]Width may not exceed 75 characters!<>";
  if (required.width > values.label_width) return requirement_message(required.width, " characters");
  if (required.lines > values.label_lines) return requirement_message(required.lines, " lines");
  // Reached only once width and lines have passed. A negative count becomes 1 as well, and since
  // the caller's values are changed, run returns the raised count.
  values.records_across = std::max<int16_t>(values.records_across, 1);
  if (values.records_across > kMaxAcross) return "[M2401ZHB]No more than 5 records across!<>";
  return std::nullopt;
}

std::optional<LabelDescription> FormatDescription::run(LabelDescription values, RequiredLabelSize required) {
  // These entries must stand in the order of the fields in kDescriptionFields. What is typed
  // reaches the members of values through them, which is why run can return values itself.
  const std::vector<ScreenValue> fields{values.records_across, values.label_width,   values.label_lines,
                                        values.skip_lines,     values.between_chars, values.extra_lines,
                                        values.extra_every};
  const TextRun whole_screen{&kDescriptionText, &kDescriptionTextEnd, &kDescriptionFields};
  bool with_text = true;
  while (true) {
    program_.at(kDescriptionShown);
    const int16_t status = program_.show(with_text ? whole_screen : TextRun(kDescriptionFields), fields);
    if (status > 1) return std::nullopt;
    program_.at(kDescriptionChecked);
    if (const auto message = check(values, required)) {
      // The message stays on the prompt row while the fields are asked again.
      program_.show(*message);
      with_text = false;
      continue;
    }
    program_.at(kAcceptanceAsked);
    int16_t accepted = 1;  // no answer offered
    if (program_.show(kAcceptPrompt, {accepted}) > 1) return std::nullopt;
    if (accepted == -1) return values;
    // An earlier failed check may have left this false, and the redraw after a refusal would then
    // lack the text.
    with_text = true;
  }
}

}  // namespace rd
