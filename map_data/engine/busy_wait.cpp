/*
 * Polls a caller-supplied busy count until it falls to 0 or below, or until a time limit passes.
 * Clock and pause come from the BusyWait when given, so a wait can run without real time or
 * sleeping.
 */
#include "map_data/engine/busy_wait.h"

#include <chrono>
#include <thread>

#include "map_data/base/data_log.h"
#include "qtk/clock.h"

namespace veld {

namespace {
constexpr const char* kTagWait = "wait";
}  // namespace

bool waitWhileBusy(const std::function<int32_t()>& busy, const BusyWait& wait) {
  int32_t count = busy();
  if (count <= 0) return true;
  auto now = [&wait]() -> int64_t { return wait.nowMs ? wait.nowMs() : qtk::MonotonicMillis(); };
  const int64_t start = now();
  int64_t nextLog = start + wait.logEveryMs;
  while (count > 0) {
    const int64_t at = now();
    // The limit is tested before the watchdog line. With limitMs 3000 and logEveryMs 1000, polls
    // at 1000 and 2000 ms warn, and the one at 3000 ms logs the error and returns false.
    if (wait.limitMs > 0 && at - start >= wait.limitMs) {
      DBL_LOG(data_engine::kDataLogError, kTagWait, "%s: gave up waiting after %lld ms, busy=%d", wait.what,
              static_cast<long long>(at - start), count);
      return false;
    }
    if (wait.logEveryMs > 0 && at >= nextLog) {
      DBL_LOG(data_engine::kDataLogWarning, kTagWait, "%s: still waiting after %lld ms, busy=%d", wait.what,
              static_cast<long long>(at - start), count);
      if (wait.onLongWait) wait.onLongWait(at - start, count);
      nextLog = at + wait.logEveryMs;
    }
    if (wait.pause) {
      wait.pause();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    count = busy();
  }
  return true;
}

}  // namespace veld
