/*
 * Copies one character at a time, so "a[b<" becomes "a[V5B]b[V3C]" and ordinary characters pass
 * unchanged.
 */
#include "frame/markup_literal.h"

namespace rd {

std::string markup_literal(std::string_view text) {
  std::string literal;
  literal.reserve(text.size());
  for (char c : text) {
    if (c == '[') {
      literal += "[V5B]";
    } else if (c == '<') {
      literal += "[V3C]";
    } else {
      literal += c;
    }
  }
  return literal;
}

}  // namespace rd
