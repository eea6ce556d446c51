/*
 * Turns an integer into fixed-width decimal text.
 */
#include "frame/two_digits.h"

#include <algorithm>

namespace rd {

std::string two_digits(int number) {
  // Unclamped, 123 / 10 gives 12, a character past '9'.
  number = std::clamp(number, 0, 99);
  return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

}  // namespace rd
