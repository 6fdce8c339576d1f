/*
 * Answers the time from a replaceable source, or from gettimeofday when none is set, with one
 * mutex guarding the source.
 */
#include "labels/base/label_frame_clock.h"

#include <sys/time.h>

#include <mutex>
#include <utility>

namespace veld {

namespace {

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

LabelFrameClock::Source& source() {
  static LabelFrameClock::Source value;
  return value;
}

}  // namespace

int64_t LabelFrameClock::nowMicros() {
  {
    std::lock_guard<std::mutex> lock(sourceMutex());
    // The source runs with the mutex held, so it must not call this clock itself: the lock is not
    // recursive.
    if (source()) return source()();
  }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t LabelFrameClock::nowMillis() { return nowMicros() / 1000; }

void LabelFrameClock::setSource(Source value) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  source() = std::move(value);
}

}  // namespace veld
