// Log lines of the collision core (module "map" on the engine logger) and the
// monotonic clock behind its hide times.
#pragma once

#include <stdint.h>

namespace veld {
namespace collision {

inline constexpr char kCollisionLogModule[] = "map";
inline constexpr char kCollisionLogTag[] = "collision";

void CollisionLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Milliseconds of a monotonic clock. Tests install their own source; nullptr
// restores the steady clock.
using CollisionClockFn = int64_t (*)();
int64_t collisionNowMs();
void setCollisionClock(CollisionClockFn clock);

}  // namespace collision
}  // namespace veld

#define COLLISION_LOGI(...) \
  ::veld::collision::CollisionLogPrint(8, ::veld::collision::kCollisionLogTag, __func__, __LINE__, __VA_ARGS__)
#define COLLISION_LOGW(...) \
  ::veld::collision::CollisionLogPrint(32, ::veld::collision::kCollisionLogTag, __func__, __LINE__, __VA_ARGS__)
