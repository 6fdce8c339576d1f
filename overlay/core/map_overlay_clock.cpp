/*
 * Divides the application clock's microseconds by 1000; the integer division drops any remainder.
 */
#include "overlay/core/map_overlay_clock.h"

#include "app/app_clock.h"

namespace veld {

namespace {
constexpr int64_t kMicrosPerMilli = 1000;
}  // namespace

int64_t CurrentTimeMillis() { return orvo_app::AppWallClockMicros() / kMicrosPerMilli; }

}  // namespace veld
