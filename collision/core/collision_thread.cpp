/*
 * Runs collision work as tasks tagged with their owner's guid, either on the framework's task pool
 * or, while the front is not enabled, directly on the posting thread. addTask ties a task to its
 * front, notes the poster and hands the task over; Run then comes back through runTask, which
 * keeps the per-thread depth and the run counter. The noted guids are what stop and drain later
 * use to find the tasks to delete. An enabled front needs its framework set before the first post,
 * because without a proxy the task is refused.
 */
#include "collision/core/collision_thread.h"

#include <atomic>
#include <chrono>

#include "collision/core/collision_log.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"

namespace veld {
namespace collision {

namespace {

// The two category bits together, 4 | 8 = 12, so that one DeleteTasks call covers items and
// changes alike.
constexpr uint32_t kBothCategories = static_cast<uint32_t>(kCollisionTaskItems | kCollisionTaskChanges);

// Collision tasks running on this thread (a body may run another task
// inline).
thread_local int t_taskDepth = 0;

// Looks the pool's proxy up afresh on each call and yields an empty pointer when there is no
// framework or no table, so callers test the result before using it.
vitrel::SmartPtr<zrc::AsyncTaskProxy> taskProxyOf(vitrel::Framework* framework) {
  zrc::AsyncTaskProxyTable* table = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  if (table == nullptr) return vitrel::SmartPtr<zrc::AsyncTaskProxy>();
  return table->getProxyOf<zrc::AsyncTaskProxy>(zrc::kTaskProxyPool);
}

}  // namespace

uint32_t nextCollisionGuid() {
  static std::atomic<uint32_t> counter{0};
  // fetch_add returns the value before the addition, hence the + 1: the first caller gets 1.
  // Relaxed order is enough because the number orders no other memory; it just has to differ
  // between callers.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool inCollisionTask() { return t_taskDepth > 0; }

// ---------------------------------------------------------------------------
// Tasks

CollisionTask::CollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid, std::function<void()> taskBody)
    : zrc::AsyncTask(nullptr, static_cast<uint32_t>(category), zrc::kTaskPriorityNormal, kCollisionTaskType),
      body(std::move(taskBody)) {
  SetKind(kind);
  SetOwnerGuid(static_cast<int64_t>(ownerGuid));
  const long us = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  char name[50];
  snprintf(name, sizeof(name), "collision-%d-%ld", kind, us);
  SetName(name);
}

CollisionTask::~CollisionTask() {}

void CollisionTask::Run() {
  // A task that went through addTask has its front set and is counted there. One that is run
  // without being posted still raises the depth, so inCollisionTask holds in its body, but no
  // counter moves.
  if (m_thread != nullptr) {
    m_thread->runTask(*this);
  } else if (body) {
    ++t_taskDepth;
    body();
    --t_taskDepth;
  }
}

CollisionTaskPtr makeCollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid, std::function<void()> body) {
  return vitrel::MakeSmart<CollisionTask>(kind, category, ownerGuid, std::move(body));
}

// ---------------------------------------------------------------------------
// Thread front

CollisionThread::~CollisionThread() { drain(); }

void CollisionThread::drain() {
  m_stopped.store(true);
  std::vector<uint32_t> posters;
  {
    // The guids are copied and the lock is released before any deletion, because deleteTasksOf may
    // wait for a running body, and a body that posts needs this same mutex in notePoster.
    std::lock_guard<std::mutex> lock(m_postersMutex);
    posters.assign(m_posters.begin(), m_posters.end());
  }
  for (uint32_t guid : posters) deleteTasksOf(guid);
}

void CollisionThread::runTask(CollisionTask& task) {
  // A counter and not a flag: when a body runs another task inline the depth goes 1, 2, 1, so the
  // outer body still counts as a collision task after the inner one returns.
  ++t_taskDepth;
  if (task.body) task.body();
  --t_taskDepth;
  m_tasksRun.fetch_add(1);
}

void CollisionThread::refuse(const CollisionTask& task, const char* why) {
  m_tasksRefused.fetch_add(1);
  COLLISION_LOGW("task %s of %u dropped: %s", task.name().c_str(), task.ownerGuid(), why);
}

void CollisionThread::notePoster(uint32_t guid) {
  std::lock_guard<std::mutex> lock(m_postersMutex);
  m_posters.insert(guid);
}

bool CollisionThread::addTask(CollisionTaskPtr task) {
  if (!task) return false;
  if (m_stopped.load()) {
    // Views going away still post during shutdown: dropping those is normal.
    m_tasksRefused.fetch_add(1);
    COLLISION_LOGI("task %s of %u dropped: thread stopped", task->name().c_str(), task->ownerGuid());
    return false;
  }
  // Must come before both ways of running below, since Run chooses runTask by this pointer.
  task->m_thread = this;
  if (!m_enabled.load()) {
    task->Run();
    return true;
  }
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = taskProxyOf(m_framework.load());
  // Noted before the hand-over: whoever goes deletes what it posted.
  notePoster(task->ownerGuid());
  // An empty proxy short-circuits to false, so a missing pool and a pool that is not running both
  // end in refuse, told apart by the logged reason.
  const bool accepted = proxy && zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  COLLISION_LOGI("[this=%p]task:%p add2pool=%d proxy_ptr = %p", static_cast<void*>(this),
                 static_cast<void*>(task.Get()), accepted ? 1 : 0, static_cast<void*>(proxy.Get()));
  if (!accepted) refuse(*task, proxy ? "pool not running" : "no task pool");
  return accepted;
}

void CollisionThread::stop() {
  // The exchange lets a single caller through; after a drain, which sets the same flag, stop
  // returns here too.
  if (m_stopped.exchange(true)) return;
  if (!m_enabled.load()) return;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = taskProxyOf(m_framework.load());
  if (!proxy) return;
  // Only the collision worker's queue and only what was posted here: the
  // pool's other category-4 tasks belong to others.
  std::vector<uint32_t> posters;
  {
    std::lock_guard<std::mutex> lock(m_postersMutex);
    posters.assign(m_posters.begin(), m_posters.end());
  }
  proxy->SetReceiveTask(static_cast<uint32_t>(kCollisionTaskItems), false);
  for (uint32_t guid : posters) {
    proxy->DeleteTasks(static_cast<uint32_t>(kCollisionTaskItems), kCollisionTaskType, zrc::kTaskStatusWaiting, guid);
  }
  proxy->SetReceiveTask(static_cast<uint32_t>(kCollisionTaskItems), true);
  COLLISION_LOGI("taskProxy:%p ", static_cast<void*>(proxy.Get()));
}

bool CollisionThread::setThreadEnabled(bool enabled) {
  m_enabled.store(enabled);
  return true;
}

void CollisionThread::deleteTasksOf(uint32_t ownerGuid) {
  if (!m_enabled.load()) return;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = taskProxyOf(m_framework.load());
  if (!proxy) return;
  // The waiting ones first, so that none of them starts while the running
  // one is waited for.
  proxy->DeleteTasks(kBothCategories, kCollisionTaskType, zrc::kTaskStatusWaiting, ownerGuid);
  // On the collision worker the running task is the caller itself.
  if (inCollisionTask()) return;
  // A false answer for the running task is logged and the function returns normally, so callers
  // get no sign that the body may still be executing.
  if (!proxy->DeleteTasks(kBothCategories, kCollisionTaskType, zrc::kTaskStatusRunning, ownerGuid)) {
    COLLISION_LOGW("running collision task of %u still running", ownerGuid);
  }
}

}  // namespace collision
}  // namespace veld
