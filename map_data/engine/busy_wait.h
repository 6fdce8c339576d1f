// Waiting for running operations to leave: the clearing and updating sides
// of the data layer poll an in-use count, sleeping 1 ms at a time. A wait
// that lasts writes a watchdog line every second; a wait with a limit gives
// up once the limit has passed.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>

namespace veld {

// Interval of the watchdog lines of a lasting wait.
constexpr int64_t kBusyWaitLogEveryMs = 1000;
// How long a provider being destroyed waits for requests in flight before it
// ends its tile services anyway.
constexpr int64_t kProviderDestroyWaitLimitMs = 10000;

struct BusyWait {
  // What is waited for, for the log lines.
  const char* what = "";
  // 0: wait until idle, however long that takes.
  int64_t limitMs = 0;
  int64_t logEveryMs = kBusyWaitLogEveryMs;
  // Milliseconds of a clock that never goes backwards; the monotonic clock
  // when empty.
  std::function<int64_t()> nowMs;
  // One pause between polls; a 1 ms sleep when empty.
  std::function<void()> pause;
  // Told at each watchdog line (after the line is logged): the time waited
  // so far and the count seen.
  std::function<void(int64_t waitedMs, int32_t busy)> onLongWait;
};

// Counts one running operation in `count` for its scope: the count that
// waitWhileBusy polls.
class BusyCountScope {
 public:
  explicit BusyCountScope(std::atomic<int32_t>& count) : count_(count) {
    count_.fetch_add(1, std::memory_order_acq_rel);
  }
  ~BusyCountScope() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  BusyCountScope(const BusyCountScope&) = delete;
  BusyCountScope& operator=(const BusyCountScope&) = delete;

 private:
  std::atomic<int32_t>& count_;
};

// Polls `busy` until it answers 0 or less: true. False when the limit passed
// first (logged as an error).
bool waitWhileBusy(const std::function<int32_t()>& busy, const BusyWait& wait);

}  // namespace veld
