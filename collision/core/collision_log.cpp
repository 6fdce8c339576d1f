/*
 * Formats the collision core's log lines in a fixed buffer for the engine logger, and reads
 * milliseconds from a clock that can be replaced through one atomic pointer.
 */
#include "collision/core/collision_log.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <chrono>

#include "render/base/engine_types.h"

namespace veld {
namespace collision {

namespace {
std::atomic<CollisionClockFn> g_clock{nullptr};
}  // namespace

void CollisionLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  // Longer text is cut at 1023 characters; vsnprintf still writes the closing zero.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed through "%s" so that a percent sign in the finished text is not read as a format again.
  logger->Log(level, 0, 2, kCollisionLogModule, tag, function, line, "%s", text);
}

int64_t collisionNowMs() {
  if (CollisionClockFn clock = g_clock.load(std::memory_order_acquire)) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void setCollisionClock(CollisionClockFn clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace collision
}  // namespace veld
