#include "map_data/engine/busy_wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using veld::BusyWait;

// A clock that moves 1 ms with every pause, and a count that the test
// scripts by time.
struct ScriptedWait {
  int64_t now = 0;
  int32_t pauses = 0;
  std::vector<int64_t> longWaits;
  BusyWait wait;

  explicit ScriptedWait(int64_t limitMs) {
    wait.what = "test";
    wait.limitMs = limitMs;
    wait.nowMs = [this] { return now; };
    wait.pause = [this] {
      ++now;
      ++pauses;
    };
    wait.onLongWait = [this](int64_t waited, int32_t) { longWaits.push_back(waited); };
  }
};

TEST(BusyWaitTest, EndsWhenIdleWritesWatchdogLinesAndGivesUpAtTheLimit) {
  {
    ScriptedWait idle(0);
    EXPECT_TRUE(veld::waitWhileBusy([] { return 0; }, idle.wait));
    EXPECT_EQ(idle.pauses, 0);
  }
  {
    // Busy for 3.5 s without a limit: the wait lasts and says so each second.
    ScriptedWait lasting(0);
    EXPECT_TRUE(veld::waitWhileBusy([&lasting] { return lasting.now < 3500 ? 2 : 0; }, lasting.wait));
    EXPECT_EQ(lasting.now, 3500);
    EXPECT_EQ(lasting.longWaits, (std::vector<int64_t>{1000, 2000, 3000}));
  }
  {
    // Busy for ever with a limit of 2.5 s: it gives up then.
    ScriptedWait limited(2500);
    EXPECT_FALSE(veld::waitWhileBusy([] { return 1; }, limited.wait));
    EXPECT_EQ(limited.now, 2500);
    EXPECT_EQ(limited.longWaits, (std::vector<int64_t>{1000, 2000}));
  }
  {
    // Idle again just before the limit: success.
    ScriptedWait justInTime(100);
    EXPECT_TRUE(veld::waitWhileBusy([&justInTime] { return justInTime.now < 99 ? 1 : 0; }, justInTime.wait));
  }
}

}  // namespace
