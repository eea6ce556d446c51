/*
 * Turns the 68-byte configuration text into a table of two alternatives per key and finds the key
 * number a keystroke stands for. The parser stores the bytes first and then counts faults in what
 * it stored, so the caller has to look at the count before using the result. The shipped text
 * takes the same path as any other. Lookup and the search for clashing keys share one matching
 * rule, so they agree on what counts as the same keystroke.
 */
#include "screen/terminal_configuration.h"

namespace rd {

namespace {

bool is_ascii_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
// Bytes from 128 up pass, as the parameter is unsigned.
bool is_sign_character(uint8_t c) { return c > ' ' && c != 127 && !(c >= '0' && c <= '9'); }

}  // namespace

// A nonzero character decides alone and the scan code beside it is ignored. An extended
// alternative needs a keystroke without a character, so scan 71 does not match the character 71.
bool TerminalConfiguration::Alternative::matches(const KeyStroke& key) const {
  if (character != 0) return key.character == character;
  return scan != 0 && key.character == 0 && key.scan == scan;
}

std::string TerminalConfiguration::built_in_text() {
  static constexpr uint8_t kCodes[kLength] = {
      46,  91, 93, 255, 0, 47, 4, 47, 46, 45, 44, 89, 78, 32, 32, 0,  // general characters
      13,  0,  0,  0,                                                 // 0 RETURN
      0,   0,  0,  71,                                                // 1 Home
      0,   60, 0,  80,                                                // 2 F2, Down
      0,   59, 0,  72,                                                // 3 F1, Up
      0,   67, 0,  0,                                                 // 4 F9
      127, 0,  0,  83,                                                // 5 character 127, Del
      0,   0,  0,  0,                                                 // 6 none
      27,  0,  0,  0,                                                 // 7 ESC
      8,   0,  0,  0,                                                 // 8 backspace
      0,   0,  0,  75,                                                // 9 Left
      0,   0,  0,  77,                                                // 10 Right
      0,   61, 0,  0,                                                 // 11 F3
      0,   62, 0,  0,                                                 // 12 F4
  };
  // The length is passed because the text contains zeros; built from the pointer alone, the string
  // would end at offset 4.
  return std::string(reinterpret_cast<const char*>(kCodes), kLength);
}

TerminalConfiguration TerminalConfiguration::built_in() {
  int errors = 0;
  return parse(built_in_text(), errors);
}

TerminalConfiguration TerminalConfiguration::parse(std::string_view text, int& errors) {
  TerminalConfiguration config;
  errors = 0;
  // Must come before any byte is read, since the lambda below does not check its offset. The
  // configuration returned here has the default signs and letters but no keys, so it matches
  // nothing.
  if (text.size() != kLength) {
    errors = 1;
    return config;
  }
  auto byte = [&](size_t offset) { return static_cast<uint8_t>(text[offset]); };
  config.decimal_point_ = byte(0);
  config.minus_ = byte(9);
  config.yes_letter_ = byte(11);
  config.no_letter_ = byte(12);
  for (int k = 0; k < kKeyCount; ++k) {
    for (int a = 0; a < 2; ++a) {
      // For example, the second alternative of ESC (k = 7, a = 1) starts at 16 + 28 + 2 = 46.
      size_t offset = 16 + 4 * k + 2 * a;
      config.keys_[k][a] = {byte(offset), byte(offset + 1)};
    }
  }

  // The checks are independent and add up: a blank for both letters counts 3, two for not being
  // letters and one for being equal.
  if (!is_ascii_letter(config.yes_letter_)) ++errors;
  if (!is_ascii_letter(config.no_letter_)) ++errors;
  if (ascii_upper(config.yes_letter_) == ascii_upper(config.no_letter_)) ++errors;
  if (!is_sign_character(config.decimal_point_)) ++errors;
  if (!is_sign_character(config.minus_)) ++errors;
  if (config.decimal_point_ == config.minus_) ++errors;
  for (int needed : {kReturn, kEscape}) {
    if (!config.keys_[needed][0].defined() && !config.keys_[needed][1].defined()) ++errors;
  }
  // A keystroke claimed by two key numbers would make read_key ambiguous.
  for (int k = 0; k < kKeyCount; ++k) {
    for (const Alternative& mine : config.keys_[k]) {
      if (!mine.defined()) continue;
      KeyStroke stroke = mine.character != 0 ? KeyStroke{mine.character, 0} : KeyStroke{0, mine.scan};
      // Starting at k + 1 counts a clash once, not from both sides, and lets one key hold the same
      // keystroke twice.
      for (int other = k + 1; other < kKeyCount; ++other) {
        for (const Alternative& theirs : config.keys_[other]) {
          if (theirs.defined() && theirs.matches(stroke)) ++errors;
        }
      }
    }
  }
  return config;
}

int TerminalConfiguration::match(const KeyStroke& key) const {
  if (key.is_paste) return kNoKey;
  for (int k = 0; k < kKeyCount; ++k) {
    for (const Alternative& alternative : keys_[k]) {
      // In a configuration without faults at most one key number matches, so the search order does
      // not matter.
      if (alternative.defined() && alternative.matches(key)) return k;
    }
  }
  return kNoKey;
}

}  // namespace rd
