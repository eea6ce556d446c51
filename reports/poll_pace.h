#pragma once

#include <chrono>
#include <optional>

#include "host/clock.h"

namespace rd {

/// The pace of the report run's poll of the keyboard for ESC. A run checks for ESC before every label
/// position and every record; polling the keyboard at each of them would cost a call of the host per
/// check, tens of thousands in a run of a full list, while a person cannot tell a poll every 10 ms from
/// one at every record. So a poll is due at the first check and then at the first check once `interval`
/// has passed since the last poll: a key pressed is taken at most one interval after it came (plus the
/// time of one step of the run), and waits in the terminal until then.
class PollPace {
 public:
  static constexpr std::chrono::milliseconds kInterval{10};

  explicit PollPace(Clock& clock, Clock::Duration interval = kInterval)
      : clock_(clock), interval_(interval) {}

  /// Whether the keyboard is to be polled now; a yes counts as the poll.
  bool due();

 private:
  Clock& clock_;
  Clock::Duration interval_;
  std::optional<Clock::TimePoint> last_poll_;
};

}  // namespace rd
