// Waits of test threads on another thread's progress when there is no
// notification to wait on. The condition is looked at again after a short
// back-off: a few yields first (the other thread is usually running on a
// core of its own and done within them), then sleeps that double from 2 to
// 64 us (the kernel's timer slack adds about 50 us to each, so a look every
// 50 to 120 us). A loop of plain yields burns the waiter's time slices
// whenever the thread it waits for is not running (more test processes than
// cores): the scheduler keeps picking the waiter again. A sleep gives the
// core away.
//
// Header only, and for tests only: every module's tests reach this module,
// and nothing here is linked into a library.
#pragma once

#include <chrono>
#include <thread>

namespace engine_test {

// The back-off of one waiter: Pause() between two looks at a condition.
class Backoff {
 public:
  void Pause() {
    if (yields_ < kYields) {
      ++yields_;
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(sleep_);
    if (sleep_ < kLongestSleep) sleep_ *= 2;
  }
  // Back to the yields: for a waiter that saw progress and waits for more.
  void Reset() {
    yields_ = 0;
    sleep_ = kShortestSleep;
  }

 private:
  static constexpr int kYields = 8;
  static constexpr std::chrono::microseconds kShortestSleep{2};
  static constexpr std::chrono::microseconds kLongestSleep{64};

  int yields_ = 0;
  std::chrono::microseconds sleep_ = kShortestSleep;
};

// Returns once `done()` holds; a wait that never ends is caught by the test
// timeout, as a plain loop's was.
template <class Done>
void WaitUntil(Done done) {
  Backoff backoff;
  while (!done()) backoff.Pause();
}

// True once `done()` holds; false when `bound` passed first.
template <class Done>
bool WaitUntil(Done done, std::chrono::steady_clock::duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  Backoff backoff;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    backoff.Pause();
  }
  return true;
}

}  // namespace engine_test
