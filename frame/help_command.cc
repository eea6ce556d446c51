#include "frame/help_command.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "frame/file_exists.h"
#include "host/raised_error.h"

namespace rd {

namespace {

// Location numbers of Help's steps.
constexpr int32_t kHelpOpened = 70;     // the file looked for and opened, or the message that it is missing
constexpr int32_t kHelpPageShown = 71;  // a page read and shown

constexpr char kFormFeed = 12;

// The copy of the help file installed with the program, read by its host path: lines end with CR LF
// (a lone LF is taken too), as on the current drive.
class InstalledHelpFile : public TextInputFile {
 public:
  explicit InstalledHelpFile(const std::filesystem::path& path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw RaisedError(error_number::kPathAccess, path_.string() + ": cannot open");
  }

  std::optional<std::string> read_line() override {
    if (at_end()) return std::nullopt;
    std::string line;
    std::getline(in_, line);
    check();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  bool at_end() override {
    const bool end = in_.peek() == std::char_traits<char>::eof();
    check();
    return end;
  }

 private:
  void check() {
    if (in_.bad()) throw RaisedError(error_number::kDeviceIo, path_.string() + ": read failed");
  }

  std::filesystem::path path_;
  std::ifstream in_;
};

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
    if (pause() > 1 || help_file_->at_end()) return;
    show(b.clear_text);
  }
}

std::unique_ptr<TextInputFile> HelpCommand::open_help_file() {
  Resident& resident = context_.resident;
  if (file_exists(resident.files, kHelpFileName)) {
    help_file_.reset();  // the earlier Help's handle is closed before the file is opened again
    return resident.files.open_text_input(kHelpFileName);
  }
  std::error_code ignored;
  if (!resident.installed_help.empty() &&
      std::filesystem::is_regular_file(resident.installed_help, ignored)) {
    help_file_.reset();
    return std::make_unique<InstalledHelpFile>(resident.installed_help);
  }
  return nullptr;
}

void HelpCommand::show_page() {
  HandoverBlock& b = context_.block;
  bool page_ended = false;
  for (int line = 1; line <= kPageLines; ++line) {
    if (page_ended || help_file_->at_end()) continue;
    b.help_line() = help_file_->read_line().value_or("");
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
