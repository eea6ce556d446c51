#include "rdtool/list_text.h"

#include <array>
#include <cstdint>

#include "host/code_page_437.h"
#include "host/shown_text.h"

namespace rd {
namespace {

// ü, U+00FC, takes the second branch: 0xC0 | 3 and 0x80 | 0x3C give the bytes C3 BC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Code page 437 has nothing beyond the basic plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string hex_byte(uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// "U+20AC": at least four hexadecimal digits.
std::string code_point_name(char32_t c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Digits come lowest first, so each goes in at the front; the size test pads 0 to "0000", while
  // 0x1F600 runs on to five.
  for (char32_t rest = c; rest != 0 || digits.size() < 4; rest >>= 4)
    digits.insert(digits.begin(), kDigits[rest & 0xF]);
  return "U+" + digits;
}

// The code point of the UTF-8 sequence at `at`, moving past it; none for bytes that are not UTF-8 (an
// overlong form, a surrogate, a sequence cut short or beyond U+10FFFF).
std::optional<char32_t> next_code_point(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The sum is the index of the last byte needed. A failed return leaves `at` unmoved.
  if (at + extra >= text.size()) return std::nullopt;  // cut short
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by the number of follower bytes: C0 AF decodes to 0x2F, below the 0x80 a two-byte form
  // must reach, so it is refused.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += extra + 1;
  return c;
}

}  // namespace

std::string list_text_to_utf8(std::string_view bytes) {
  // Each byte's UTF-8, worked out once: an export converts every value of every record.
  static const std::array<std::string, 256> kUtf8 = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == '\r' || byte == '\n') {
        table[byte] = std::string(1, static_cast<char>(byte));
      } else {
        append_utf8(table[byte], cp437_to_unicode(static_cast<uint8_t>(byte)));
      }
    }
    return table;
  }();
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;  // printable ASCII is itself
    } else {
      out += kUtf8[byte];
    }
  }
  return out;
}

std::optional<std::string> utf8_to_list_text(std::string_view utf8, ListTextFault* fault) {
  std::string out;
  out.reserve(utf8.size());
  size_t character = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    ++character;
    const std::optional<char32_t> c = next_code_point(utf8, at);
    if (!c) {
      *fault = {character, start,
                "byte " + hex_byte(static_cast<uint8_t>(utf8[start])) +
                    " is not UTF-8 (a file in another encoding is saved as UTF-8 first)"};
      return std::nullopt;
    }
    const std::optional<uint8_t> byte = *c == 0 ? std::nullopt : unicode_to_cp437(*c);
    if (!byte) {
      std::string shown;
      if (*c >= 0x20) shown = "\"" + shown_text(utf8.substr(start, at - start)) + "\" ";
      *fault = {character, start, shown + "(" + code_point_name(*c) + ") is not a character a list can hold"};
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string capital_letters(std::string_view bytes) {
  std::string out(bytes);
  for (char& ch : out) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 'a' && byte <= 'z') {
      ch = static_cast<char>(byte - 'a' + 'A');
    } else if (byte >= 0x80) {
      // Latin-1's small letters lie 0x20 above their capitals (but for the division sign).
      const char32_t c = cp437_to_unicode(byte);
      // ü goes 0x81, U+00FC, U+00DC, 0x9A. Ending at 0xFE leaves out ÿ, U+00FF, which would
      // otherwise become sharp s, U+00DF.
      if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        if (const std::optional<uint8_t> capital = unicode_to_cp437(c - 0x20))
          ch = static_cast<char>(*capital);
      }
    }
  }
  return out;
}

}  // namespace rd
