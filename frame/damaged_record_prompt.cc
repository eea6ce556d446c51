#include "frame/damaged_record_prompt.h"

#include "frame/markup_literal.h"
#include "frame/two_digits.h"

namespace rd {

std::string damaged_record_prompt(int row, std::string_view kind, std::string_view name) {
  const size_t end = name.find_last_not_of(' ');
  const std::string_view trimmed =
      end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
  const std::string question = " is damaged - Delete (Y/N)?";
  // The answer stands one column right of the question mark; the text starts at column 1.
  const int answer_column = static_cast<int>(kind.size() + 1 + trimmed.size() + question.size()) + 2;
  return "[M" + two_digits(row) + "01ZBL]" + std::string(kind) + " " + markup_literal(trimmed) + question +
         "[H]<Y" + two_digits(row) + two_digits(answer_column) + "01>";
}

}  // namespace rd
