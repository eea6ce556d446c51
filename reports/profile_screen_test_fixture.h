#pragma once

// Test support for the profile screen: a screen driver over a scripted keyboard, the items of a list in a
// hand-over block, a report, and a show routine that notes every prompt the profile editor asks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "handover/handover_block.h"
#include "labels/report_definition.h"
#include "reports/profile_editor.h"
#include "reports/profile_text.h"
#include "screen/screen_driver.h"
#include "testing/scripted_terminal.h"

namespace rd {

/// An item of the test list: its name (blank for a continuation) and length.
struct TestItem {
  std::string name;
  int length;
};

/// One prompt as the editor asked it: which one, the value it offered and the screen as the user left it.
struct AskedPrompt {
  std::string name;    // "Item", "Comparison", "Value", "Conjunction", "Accept", "Delete"
  std::string preset;  // an integer as digits, a text between quotes
  VirtualScreen screen;
};

class ProfileScreenFixture {
 public:
  explicit ProfileScreenFixture(const std::vector<TestItem>& items) {
    block.beep_text = "[B]<>";
    block.item_count = static_cast<int16_t>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      block.item_names[i + 1] = items[i].name;
      block.item_lengths[i + 1] = static_cast<int16_t>(items[i].length);
    }
    DefaultReport(report, std::string(kOutputFileWidth, ' '));
  }

  /// An editor over the fixture's screen, block and report that notes each prompt in `prompts`.
  ProfileEditor editor() {
    ShowRoutine through = show_through(screen);
    return ProfileEditor(
        [this, through](const TextRun& text, const std::vector<ScreenValue>& values) {
          const char* name = prompt_name(text[0]);
          if (!name) return through(text, values);
          AskedPrompt asked{name, "", {}};
          if (!values.empty()) {
            asked.preset = values[0].kind() == ScreenValue::Kind::kText ? "\"" + values[0].text() + "\""
                                                                        : std::to_string(values[0].integer());
          }
          const int16_t status = through(text, values);
          asked.screen = screen.screen();
          prompts.push_back(std::move(asked));
          return status;
        },
        block, report);
  }

  /// Row `row` of the screen as it stands, trailing blanks removed.
  std::string row(int row) const { return trimmed(screen.screen().row_text(row)); }
  static std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  /// The names of the prompts asked, in order.
  std::vector<std::string> prompt_names() const {
    std::vector<std::string> names;
    for (const AskedPrompt& asked : prompts) names.push_back(asked.name);
    return names;
  }

  ScriptedTerminal terminal;
  ScreenDriver screen{terminal};
  HandoverBlock block;
  ReportDefinition report;
  std::vector<AskedPrompt> prompts;

 private:
  static const char* prompt_name(const std::string& text) {
    static const std::pair<const char*, const char*> kPrompts[] = {
        {"]Item:<", "Item"},          {"]Comparison:<", "Comparison"},
        {"]Value:<", "Value"},        {"]Conjunction:<", "Conjunction"},
        {"]Accept (Y/N)?", "Accept"}, {"]Delete (Y/N)?", "Delete"},
    };
    for (const auto& [mark, name] : kPrompts) {
      if (text.find(mark) != std::string::npos) return name;
    }
    return nullptr;
  }
};

}  // namespace rd
