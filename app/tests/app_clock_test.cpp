// The application clock: monotonic readings never go back, whatever the host
// clock does; reference times advance with monotonic time; date records.
#include "app/app_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <string>

#include "app/default_host_services.h"
#include "app/tests/app_host_fakes.h"
#include "qtk/tests/fresh_process.h"

namespace {

using orvo_app::testing::ManualClockProvider;
using orvo_app::testing::ScopedClockProvider;

int64_t ClockTestGettimeofday() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The built-in sources as a process without a host clock sees them: in a
// fresh copy of the program (the host-clock tests leave the stored reading far
// ahead of the system clock, and it never goes back).
TEST(AppClockTest, BuiltInSourcesWithoutAHostClock) {
  qtktest::ExpectInFreshProcess([] {
    std::string failed;
    const int64_t a = orvo_app::AppMonotonicMicros();
    struct timespec ts = {0, 2000000};
    nanosleep(&ts, nullptr);
    const int64_t b = orvo_app::AppMonotonicMicros();
    if (b - a < 2000 || b - a >= 5000000) failed += "monotonic step " + std::to_string(b - a) + " us; ";
    if (orvo_app::AppMonotonicMillis() < b / 1000) failed += "milliseconds behind microseconds; ";
    // No reference set: corrected times are the wall clock.
    int32_t source = -1;
    const int64_t before = ClockTestGettimeofday();
    const int64_t corrected = orvo_app::CorrectedTimeNow(&source);
    const int64_t first = orvo_app::ReferenceTimeNow();
    const int64_t second = orvo_app::SecondReferenceTimeNow();
    const int64_t after = ClockTestGettimeofday();
    if (source != 0) failed += "source " + std::to_string(source) + "; ";
    for (int64_t t : {corrected, first, second, orvo_app::AppWallClockMicros()}) {
      if (t < before || t > after + 1000000) failed += "time " + std::to_string(t) + " off the wall clock; ";
    }
    return failed;
  });
}

TEST(AppClockTest, MonotonicTimeNeverGoesBackWhenTheHostClockDoes) {
  ManualClockProvider host;
  ScopedClockProvider scope(&host, orvo_app::kClockProvidesMonotonic);
  const int64_t base = orvo_app::AppMonotonicMicros() + 1000000000000;  // well ahead of the system
  host.monotonic = base;
  EXPECT_EQ(orvo_app::AppMonotonicMicros(), base);
  // The host clock steps back: readings hold at the largest one given out,
  // on the first call after the step and on every later one.
  host.monotonic = base - 5000000;
  EXPECT_EQ(orvo_app::AppMonotonicMicros(), base);
  EXPECT_EQ(orvo_app::AppMonotonicMicros(), base);
  host.monotonic = base - 4000000;
  EXPECT_EQ(orvo_app::AppMonotonicMicros(), base);
  // Once the host passes the old reading, its readings come through again.
  host.monotonic = base + 7;
  EXPECT_EQ(orvo_app::AppMonotonicMicros(), base + 7);
  EXPECT_EQ(orvo_app::AppMonotonicMillis(), (base + 7) / 1000);
  // Only the monotonic clock is the host's: the wall clock is the system's.
  int64_t wall = orvo_app::AppWallClockMicros();
  EXPECT_LE(std::llabs(wall - ClockTestGettimeofday()), 1000000);
}

TEST(AppClockTest, ReferenceTimesAdvanceWithMonotonicTime) {
  ManualClockProvider host;
  ScopedClockProvider scope(&host, orvo_app::kClockProvidesMonotonic | orvo_app::kClockProvidesWallClock);
  const int64_t base = orvo_app::AppMonotonicMicros() + 1000;
  host.monotonic = base;
  host.wall = 42000000;
  int32_t source = -1;
  EXPECT_EQ(orvo_app::CorrectedTimeNow(&source), 42000000);
  EXPECT_EQ(source, 0);

  orvo_app::SetReferenceTime(1000000);
  host.monotonic = base + 2500;
  EXPECT_EQ(orvo_app::ReferenceTimeNow(), 1002500);
  EXPECT_EQ(orvo_app::SecondReferenceTimeNow(), 1002500);  // falls back to the first
  EXPECT_EQ(orvo_app::CorrectedTimeNow(&source), 1002500);
  EXPECT_EQ(source, 1);

  orvo_app::ClockService service;
  service.setSecondCorrectedBase(5000000);
  host.monotonic = base + 3500;
  EXPECT_EQ(service.secondCorrectedTime(), 5001000);
  EXPECT_EQ(service.firstCorrectedTime(), 1003500);
  EXPECT_EQ(service.correctedTime(&source), 5001000);
  EXPECT_EQ(source, 2);

  orvo_app::SetSecondReferenceTime(-1);
  orvo_app::SetReferenceTime(-1);
  EXPECT_EQ(orvo_app::CorrectedTimeNow(&source), 42000000);
  EXPECT_EQ(source, 0);
}

TEST(AppClockTest, DateRecords) {
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t newYear2024 = int64_t{1704067200} * 1000000;  // 2024-01-01 00:00:00 UTC, a Monday
  orvo_app::AppDate d;
  orvo_app::AppLocalDateOf(newYear2024 + 3723000000, &d);  // 01:02:03
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.dayOfWeek, 1);
  EXPECT_EQ(d.hour, 1);
  EXPECT_EQ(d.minute, 2);
  EXPECT_EQ(d.second, 3);
  EXPECT_EQ(d.flag, 0);
  EXPECT_EQ(orvo_app::AppMicrosOfLocalDate(d), newYear2024 + 3723000000);
  // Read as UTC+8, the same record is eight hours earlier.
  EXPECT_EQ(orvo_app::AppMicrosOfUtc8Date(d), newYear2024 + 3723000000 - int64_t{28800000000});

  ManualClockProvider host;
  ScopedClockProvider scope(&host, orvo_app::kClockProvidesWallClock);
  host.wall = newYear2024 + 59999999;  // whole seconds: 00:00:59
  orvo_app::AppLocalDateNow(&d);
  EXPECT_EQ(d.minute, 0);
  EXPECT_EQ(d.second, 59);
}

}  // namespace
