#include "host/shown_text.h"

#include <cstdint>

namespace rd {
namespace {

// The bytes of the UTF-8 character that begins `text` when it is a well-formed one that prints
// (no overlong form, no surrogate, nothing past U+10FFFF, no C1 control); 0 when it is none.
size_t printable_character_at(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(0);
  if (first >= 0x20 && first < 0x7F) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string shown_text(std::string_view text, size_t most) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  size_t characters = 0;
  for (size_t at = 0; at < text.size();) {
    if (characters == most) {
      shown += "...";
      break;
    }
    ++characters;
    if (text[at] == '\\') {
      shown += "\\\\";
      ++at;
      continue;
    }
    const size_t length = printable_character_at(text.substr(at));
    if (length > 0) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    const auto code = static_cast<uint8_t>(text[at++]);
    shown += "\\x";
    shown += kHex[code >> 4];
    shown += kHex[code & 0x0F];
  }
  return shown;
}

}  // namespace rd
