/*
 * Shows a help text page by page, pausing after each until the user presses ESC or the text ends.
 * carry_out opens the file, keeps it in help_file_ and then alternates show_page and pause. Each
 * line passes through the shared block's help_line, which is filled before help_texts are shown.
 */
#include "frame/help_command.h"

#include <string>

#include "frame/file_exists.h"

namespace rd {

namespace {

// Location numbers of Help's steps.
constexpr int32_t kHelpOpened = 70;     // the file looked for and opened, or the message that it is missing
constexpr int32_t kHelpPageShown = 71;  // a page read and shown

constexpr char kFormFeed = 12;

}  // namespace

void HelpCommand::carry_out() {
  HandoverBlock& b = context_.block;
  mark_step_(kHelpOpened);
  show(b.clear_text);
  std::unique_ptr<TextInputFile> file = open_help_file();
  if (!file) {
    show("[RRLB]Help file " + std::string(kHelpFileName) + " not found on program disk!<>");
    pause();
    return;
  }
  help_file_ = std::move(file);
  while (true) {
    mark_step_(kHelpPageShown);
    show_page();
    b.help_line().clear();
    // The end is tested after the pause, so the last page also waits for an answer.
    if (pause() > 1 || help_file_->at_end()) return;
    show(b.clear_text);
  }
}

std::unique_ptr<TextInputFile> HelpCommand::open_help_file() {
  Resident& resident = context_.resident;
  help_file_.reset();  // the earlier Help's handle is closed before the file is opened again
  // A drive that is not ready counts as existing, so the open fails there and installed_help is
  // not tried.
  if (file_exists(resident.files, kHelpFileName)) return resident.files.open_text_input(kHelpFileName);
  if (resident.installed_help.empty()) return nullptr;
  return resident.files.open_host_text_input(resident.installed_help);
}

void HelpCommand::show_page() {
  HandoverBlock& b = context_.block;
  bool page_ended = false;
  for (int line = 1; line <= kPageLines; ++line) {
    if (page_ended || help_file_->at_end()) continue;
    b.help_line() = help_file_->read_line().value_or("");
    // The line with the form feed is read but not shown, even if it holds other text.
    if (b.help_line().find(kFormFeed) != std::string::npos) {
      page_ended = true;
    } else {
      show(TextRun({&b.help_texts[0], &b.help_texts[1]}));
    }
  }
}

int16_t HelpCommand::show(const TextRun& text, const std::vector<ScreenValue>& values) {
  int16_t status = 0;
  const int16_t count = static_cast<int16_t>(values.size());
  context_.resident.screen.show_screen(text, status, values, count);
  return status;
}

int16_t HelpCommand::pause() {
  std::string answer = context_.block.blank_answer;
  return show(context_.block.continue_prompt, {answer});
}

}  // namespace rd
