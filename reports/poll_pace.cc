/*
 * Measures from the last due poll; refused checks leave last_poll_ untouched.
 */
#include "reports/poll_pace.h"

namespace rd {

bool PollPace::due() {
  const Clock::TimePoint now = clock_.now();
  if (last_poll_ && now - *last_poll_ < interval_) return false;
  last_poll_ = now;
  return true;
}

}  // namespace rd
