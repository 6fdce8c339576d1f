/*
 * Checks the clocks, the calendar conversions and the sequence ids against the C library. A clock
 * reading cannot be predicted, so it is held between two reference readings or within a few
 * seconds of one. Conversions use fixed instants, and tests that depend on local time set TZ
 * through a scoped object that puts the old value back. The sequence test needs untouched process
 * state and runs in a fresh process.
 */
#include "qtk/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <string>

#include "qtk/tests/fresh_process.h"

namespace {

int64_t ClockTestBoottimeMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // The seconds are widened before the multiplication, since a 32-bit product would overflow after
  // about 2147 seconds of uptime.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Sets TZ for one test and restores the previous value afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    // An unset TZ and an empty one mean different things to the C library, so the two are
    // remembered separately and restored differently.
    had_old_ = old != nullptr;
    // The text is copied because the setenv below may invalidate the pointer getenv returned.
    if (had_old_) old_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library take over the new value now; localtime_r is not required to look at TZ
    // again. The destructor repeats the call for the same reason.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_old_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_old_ = false;
  std::string old_;
};

// Central European rules (as Europe/Berlin), written out so that no zone
// database is needed.
constexpr char kClockTestBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";

qtk::DateTime ClockTestDate(int year, int month, int day, int hour, int minute, int second) {
  // The weekday and zone fields stay zero, so LocalMicrosOf has to work from the date and time
  // fields alone.
  qtk::DateTime dt = {};
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint8_t>(month);
  dt.day = static_cast<uint8_t>(day);
  dt.hour = static_cast<uint8_t>(hour);
  dt.minute = static_cast<uint8_t>(minute);
  dt.second = static_cast<uint8_t>(second);
  return dt;
}

int64_t ClockTestUtcMicros(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so July 2024 becomes 124 and 6. timegm
  // reads the fields as UTC whatever TZ is, which keeps the expected values independent of the
  // zone under test.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(timegm(&tm)) * 1000000;
}

// The source is process-wide: its first ids are looked at in a fresh copy of
// the program.
TEST(SequenceTest, StartsAtOneAndCountsUp) {
  qtktest::ExpectInFreshProcess([] {
    // Collects the mismatches as text; the string stays empty when the ids are 1, 2 and 3.
    std::string failed;
    for (uint32_t want = 1; want <= 3; ++want) {
      const uint32_t got = qtk::NextSequenceId();
      if (got != want) failed += "id " + std::to_string(got) + " where " + std::to_string(want) + " was due; ";
    }
    return failed;
  });
}

TEST(ClockTest, MonotonicClockIsBoottime) {
  const int64_t before = ClockTestBoottimeMicros();
  const int64_t mono = qtk::MonotonicMicros();
  const int64_t after = ClockTestBoottimeMicros();
  EXPECT_GE(mono, before);
  EXPECT_LE(mono, after);

  int64_t last = qtk::MonotonicMicros();
  for (int i = 0; i < 10000; ++i) {
    const int64_t now = qtk::MonotonicMicros();
    ASSERT_GE(now, last);
    last = now;
  }
  const int64_t millis = qtk::MonotonicMillis();
  // last was read before millis, so cutting it to milliseconds gives a lower bound: 5999
  // microseconds allow 5 but not 4.
  EXPECT_GE(millis, last / 1000);
  EXPECT_LE(millis, qtk::MonotonicMicros() / 1000);
}

TEST(ClockTest, WallClockMatchesGettimeofday) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const int64_t before = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  const int64_t wall = qtk::WallClockMicros();
  const int64_t wall_ms = qtk::WallClockMillis();
  EXPECT_GE(wall, before);
  // The five seconds leave room for a slow machine; the point is that both clocks share epoch and
  // unit.
  EXPECT_LT(wall - before, 5000000);
  EXPECT_GE(wall_ms, wall / 1000);
  EXPECT_LT(wall_ms - wall / 1000, 5000);
}

TEST(ClockTest, SleepMillisSleepsAtLeastThatLong) {
  const int64_t start = qtk::MonotonicMicros();
  qtk::SleepMillis(20);
  // Only the lower bound is checked, because the scheduler may wake the thread much later.
  EXPECT_GE(qtk::MonotonicMicros() - start, 20000);
  qtk::Yield();
  qtk::SleepMillis(0);
}

TEST(DateTimeTest, BeijingTime) {
  // The offset is eight hours. 1700000000 is 22:13:20 UTC on 14 November 2023, which becomes
  // 06:13:20 on the 15th, a Wednesday (3). Sixteen hours after the epoch is exactly midnight of 2
  // January.
  struct Case {
    int64_t micros;
    int year, month, day, dow, hour, minute, second;
  } cases[] = {
      {0, 1970, 1, 1, 4, 8, 0, 0},
      {999999, 1970, 1, 1, 4, 8, 0, 0},  // truncated to the second
      {int64_t{1700000000} * 1000000, 2023, 11, 15, 3, 6, 13, 20},
      {int64_t{16} * 3600 * 1000000, 1970, 1, 2, 5, 0, 0, 0},                 // crosses midnight
      {int64_t{1709222400} * 1000000 - 1000000, 2024, 2, 29, 4, 23, 59, 59},  // leap day
  };
  for (const Case& c : cases) {
    qtk::DateTime dt = {};
    // Set before the call so that any write to these two fields, even of zero, would show.
    dt.reserved = 0xAB;
    dt.zone_hours = 42;
    qtk::BeijingDateTimeOf(c.micros, &dt);
    EXPECT_EQ(dt.year, c.year) << c.micros;
    EXPECT_EQ(dt.month, c.month) << c.micros;
    EXPECT_EQ(dt.day, c.day) << c.micros;
    EXPECT_EQ(dt.day_of_week, c.dow) << c.micros;
    EXPECT_EQ(dt.hour, c.hour) << c.micros;
    EXPECT_EQ(dt.minute, c.minute) << c.micros;
    EXPECT_EQ(dt.second, c.second) << c.micros;
    EXPECT_EQ(dt.reserved, 0xAB);  // never written
    EXPECT_EQ(dt.zone_hours, 42);  // only LocalDateTimeNow fills the zone
  }
}

TEST(DateTimeTest, LocalDateTimeOfFollowsTheZone) {
  // In this notation CET-1 means one hour ahead of UTC; summer time runs from the last Sunday in
  // March to the last Sunday in October.
  ScopedTimeZone tz(kClockTestBerlin);
  qtk::DateTime dt = {};
  // 2024-07-15 10:00:00 UTC is 12:00 summer time in Berlin (Monday).
  qtk::LocalDateTimeOf(ClockTestUtcMicros(2024, 7, 15, 10, 0, 0) + 999999, &dt);
  EXPECT_EQ(dt.year, 2024);
  EXPECT_EQ(dt.month, 7);
  EXPECT_EQ(dt.day, 15);
  EXPECT_EQ(dt.day_of_week, 1);
  EXPECT_EQ(dt.hour, 12);
  EXPECT_EQ(dt.minute, 0);
  // The 999999 extra microseconds are cut off, not rounded up to second 1.
  EXPECT_EQ(dt.second, 0);
  // 2024-01-15 10:00:00 UTC is 11:00 winter time.
  qtk::LocalDateTimeOf(ClockTestUtcMicros(2024, 1, 15, 10, 0, 0), &dt);
  EXPECT_EQ(dt.hour, 11);
}

TEST(DateTimeTest, LocalDateTimeNowCarriesTheZoneOffset) {
  struct Case {
    const char* tz;
    int hours;
  } cases[] = {{"UTC0", 0}, {"CST-8", 8}, {"IST-5:30", 5}, {"EST5", -5}, {"NST3:30", -3}};
  // The sign in TZ is what must be added to reach UTC, so CST-8 is eight hours ahead. Half hours
  // are cut toward zero: 5:30 ahead gives 5, and 3:30 behind gives -3, not -4.
  for (const Case& c : cases) {
    ScopedTimeZone tz(c.tz);
    qtk::DateTime dt = {};
    // Unlike reserved, this field is written: it must come back as 0.
    dt.zone_pad = 0x55;
    qtk::LocalDateTimeNow(&dt);
    EXPECT_EQ(dt.zone_hours, c.hours) << c.tz;
    EXPECT_EQ(dt.zone_pad, 0) << c.tz;
    EXPECT_GE(dt.year, 2024) << c.tz;
    EXPECT_GE(dt.month, 1);
    EXPECT_LE(dt.month, 12);
  }
}

// The daylight-saving decision belongs to the date being converted, not to
// the current moment: a winter and a summer date both give their true
// instant whatever season it is now.
TEST(DateTimeTest, LocalMicrosOfUsesTheDatesOwnDaylightSaving) {
  ScopedTimeZone tz(kClockTestBerlin);
  struct Case {
    qtk::DateTime local;
    int64_t utc;
  } cases[] = {
      {ClockTestDate(2024, 1, 15, 12, 0, 0), ClockTestUtcMicros(2024, 1, 15, 11, 0, 0)},
      {ClockTestDate(2024, 7, 15, 12, 0, 0), ClockTestUtcMicros(2024, 7, 15, 10, 0, 0)},
      {ClockTestDate(2023, 12, 31, 23, 59, 59), ClockTestUtcMicros(2023, 12, 31, 22, 59, 59)},
      {ClockTestDate(2024, 6, 1, 0, 30, 5), ClockTestUtcMicros(2024, 5, 31, 22, 30, 5)},
  };
  // The June case borrows through day and month: 00:30:05 on 1 June is two hours ahead of UTC, so
  // the instant is 22:30:05 on 31 May.
  for (const Case& c : cases) {
    EXPECT_EQ(qtk::LocalMicrosOf(c.local), c.utc) << int(c.local.month);
    EXPECT_EQ(qtk::LocalMicrosOf(&c.local), c.utc);
    // And back again.
    qtk::DateTime back = {};
    qtk::LocalDateTimeOf(c.utc, &back);
    EXPECT_EQ(back.hour, c.local.hour);
    EXPECT_EQ(back.day, c.local.day);
  }
}

}  // namespace
