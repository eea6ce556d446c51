#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <string>

#include "handover/list_limits.h"

namespace rd {

/// The only state that crosses from one program to the next. RDSTART fills it once (startup_program.cc);
/// every later program reads it on entry and may change it before it passes control on. The fields stand
/// in their fixed order; arrays are indexed as the programs index them (entry 0 unused where the
/// numbering starts at 1). Texts hold code page 437 bytes; integers are 16-bit; flags are -1 yes, 0 no.
///
/// The block's content is fixed, so a few fields that RDSTART fills are carried although no program
/// reads them: the value counts (show_screen is given the number of values each time), `max_items` and
/// `item_name_width` (the arrays and the library record are laid out by list_limits.h), the handle
/// numbers (each program holds the files it opens as objects) and `move_key_ext_codes`.
struct HandoverBlock {
  // Value counts for the screen driver, 0 to 4; never changed.
  int16_t count_0 = 0, count_1 = 0, count_2 = 0, count_3 = 0, count_4 = 0;
  std::string beep_text;        // sounds the bell after an invalid answer
  std::string continue_prompt;  // the pause prompt after help pages and messages
  std::string clear_text;       // clears the screen
  std::string move_key_codes;   // 8 characters: extended-key prefix, then left right up down place erase end
  std::string move_key_ext_codes;  // 7 characters: second codes of extended movement keys
  std::string fatal_error_text;
  std::string fatal_end_prompt;
  // help_line and help_line_end are consecutive texts: a help line is shown with its ending behind it.
  std::array<std::string, 2> help_texts;
  std::string& help_line() { return help_texts[0]; }
  std::string& help_line_end() { return help_texts[1]; }
  std::string place_key_name;  // "F3"
  std::string erase_key_name;  // "F9"
  std::array<std::string, 10> menu_texts;
  std::string menu_codes;
  int16_t pending_choice = 0;  // main-menu command to carry out on entry; 0 menu; 9 report run finished
  int16_t item_name_width = 0;
  int16_t longest_item_name = 0;
  int16_t max_items = 0;
  int16_t record_length = 0;
  int16_t index_count = 0;
  int16_t item_count = 0;
  int16_t max_key_length = 0;
  int16_t max_record_length = 0;
  std::array<std::string, kMaxItems + 1> item_names;  // 0: list title; 1 to 14: item names, trimmed
  // 1 to 14: item lengths; 15, 16, 17: item numbers of the primary index, cross index 1, cross index 2
  // (reach those through index_item).
  std::array<int16_t, kMaxItems + kMaxIndexes + 1> item_lengths{};
  std::string current_file;  // "NAME" or "D:NAME", no extension; empty = no list selected
  int16_t data_file_number = 0;
  int16_t library_file_number = 0;
  std::string blank_file_name;
  std::string blank_answer;
  int16_t drive_check_result = 0;
  // Copies of the data file header of the current list.
  int16_t high_record = 0;
  int16_t free_head = 0;
  int16_t capacity = 0;
  int16_t used_count = 0;
  // The report about to run.
  std::array<int16_t, 34> profile{};
  std::array<std::string, 10> profile_values;
  std::array<int16_t, 13> format_numbers{};  // 1 to 12
  std::array<std::string, 11> format_lines;  // 1 to 10: the item lists of the label lines
  std::string output_file_name;
  int16_t output_device = 0;  // 1 screen, 2 printer, 3 disk
  int16_t sort_by_work_files = 0;
  int16_t ascending = 0;
  int16_t reverse_item = 0;
  int16_t compress_lines = 0;
  int16_t compress_spaces = 0;
  int16_t continuous_forms = 0;
  int16_t report_copies = 0;
  int16_t report_index = 0;
  std::string report_key;

  /// The item number of index `n` (1 the primary index, 2 cross index 1, 3 cross index 2): entry
  /// kMaxItems + n of `item_lengths`; 0 when that index does not exist.
  int16_t index_item(int n) const {
    assert(n >= 1 && n <= kMaxIndexes);
    return item_lengths[kMaxItems + n];
  }
  void set_index_item(int n, int16_t item) {
    assert(n >= 1 && n <= kMaxIndexes);
    item_lengths[kMaxItems + n] = item;
  }
  /// The length of the keys of index `n`: its item's length, at most `max_key_length`; 0 when the index
  /// names no item.
  int index_key_length(int n) const {
    const int item = index_item(n);
    if (item < 1 || item > kMaxItems) return 0;
    return std::min<int>(item_lengths[item], max_key_length);
  }

  /// Records still free for adding.
  int remaining_records() const { return capacity - used_count - 2; }
  /// End and the other places that forget the current list empty these two together.
  void forget_current_file() {
    if (!current_file.empty()) {
      item_names[0].clear();
      current_file.clear();
    }
  }
};

}  // namespace rd
