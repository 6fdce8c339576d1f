#include "collision/core/collision_system.h"

#include <stdio.h>

#include <atomic>
#include <chrono>

#include "collision/core/collision_log.h"

namespace veld {
namespace collision {

uint32_t nextCollisionGuid() {
  static std::atomic<uint32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::unique_ptr<CollisionTask> makeCollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid,
                                                 std::function<void()> body) {
  auto task = std::make_unique<CollisionTask>();
  task->kind = kind;
  task->category = category;
  task->ownerGuid = ownerGuid;
  task->body = std::move(body);
  const long us = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  char name[50];
  snprintf(name, sizeof(name), "collision-%d-%ld", kind, us);
  task->name = name;
  return task;
}

void CollisionThread::addTask(std::unique_ptr<CollisionTask> task) {
  if (!task || !task->body) return;
  task->body();
  ++m_tasksRun;
}

bool CollisionThread::setThreadEnabled(bool enabled) {
  if (enabled) COLLISION_LOGW("no collision worker: tasks keep running on the posting thread");
  return !enabled;
}

}  // namespace collision
}  // namespace veld
