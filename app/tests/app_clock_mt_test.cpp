// The monotonic clock seen from several threads while the host clock jumps
// back and forth: no thread ever reads a smaller value than one it read
// before, and no reading is below one that another thread had already got.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/app_clock.h"
#include "app/tests/app_host_fakes.h"

namespace {

TEST(AppClockMtTest, ReadingsNeverGoBackAcrossThreads) {
  orvo_app::testing::ManualClockProvider host;
  const int64_t base = orvo_app::AppMonotonicMicros() + 1000000;
  host.monotonic = base;
  orvo_app::testing::ScopedClockProvider scope(&host, orvo_app::kClockProvidesMonotonic);
  std::atomic<bool> done{false};
  std::atomic<int64_t> published{0};
  std::atomic<int> failures{0};
  std::thread jitter([&] {
    // The host clock runs forward in steps and falls back by half a step.
    for (int i = 0; i < 20000; ++i) host.monotonic.store(base + (i / 2) * 10 + ((i % 2) ? -5 : 0));
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      int64_t last = 0;
      while (!done.load()) {
        int64_t seen = published.load();  // a value some thread already got
        int64_t now = orvo_app::AppMonotonicMicros();
        if (now < last || now < seen) failures.fetch_add(1);
        last = now;
        int64_t p = published.load();
        while (now > p && !published.compare_exchange_weak(p, now)) {
        }
      }
    });
  }
  jitter.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
