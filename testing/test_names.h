#pragma once

// Test support for the tables of parameterised tests: a name for each case that reads as what the case
// is, so that a failing case can be recognised and run alone (--gtest_filter=*/ItsName), and a readable
// form of the bytes a case holds, for the messages of a failing case.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rd {

namespace test_names_internal {

inline bool is_word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The word that stands for a byte that is neither a letter nor a digit: "Char" and its code for a byte
// that is not printable, none for printable punctuation, which only separates words.
inline std::string word_for(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string();
  return "Char" + std::to_string(c);
}

// The word for a character of a name in which every character counts: a word for each punctuation
// character, and otherwise as word_for.
inline std::string spelled_word_for(unsigned char c) {
  // clang-format off
  static constexpr std::pair<char, const char*> kWords[] = {
      {' ', "Blank"}, {'!', "Bang"}, {'"', "Quote"}, {'#', "Hash"}, {'$', "Dollar"}, {'%', "Percent"},
      {'&', "Amp"}, {'\'', "Apostrophe"}, {'(', "Open"}, {')', "Close"}, {'*', "Star"}, {'+', "Plus"},
      {',', "Comma"}, {'-', "Minus"}, {'.', "Dot"}, {'/', "Slash"}, {':', "Colon"}, {';', "Semicolon"},
      {'<', "Less"}, {'=', "Equals"}, {'>', "Greater"}, {'?', "Question"}, {'@', "At"},
      {'[', "OpenBracket"}, {'\\', "Backslash"}, {']', "CloseBracket"}, {'^', "Caret"},
      {'_', "Underscore"}, {'`', "Backquote"}, {'{', "OpenBrace"}, {'|', "Bar"}, {'}', "CloseBrace"},
      {'~', "Tilde"}};
  // clang-format on
  for (const auto& [character, word] : kWords) {
    if (static_cast<unsigned char>(character) == c) return word;
  }
  return word_for(c);
}

}  // namespace test_names_internal

/// A valid name for a case of a parameterised test, made from the text that describes it: each run of
/// letters and digits begins with a capital, and blanks and punctuation are dropped, so "F at the last
/// record" gives "FAtTheLastRecord" (an apostrophe joins: "variable's" gives "Variables"). Keys of the key
/// script become their words ("{RET}" gives "Ret"), and a byte that is not printable "Char" and its code
/// ("\x1B" gives "Char27"), so that no raw byte reaches a name. An empty text gives "Empty".
inline std::string test_name(std::string_view text) {
  using test_names_internal::is_word_character;
  std::string name;
  bool word_start = true;
  auto add_word = [&](std::string_view word) {
    for (char c : word) {
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
    }
    word_start = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_word_character(c)) {
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
      continue;
    }
    if (c == '\'') continue;  // "the variable's length": the word goes on
    word_start = true;
    if (c == '{') {
      const size_t close = text.find('}', i);
      if (close != std::string_view::npos && close > i + 1) {
        std::string key(text.substr(i + 1, close - i - 1));
        bool is_key = true;
        for (char k : key) is_key = is_key && is_word_character(k);
        if (is_key) {
          for (size_t k = 1; k < key.size(); ++k)
            key[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[k])));
          add_word(key);
          i = close;
          continue;
        }
      }
    }
    add_word(test_names_internal::word_for(static_cast<unsigned char>(c)));
  }
  return name.empty() ? "Empty" : name;
}

/// A name for a text in which every character counts, such as a file name: letters and digits as they
/// are, every other character spelled as a word ("B:X" gives "BColonX", "A\\B" "ABackslashB"). An empty
/// text gives "Empty".
inline std::string spelled_test_name(std::string_view text) {
  std::string name;
  for (char c : text) {
    name += test_names_internal::is_word_character(c)
                ? std::string(1, c)
                : test_names_internal::spelled_word_for(static_cast<unsigned char>(c));
  }
  return name.empty() ? "Empty" : name;
}

/// A name made from several fields of a case: each part as test_name makes it, joined by "_".
inline std::string test_name(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += '_';
    name += test_name(part);
  }
  return name;
}

/// The name generator of a table (the fourth argument of INSTANTIATE_TEST_SUITE_P) that names each case
/// by test_name of its field `Field`, or of the case itself when the cases are texts.
template <auto Field = nullptr>
struct NameBy {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    if constexpr (std::is_same_v<decltype(Field), std::nullptr_t>) {
      return test_name(std::string_view(info.param));
    } else {
      return test_name(std::string_view(info.param.*Field));
    }
  }
};

/// `bytes` as readable text between quotes: printable characters as they are, the others as \xNN, so
/// that a case's keys or file bytes can be read in a test's output.
inline std::string printable(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(hex);
    }
  }
  return out + "\"";
}

}  // namespace rd
