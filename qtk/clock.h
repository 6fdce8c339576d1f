// Clocks, date-time conversions, sleeping and the process-wide sequence
// number source.
#pragma once

#include <stdint.h>

#include <atomic>

namespace qtk {

// Broken-down date and time.
struct DateTime {
  uint16_t year;        // e.g. 2024
  uint8_t month;        // 1..12
  uint8_t day;          // 1..31
  uint8_t day_of_week;  // 0 = Sunday .. 6
  uint8_t reserved;     // never written by the conversions
  uint8_t hour;         // 0..23
  uint8_t minute;
  uint8_t second;
  int8_t zone_hours;  // whole hours east of UTC (LocalDateTimeNow only)
  uint8_t zone_pad;   // set to 0 by LocalDateTimeNow
};

// Monotonic time since boot, including suspend, in microseconds. Never
// decreases, across all threads of the process.
int64_t MonotonicMicros();
// MonotonicMicros() / 1000.
int64_t MonotonicMillis();
// Wall-clock time (gettimeofday) in microseconds.
int64_t WallClockMicros();
// WallClockMicros() / 1000.
int64_t WallClockMillis();

// Raises `mark` to `reading` when that is larger and returns the mark then
// (the larger of both), so that a clock read through it never goes back,
// across all threads.
int64_t RaiseHighWater(std::atomic<int64_t>& mark, int64_t reading);

// Current local time, including the zone offset.
void LocalDateTimeNow(DateTime* out);
// Local time of a wall-clock value in microseconds (year to second and day
// of week; the zone fields are left as they are).
void LocalDateTimeOf(int64_t micros, DateTime* out);
// Time of a wall-clock value at UTC+8 (year to second and day of week).
void BeijingDateTimeOf(int64_t micros, DateTime* out);
// Wall-clock microseconds of a local date and time (year to second are read;
// daylight saving time is decided for that date by the time-zone rules).
int64_t LocalMicrosOf(const DateTime& dt);
int64_t LocalMicrosOf(const DateTime* dt);

// Sleeps the given number of milliseconds.
void SleepMillis(uint32_t ms);
// Gives up the processor for a moment (sleeps 1 microsecond).
void Yield();
// Next value of the process-wide sequence source: 1, 2, 3, ...
uint32_t NextSequenceId();

}  // namespace qtk
