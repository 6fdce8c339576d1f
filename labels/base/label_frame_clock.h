// The one wall clock of the label frame and of the view side of collision:
// the refresh windows, the collision pacing, the fades and the time stamps
// of label records all read it, so that a test sets time for all of them at
// once.
//
// Threads: read from any thread; set it while nothing reads it (a test's
// set-up and tear-down).
#pragma once

#include <stdint.h>

#include <functional>

namespace veld {

class LabelFrameClock {
 public:
  using Source = std::function<int64_t()>;

  // Wall-clock microseconds (the system clock unless a source is set).
  static int64_t nowMicros();
  // nowMicros() / 1000.
  static int64_t nowMillis();
  // A source of wall-clock microseconds; an empty one restores the system
  // clock.
  static void setSource(Source source);
};

// Sets a source for its scope and restores the system clock after it.
class ScopedLabelFrameClock {
 public:
  explicit ScopedLabelFrameClock(LabelFrameClock::Source source) { LabelFrameClock::setSource(std::move(source)); }
  ~ScopedLabelFrameClock() { LabelFrameClock::setSource(nullptr); }
  ScopedLabelFrameClock(const ScopedLabelFrameClock&) = delete;
  ScopedLabelFrameClock& operator=(const ScopedLabelFrameClock&) = delete;
};

}  // namespace veld
