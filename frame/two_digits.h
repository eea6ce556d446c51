#pragma once

#include <string>

namespace rd {

/// A number 0 to 99 as two digits with a leading zero: rows, columns and S codes built at run time.
/// Numbers outside the range are clamped, so a built code never breaks the markup.
std::string two_digits(int number);

}  // namespace rd
