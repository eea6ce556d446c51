#include "formats/print_formats_program.h"

#include <algorithm>

#include "frame/damaged_record_prompt.h"
#include "frame/markup_literal.h"
#include "frame/two_digits.h"
#include "storage/list_change.h"

namespace rd {

namespace {

// Location numbers of Define Print Formats (6000 to 6999; the parts number their own steps in 6200 and
// above).
constexpr int32_t kCommandStarted = 6000;  // the library file opened
constexpr int32_t kFormatListShown = 6010;
constexpr int32_t kNameAsked = 6020;
constexpr int32_t kFormatLookedFor = 6030;
constexpr int32_t kFormatLoaded = 6040;
constexpr int32_t kNewFormatAsked = 6050;
constexpr int32_t kMaximumShown = 6060;
constexpr int32_t kDamagedFormatAsked = 6070;  // a stored format that cannot be loaded: delete it?
constexpr int32_t kDamagedFormatDeleted = 6080;
constexpr int32_t kCommandLineAsked = 6100;
constexpr int32_t kFormatSaved = 6110;
constexpr int32_t kSaveDiskFullTold = 6115;
constexpr int32_t kDeletionAsked = 6120;
constexpr int32_t kFormatDeleted = 6130;
constexpr int32_t kCommandEnded = 6190;  // the library file closed

const std::string kBlankName(kDirectoryNameWidth, ' ');
const std::string kNewFormatPrompt = "[M0020]New format (Y/N)?<y003801>";
const std::string kMaximumMessage =
    "[M1001BL]** Maximum number of formats defined **[R]To define a new format you must delete one of these -"
    "[V3E]<>";
const std::string kCommandLine =
    "[M1705L]F - Format Description[RS04]T - Test Print[RS04]I - Item Positioning[RS04]V - Vertical Alignment"
    "[RS04]D - Delete Format[RS04]S - Save Definition[M2401Z]    Selection:<C001601>";
const std::string kDeletePrompt = "[M2401ZL]Delete (Y/N)?[H]<Y001501>";
// Messages stand on the row of the selection.
constexpr int kMessageRow = 24;
const std::string kMessagePosition = "[M2401ZLB]";

// The commands of the command line, by their letters.
constexpr std::string_view kCommands = "SVTIFD";
enum Command { kSave, kVerticalAlignment, kTestPrint, kItemPositioning, kFormatDescription, kDelete };

// The stored names under "Current Formats:", one per row from row 5 at column 60. The title screen
// leaves the cursor on row 1, so the text starts on row 4.
std::string format_names_text(const std::vector<FormatListEntry>& names) {
  std::string text = "[M0400]";
  if (names.empty()) return text + "[RM0060](None)<>";
  for (const FormatListEntry& entry : names) text += "[RM0060]" + markup_literal(entry.name);
  return text + "<>";
}

}  // namespace

void PrintFormatsProgram::start() {
  HandoverBlock& b = block();
  // The product name stands centred over the heading that carries the list title.
  const std::string& title = b.item_names[0];
  const int title_length = static_cast<int>(title.size());
  b.menu_texts[1] = "[S" + two_digits(title_length / 2 + 7) + "]";
  // ": " before the title, cut to the title's length: nothing for an empty title, the colon alone
  // before a title of one character.
  const std::string colon = std::string(": ").substr(0, std::min<size_t>(2, title.size()));
  heading_ = "[M0201L]** Define Print Formats" + colon + markup_literal(title) +
             " **[M0401Z]Format:[M0056]Current Formats:[H]<C040900>";
}

MenuProgram::Outcome PrintFormatsProgram::carry_out(int16_t) {
  at(kCommandStarted);
  library_.emplace(open_library_file(resident().files, block().current_file));
  items_.emplace(block());
  while (format_list() == Next::kFormatList) {
  }
  at(kCommandEnded);
  library_.reset();
  return std::nullopt;
}

PrintFormatsProgram::Next PrintFormatsProgram::format_list() {
  at(kFormatListShown);
  show_title_screen();
  const std::vector<FormatListEntry> names = ListFormats(*library_);
  show(format_names_text(names));
  while (true) {
    at(kNameAsked);
    std::string name = kBlankName;
    if (show(heading_, {name}) > 1) return Next::kMainMenu;
    if (name == kBlankName) continue;
    at(kFormatLookedFor);
    if (const std::optional<int> slot = FindFormat(*library_, name)) {
      at(kFormatLoaded);
      FormatDamage damage;
      PrintFormat format = LoadFormat(*library_, *slot, &damage);
      if (damage.unloadable) {
        offer_deletion(std::move(format));
        return Next::kFormatList;
      }
      load(std::move(format));
      return command_line();
    }
    at(kNewFormatAsked);
    int16_t answer = 1;  // no answer offered
    if (show(kNewFormatPrompt, {answer}) > 1 || answer != -1) continue;
    if (names.size() >= static_cast<size_t>(kMaxFormats)) {
      at(kMaximumShown);
      show(kMaximumMessage);
      return pause() > 1 ? Next::kMainMenu : Next::kFormatList;
    }
    start_new(name);
    if (!describe()) return Next::kFormatList;  // the new format is abandoned
    positioning_.run(format_, *items_);
    return command_line();
  }
}

void PrintFormatsProgram::load(PrintFormat format) {
  format_ = std::move(format);
  accepted_ = LabelDescription::of(format_);
  test_print_.start_counting();
  positioning_.set_up_grid(format_.label_width, format_.label_lines);
  positioning_.show_grid(format_, *items_);
}

void PrintFormatsProgram::offer_deletion(PrintFormat damaged) {
  at(kDamagedFormatAsked);
  int16_t confirmed = 0;
  if (show(damaged_record_prompt(kMessageRow, "Format", damaged.name), {confirmed}) > 1 || confirmed != -1)
    return;
  at(kDamagedFormatDeleted);
  // Only the directory entry is written, as by Delete: the slot is free for the next new format.
  ListChange change(resident().files, block().current_file);
  DeleteFormat(*library_, damaged);
  change.commit();
}

void PrintFormatsProgram::start_new(const std::string& name) {
  format_ = PrintFormat();
  format_.name = name;
  accepted_.reset();
  test_print_.start_counting();
  positioning_.mark_for_redrawing();
}

bool PrintFormatsProgram::describe() {
  positioning_.mark_for_redrawing();  // the description is written over the grid
  const RequiredLabelSize required =
      accepted_ ? RequiredSize(format_, items_->lengths()) : RequiredLabelSize{};
  const std::optional<LabelDescription> accepted = description_.run(LabelDescription::of(format_), required);
  if (!accepted) return false;
  take_description(*accepted);
  return true;
}

void PrintFormatsProgram::take_description(const LabelDescription& accepted) {
  const bool first = !accepted_;
  const bool spacing_changed = first || accepted.label_width != accepted_->label_width ||
                               accepted.between_chars != accepted_->between_chars ||
                               accepted.records_across != accepted_->records_across;
  const bool size_changed = first || accepted.label_width != accepted_->label_width ||
                            accepted.label_lines != accepted_->label_lines;
  accepted.apply_to(format_);
  if (spacing_changed) DefaultStartColumns(format_);
  if (size_changed) positioning_.set_up_grid(accepted.label_width, accepted.label_lines);
  accepted_ = accepted;
}

PrintFormatsProgram::Next PrintFormatsProgram::command_line() {
  done_ = false;
  while (true) {
    // The hand-over block carries the format being worked on.
    put_format(format_, block());
    at(kCommandLineAsked);
    std::string answer = " ";
    if (show(kCommandLine, {answer}) > 1) return Next::kFormatList;  // changes not saved are dropped
    const size_t found = kCommands.find(answer[0]);
    switch (found == std::string_view::npos ? -1 : static_cast<int>(found)) {
      case kSave:
        save();
        break;
      case kVerticalAlignment:
        alignment_.run(format_, *items_);
        break;
      case kTestPrint:
        test_print_.run(format_, *accepted_, *items_);
        break;
      case kItemPositioning:
        positioning_.run(format_, *items_);
        break;
      case kFormatDescription:
        describe();
        break;
      case kDelete:
        delete_format();
        break;
      default:
        beep();
        break;
    }
    if (done_) return Next::kMainMenu;
  }
}

void PrintFormatsProgram::save() {
  at(kFormatSaved);
  // With the directory full (a damaged one: a fifteenth format is never started) nothing is written.
  const std::optional<int> slot = format_.slot;
  if (!change_unless_disk_full(resident().files, block().current_file,
                               [&] { StoreFormat(*library_, format_); })) {
    // The directory entry of a new format went with the rest of the change: it has none again.
    format_.slot = slot;
    at(kSaveDiskFullTold);
    tell_disk_full(kMessagePosition);
    return;  // the command line, the format as it was before S
  }
  done_ = true;
}

void PrintFormatsProgram::delete_format() {
  at(kDeletionAsked);
  int16_t confirmed = 0;
  if (show(kDeletePrompt, {confirmed}) > 1 || confirmed != -1) return;
  at(kFormatDeleted);
  ListChange change(resident().files, block().current_file);
  DeleteFormat(*library_, format_);
  change.commit();
  done_ = true;
}

}  // namespace rd
