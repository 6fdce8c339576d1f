// The application clock: monotonic time that never decreases, wall-clock
// time, a host clock that may replace either, corrected times from
// reference values the host sets, and local date records.
#pragma once

#include <stdint.h>

namespace orvo_app {

// A clock supplied by the host.
class IClockProvider {
 public:
  virtual ~IClockProvider() {}
  virtual int64_t monotonicMicros() = 0;
  virtual int64_t wallClockMicros() = 0;
};

// Flags of SetClockProvider.
inline constexpr uint32_t kClockProvidesMonotonic = 1u << 0;
inline constexpr uint32_t kClockProvidesWallClock = 1u << 1;

// Broken-down local date and time.
struct AppDate {
  uint16_t year = 0;
  uint8_t month = 0;      // 1 to 12
  uint8_t day = 0;        // day of the month
  uint8_t dayOfWeek = 0;  // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t flag = 0;
};

// Installs the host clock (not owned). A null provider or a clear flag
// leaves that clock to the built-in sources.
void SetClockProvider(IClockProvider* provider, uint32_t flags);

// Monotonic microseconds: the host's reading when it supplies monotonic
// time, else the system's elapsed time. Never smaller than a value this
// function returned before, on any thread, even when the host clock goes
// back.
int64_t AppMonotonicMicros();
// AppMonotonicMicros() / 1000, the time base of the work queues.
int64_t AppMonotonicMillis();
// The host's wall clock when it supplies one, else gettimeofday.
int64_t AppWallClockMicros();

// Corrected times. A reference time (wall-clock microseconds of a trusted
// source) is stored with the monotonic time at which it was set; the
// corrected time is the reference advanced by the monotonic time since.
// -1 clears a reference.
void SetReferenceTime(int64_t micros);
void SetSecondReferenceTime(int64_t micros);
// The first reference advanced; the wall clock when none is set.
int64_t ReferenceTimeNow();
// The second reference advanced; falls back to ReferenceTimeNow.
int64_t SecondReferenceTimeNow();
// The best corrected time; `source` (may be null) receives 2 for the second
// reference, 1 for the first, 0 for the wall clock.
int64_t CorrectedTimeNow(int32_t* source);

// Current local date from the host's wall clock (whole seconds) when it
// supplies one, else from time().
void AppLocalDateNow(AppDate* out);
// Local date of wall-clock microseconds.
void AppLocalDateOf(int64_t micros, AppDate* out);
// Microseconds of a local date (mktime).
int64_t AppMicrosOfLocalDate(const AppDate& date);
// Microseconds of a date read as UTC+8 (timegm less eight hours).
int64_t AppMicrosOfUtc8Date(const AppDate& date);

}  // namespace orvo_app
