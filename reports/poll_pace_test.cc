/*
 * Drives PollPace with a fake clock, moved by hand or ticking at each reading, to pin when polls
 * come due.
 */
#include "reports/poll_pace.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testing/fake_clock.h"

namespace rd {
namespace {

using std::chrono::milliseconds;

TEST(PollPaceTest, PollsAtTheFirstCheckAndThenOncePerInterval) {
  FakeClock clock;
  PollPace pace(clock, milliseconds(10));
  EXPECT_TRUE(pace.due()) << "the first check polls";
  EXPECT_FALSE(pace.due()) << "the clock stands still";
  clock.advance(milliseconds(9));
  EXPECT_FALSE(pace.due());
  clock.advance(milliseconds(1));
  EXPECT_TRUE(pace.due()) << "the interval has passed";
  // The interval runs from the last poll, not from the last check.
  clock.advance(milliseconds(6));
  EXPECT_FALSE(pace.due());
  // Now 12 ms since the last poll, though only 6 since the refused check.
  clock.advance(milliseconds(6));
  EXPECT_TRUE(pace.due());
  clock.advance(milliseconds(500));
  EXPECT_TRUE(pace.due()) << "a long step of the run polls once";
  EXPECT_FALSE(pace.due());
}

TEST(PollPaceTest, ChecksFasterThanTheIntervalPollAtItsPace) {
  FakeClock clock;
  // Each due() reads the clock once: 9 ms after a poll is too early, 12 is enough, so one check in
  // four polls.
  clock.set_tick(milliseconds(3));
  PollPace pace(clock);  // every 10 ms
  int polls = 0;
  for (int check = 0; check < 100; ++check) polls += pace.due() ? 1 : 0;
  // Readings at 0, 3, 6, ...: a poll at 0, 12, 24, ..., 288.
  EXPECT_EQ(polls, 25);
}

}  // namespace
}  // namespace rd
