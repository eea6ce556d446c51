#pragma once

// Test support for Define Print Formats: a list on drive C, the keys that reach the format name prompt
// and describe a label, the screen as it stood at a point of the key script, and the formats the
// library file holds after the run.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "labels/print_format.h"
#include "storage/library_file.h"
#include "testing/described_format.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {

/// The seven values of a description, as typed into its fields.
struct Described {
  int across = 1;
  int width = 30;
  int lines = 3;
  int skip = 0;
  int between = 0;
  int extra = 0;
  int every = 0;
};

/// From the start of the run to the format name prompt: the list selected, then DP.
inline std::string to_name_prompt() { return "SF{RET}MEMBERS{RET}DP{RET}"; }

/// The fields of a description, each typed and finished with RETURN.
inline std::string description_fields(const Described& d) {
  std::string keys;
  for (int value : {d.across, d.width, d.lines, d.skip, d.between, d.extra, d.every})
    keys += std::to_string(value) + "{RET}";
  return keys;
}

/// The fields of a description, then Y at "Accept (Y/N)?".
inline std::string description(const Described& d) { return description_fields(d) + "Y{RET}"; }

/// A new format `name` described as `d`: the keys from the name prompt to the grid.
inline std::string new_format(const std::string& name, const Described& d) {
  return name + "{RET}Y{RET}" + description(d);
}

class PrintFormatsTest : public ::testing::Test {
 protected:
  /// Members with three items: Last name (15), First name (10) and City (12).
  TestList& make_list(ListSpec spec = ListSpec{}) {
    list_.emplace(system.files(), spec);
    list_->create();
    return *list_;
  }

  /// Runs from the start with `keys` after the name prompt, until the script runs out.
  void run(const std::string& keys) {
    system.type(to_name_prompt() + keys);
    system.run_until_script_ends();
  }
  /// The screen as it stood when the system waited for the key after `keys` (counted, as run() types
  /// them, after the name prompt).
  const VirtualScreen& screen_after(const std::string& keys) {
    const size_t typed = ScriptedTerminal::parse(to_name_prompt() + keys).size();
    const auto& waits = system.terminal().screens_at_waits();
    EXPECT_LT(typed, waits.size()) << "the script was not typed that far";
    return waits.at(std::min(typed, waits.size() - 1));
  }
  /// A row of `screen` without its trailing blanks.
  static std::string row_of(const VirtualScreen& screen, int row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  /// The stored format `name`, none when the directory does not hold it.
  std::optional<PrintFormat> stored(const std::string& name) {
    LibraryFile library = open_library_file(system.files(), "MEMBERS");
    const std::optional<int> slot = FindFormat(library, name);
    if (!slot) return std::nullopt;
    return LoadFormat(library, *slot);
  }
  /// The names of the stored formats in directory order, trailing blanks removed.
  std::vector<std::string> stored_names() {
    LibraryFile library = open_library_file(system.files(), "MEMBERS");
    std::vector<std::string> names;
    for (const FormatListEntry& entry : ListFormats(library)) {
      std::string name = entry.name;
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    return names;
  }
  /// Stores `format` under `name` as a new format, before the run.
  void store(const std::string& name, PrintFormat format) {
    LibraryFile library = open_library_file(system.files(), "MEMBERS");
    format.name = name;
    format.name.resize(kDirectoryNameWidth, ' ');
    format.slot.reset();
    ASSERT_TRUE(StoreFormat(library, format));
  }
  /// A stored layout: `across` labels of `width` x `lines` with default starting columns.
  static PrintFormat layout(int across, int width, int lines, int between = 0) {
    return described_format("", across, width, lines, 0, between, 0, 0);
  }

  SystemHarness system;
  std::optional<TestList> list_;
};

inline void PrintTo(const LinePair& pair, std::ostream* os) {
  *os << "{column " << pair.column << ", item " << pair.item << "}";
}

}  // namespace rd
