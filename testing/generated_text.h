#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace rd {

/// A text of `head`, then `pattern` `repeats` times, then `tail`, made as it is read and never held
/// whole: how a test feeds a reader a file of hundreds of megabytes without one on the disk. Each call
/// puts the next bytes into `out` and gives their count, 0 at the end.
inline std::function<size_t(std::span<char>)> generated_text(std::string head, std::string pattern,
                                                             size_t repeats, std::string tail) {
  struct State {
    std::string head, pattern, tail;
    size_t repeats;
    size_t at = 0;  // bytes given so far
  };
  auto state = std::make_shared<State>(State{std::move(head), std::move(pattern), std::move(tail), repeats});
  return [state](std::span<char> out) {
    State& s = *state;
    const size_t body = s.pattern.size() * s.repeats;
    size_t given = 0;
    while (given < out.size()) {
      const size_t at = s.at;
      if (at < s.head.size()) {
        out[given++] = s.head[at];
      } else if (at < s.head.size() + body) {
        out[given++] = s.pattern[(at - s.head.size()) % s.pattern.size()];
      } else if (at < s.head.size() + body + s.tail.size()) {
        out[given++] = s.tail[at - s.head.size() - body];
      } else {
        break;
      }
      ++s.at;
    }
    return given;
  };
}

}  // namespace rd
