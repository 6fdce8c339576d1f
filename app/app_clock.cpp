/*
 * Serves monotonic, wall-clock and corrected time from a host provider or from the system, and
 * converts between microseconds and date records. A reading first asks ClockProviderFor whether
 * the host supplies that kind of time and otherwise uses the built-in source. Corrected times add
 * the monotonic time elapsed to a stored reference, falling back from the second reference to the
 * first and then to the wall clock. The state is process-wide, and the provider is called through
 * a plain pointer, so it must outlive its last use.
 */
#include "app/app_clock.h"

#include <time.h>

#include <atomic>

#include "qtk/clock.h"
#include "qtk/lock.h"

namespace orvo_app {

namespace {

std::atomic<IClockProvider*> g_clockProvider{nullptr};
std::atomic<uint32_t> g_clockFlags{0};
// Largest monotonic reading handed out so far.
std::atomic<int64_t> g_clockLastMonotonic{0};

// A reference time and the monotonic time at which it was set; -1: none.
struct ClockReference {
  // Guards the two values below as a pair, so that a reader never combines a new reference with an
  // old set time.
  volatile int32_t lock = 0;
  int64_t reference = -1;
  int64_t monotonicAt = -1;
};
ClockReference g_clockFirstRef;
ClockReference g_clockSecondRef;

// Null tells the caller to use its built-in source. With only the wall-clock flag set, for
// example, monotonic requests still get null.
IClockProvider* ClockProviderFor(uint32_t flag) {
  IClockProvider* provider = g_clockProvider.load(std::memory_order_acquire);
  if (provider == nullptr || (g_clockFlags.load(std::memory_order_acquire) & flag) == 0) return nullptr;
  return provider;
}

void ClockSetReference(ClockReference* ref, int64_t micros) {
  // Read before the lock is taken, so the host's clock code does not run inside the spin lock.
  int64_t now = AppMonotonicMicros();
  qtk::SpinLockGuard guard(&ref->lock);
  ref->reference = micros;
  ref->monotonicAt = micros < 0 ? -1 : now;
}

// The advanced reference, or -1 when none is set.
int64_t ClockAdvancedReference(ClockReference* ref) {
  int64_t now = AppMonotonicMicros();
  qtk::SpinLockGuard guard(&ref->lock);
  if (ref->reference < 0) return -1;
  // A reference of 1000000 set at monotonic 500000 and read at 800000 gives 1300000.
  return ref->reference + (now - ref->monotonicAt);
}

void ClockFillDate(const struct tm& tm, AppDate* out) {
  // struct tm counts years from 1900 and months from 0, while AppDate holds the calendar values.
  out->year = static_cast<uint16_t>(tm.tm_year + 1900);
  out->month = static_cast<uint8_t>(tm.tm_mon + 1);
  out->day = static_cast<uint8_t>(tm.tm_mday);
  out->dayOfWeek = static_cast<uint8_t>(tm.tm_wday);
  out->hour = static_cast<uint8_t>(tm.tm_hour);
  out->minute = static_cast<uint8_t>(tm.tm_min);
  out->second = static_cast<uint8_t>(tm.tm_sec);
  out->flag = 0;
}

struct tm ClockTmOf(const AppDate& date) {
  struct tm tm = {};
  tm.tm_year = static_cast<int>(date.year) - 1900;
  tm.tm_mon = static_cast<int>(date.month) - 1;
  tm.tm_mday = date.day;
  tm.tm_hour = date.hour;
  tm.tm_min = date.minute;
  tm.tm_sec = date.second;
  // -1 lets mktime work out whether daylight saving applies. The day of the week is not passed on,
  // since mktime ignores it.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

void SetClockProvider(IClockProvider* provider, uint32_t flags) {
  // Flags go first: a thread that sees the new provider through its acquire load also sees these
  // flags.
  g_clockFlags.store(flags, std::memory_order_release);
  g_clockProvider.store(provider, std::memory_order_release);
}

int64_t AppMonotonicMicros() {
  IClockProvider* provider = ClockProviderFor(kClockProvidesMonotonic);
  int64_t reading = provider != nullptr ? provider->monotonicMicros() : qtk::MonotonicMicros();
  // The stored value only ever grows, so a host clock that goes back (or a
  // switch between sources) never makes time run backwards for callers.
  return qtk::RaiseHighWater(g_clockLastMonotonic, reading);
}

int64_t AppMonotonicMillis() { return AppMonotonicMicros() / 1000; }

int64_t AppWallClockMicros() {
  IClockProvider* provider = ClockProviderFor(kClockProvidesWallClock);
  return provider != nullptr ? provider->wallClockMicros() : qtk::WallClockMicros();
}

void SetReferenceTime(int64_t micros) { ClockSetReference(&g_clockFirstRef, micros); }
void SetSecondReferenceTime(int64_t micros) { ClockSetReference(&g_clockSecondRef, micros); }

int64_t ReferenceTimeNow() {
  int64_t t = ClockAdvancedReference(&g_clockFirstRef);
  return t >= 0 ? t : AppWallClockMicros();
}

int64_t SecondReferenceTimeNow() {
  int64_t t = ClockAdvancedReference(&g_clockSecondRef);
  return t >= 0 ? t : ReferenceTimeNow();
}

// Tries the sources from best to last, keeping `from` in step with `t`. With only the first
// reference set, the second yields -1 and the result is marked 1.
int64_t CorrectedTimeNow(int32_t* source) {
  int32_t from = 2;
  int64_t t = ClockAdvancedReference(&g_clockSecondRef);
  if (t < 0) {
    from = 1;
    t = ClockAdvancedReference(&g_clockFirstRef);
  }
  if (t < 0) {
    from = 0;
    t = AppWallClockMicros();
  }
  if (source != nullptr) *source = from;
  return t;
}

void AppLocalDateNow(AppDate* out) {
  if (out == nullptr) return;
  IClockProvider* provider = ClockProviderFor(kClockProvidesWallClock);
  time_t seconds = provider != nullptr ? static_cast<time_t>(provider->wallClockMicros() / 1000000) : time(nullptr);
  struct tm tm;
  localtime_r(&seconds, &tm);
  ClockFillDate(tm, out);
}

void AppLocalDateOf(int64_t micros, AppDate* out) {
  if (out == nullptr) return;
  // The fraction of a second is dropped: 1999999 becomes 1.
  time_t seconds = static_cast<time_t>(micros / 1000000);
  struct tm tm;
  localtime_r(&seconds, &tm);
  ClockFillDate(tm, out);
}

int64_t AppMicrosOfLocalDate(const AppDate& date) {
  struct tm tm = ClockTmOf(date);
  return static_cast<int64_t>(mktime(&tm)) * 1000000;
}

int64_t AppMicrosOfUtc8Date(const AppDate& date) {
  struct tm tm = ClockTmOf(date);
  tm.tm_isdst = 0;
  // Subtracts 8 * 3600 * 1000000 microseconds. For 1970-01-01 08:00, timegm gives 28800 seconds
  // and the result is 0.
  return static_cast<int64_t>(timegm(&tm)) * 1000000 - int64_t{28800000000};
}

}  // namespace orvo_app
