/*
 * Reads the monotonic and wall clocks, converts between microseconds and broken-down time, and
 * hands out sequence numbers. Monotonic readings come from the alarm device while it works and
 * from clock_gettime otherwise, and pass through a shared high-water mark before they are
 * returned. The device descriptor, the mark and the sequence counter are process-wide atomics, so
 * these functions take no lock. The date conversions keep no state of their own here.
 */
#include "qtk/clock.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/alarm.h"

namespace qtk {

namespace {

// The alarm driver's get-time request for the elapsed-realtime alarm type
// (fills a struct timespec).
constexpr unsigned long kClockAlarmGetElapsedRealtime = 0x40106134UL;
constexpr int kClockAlarmNotTried = -2;
constexpr int kClockAlarmUnusable = -1;

// Alarm-device descriptor: -2 not tried yet, -1 unusable, else open.
std::atomic<int> g_clock_alarm_fd{kClockAlarmNotTried};
// Largest monotonic reading handed out so far.
std::atomic<int64_t> g_clock_last_reading{0};
std::atomic<uint32_t> g_clock_sequence{1};
constexpr uint32_t kClockSequenceLimit = 0xFFFFFFFFu;

// Falls back where the kernel rejects CLOCK_BOOTTIME; on Linux CLOCK_MONOTONIC does not count time
// spent suspended.
void ClockReadBoottime(struct timespec* ts) {
  if (clock_gettime(CLOCK_BOOTTIME, ts) != 0) clock_gettime(CLOCK_MONOTONIC, ts);
}

// struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The reserved
// and zone fields are not written.
void ClockFillBrokenDown(const struct tm& tm, DateTime* out) {
  out->year = static_cast<uint16_t>(tm.tm_year + 1900);
  out->month = static_cast<uint8_t>(tm.tm_mon + 1);
  out->day = static_cast<uint8_t>(tm.tm_mday);
  out->day_of_week = static_cast<uint8_t>(tm.tm_wday);
  out->hour = static_cast<uint8_t>(tm.tm_hour);
  out->minute = static_cast<uint8_t>(tm.tm_min);
  out->second = static_cast<uint8_t>(tm.tm_sec);
}

}  // namespace

int64_t MonotonicMicros() {
  int fd = g_clock_alarm_fd.load(std::memory_order_acquire);
  if (fd == kClockAlarmNotTried) {
    int opened = open(platform::AlarmDevicePath(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) opened = kClockAlarmUnusable;
    int expected = kClockAlarmNotTried;
    // Threads may open the device at the same time, but one exchange succeeds. A loser closes its
    // own descriptor and uses the winner's value, which the failed exchange has stored in
    // `expected`; that may be -1.
    if (g_clock_alarm_fd.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
      fd = opened;
    } else {
      // Another thread opened the device first.
      if (opened >= 0) close(opened);
      fd = expected;
    }
  }

  struct timespec ts = {0, 0};
  if (fd < 0) {
    ClockReadBoottime(&ts);
  } else if (ioctl(fd, kClockAlarmGetElapsedRealtime, &ts) != 0) {
    // Retires the device for the whole process, and later calls go straight to clock_gettime. Only
    // the thread whose exchange succeeds closes the descriptor, so it is not closed twice.
    int expected = fd;
    if (g_clock_alarm_fd.compare_exchange_strong(expected, kClockAlarmUnusable, std::memory_order_acq_rel)) {
      close(fd);
    }
    ClockReadBoottime(&ts);
  }

  // 12 s and 345678901 ns give 12345678.
  const int64_t reading = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  // The sources may disagree, so a switch from the device to the fallback could step back without
  // the mark.
  return RaiseHighWater(g_clock_last_reading, reading);
}

int64_t RaiseHighWater(std::atomic<int64_t>& mark, int64_t reading) {
  int64_t last = mark.load(std::memory_order_acquire);
  // A failed exchange reloads `last`, so the loop ends as soon as another thread has raised the
  // mark far enough. With the mark at 100, a reading of 90 returns 100.
  while (reading > last) {
    if (mark.compare_exchange_weak(last, reading, std::memory_order_acq_rel)) return reading;
  }
  return last;
}

int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

int64_t WallClockMicros() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t WallClockMillis() { return WallClockMicros() / 1000; }

void LocalDateTimeNow(DateTime* out) {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  ClockFillBrokenDown(tm, out);
  // Division drops the part of an hour: UTC+5:30 is 19800 s and gives 5. tm_gmtoff includes
  // daylight saving time when it is in force.
  out->zone_hours = static_cast<int8_t>(tm.tm_gmtoff / 3600);
  out->zone_pad = 0;
}

void LocalDateTimeOf(int64_t micros, DateTime* out) {
  time_t seconds = static_cast<time_t>(micros / 1000000);
  struct tm tm;
  localtime_r(&seconds, &tm);
  ClockFillBrokenDown(tm, out);
}

void BeijingDateTimeOf(int64_t micros, DateTime* out) {
  // Adds 8 hours (28800 s) and converts as UTC, so the device's time zone has no influence: 0
  // gives 08:00:00 on 1 January 1970.
  time_t seconds = static_cast<time_t>(micros / 1000000 + 28800);
  struct tm tm;
  gmtime_r(&seconds, &tm);
  ClockFillBrokenDown(tm, out);
}

int64_t LocalMicrosOf(const DateTime& dt) {
  struct tm tm = {};
  tm.tm_year = static_cast<int>(dt.year) - 1900;
  tm.tm_mon = static_cast<int>(dt.month) - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hour;
  tm.tm_min = dt.minute;
  tm.tm_sec = dt.second;
  // Let the time-zone rules decide whether daylight saving time applies on
  // that date (not whether it applies today).
  tm.tm_isdst = -1;
  // mktime normalises fields that are out of range, so 31 April is taken as 1 May. day_of_week and
  // the zone fields play no part.
  return static_cast<int64_t>(mktime(&tm)) * 1000000;
}

int64_t LocalMicrosOf(const DateTime* dt) { return LocalMicrosOf(*dt); }

void SleepMillis(uint32_t ms) {
  struct timespec ts;
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}

void Yield() { usleep(1); }

uint32_t NextSequenceId() {
  // The atomic add gives concurrent callers different values, and the value before the add is the
  // id, so the first is 1.
  const uint32_t before = g_clock_sequence.fetch_add(1, std::memory_order_acq_rel);
  if (before < kClockSequenceLimit) return before;
  return g_clock_sequence.load(std::memory_order_acquire);
}

}  // namespace qtk
