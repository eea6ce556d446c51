#include "host/clock.h"

#include <chrono>

namespace rd {

namespace {

class SteadyClock : public Clock {
 public:
  int64_t milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace rd
