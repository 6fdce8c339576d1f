// The collision thread front: collision tasks (a change or a pass, tagged
// with the guid of the system or mediator that posted it) and the thread
// that runs them on the framework's task pool (key 0, the collision worker)
// or, until it is enabled, at once on the posting thread; with the ids of
// systems, mediators and triggers and the view filter table of a system.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "collision/core/collision_shape.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
namespace collision {

// Ids of systems, mediators and triggers; one counter for all of them, the
// first value is 1.
uint32_t nextCollisionGuid();

// Categories of collision tasks: 4 carries items, the passes and the empty
// task, 8 the definition and removal changes.
inline constexpr int32_t kCollisionTaskItems = 4;
inline constexpr int32_t kCollisionTaskChanges = 8;
inline constexpr uint32_t kCollisionTaskType = zrc::kTaskTypeCollision;

// Task kinds the system and its trigger post.
enum CollisionTaskKind : int32_t {
  kCollisionTaskPass = 0,
  kCollisionTaskAddProxy = 3,
  kCollisionTaskRemoveProxy = 4,
  kCollisionTaskRemoveMediator = 5,
  kCollisionTaskRefreshAll = 6,
  kCollisionTaskRefreshGroup = 7,
  kCollisionTaskGroupActive = 8,
  kCollisionTaskEmpty = 23,
};

class CollisionThread;

// A change or a pass: priority 1, type 0x800000, named
// "collision-<kind>-<monotonic microseconds>".
class CollisionTask : public zrc::AsyncTask {
 public:
  CollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid, std::function<void()> body);
  ~CollisionTask() override;
  void Run() override;

  int32_t kind() const { return GetKind(); }
  int32_t category() const { return static_cast<int32_t>(GetCategory()); }
  uint32_t ownerGuid() const { return static_cast<uint32_t>(GetOwnerGuid()); }
  const std::string& name() const { return GetName(); }

  int32_t tag = 1001;
  std::function<void()> body;

 private:
  friend class CollisionThread;
  CollisionThread* m_thread = nullptr;
};
using CollisionTaskPtr = vitrel::SmartPtr<CollisionTask>;

CollisionTaskPtr makeCollisionTask(int32_t kind, int32_t category, uint32_t ownerGuid, std::function<void()> body);

// Whether the calling thread is running a collision task.
bool inCollisionTask();

class CollisionThread {
 public:
  CollisionThread() = default;
  // Deletes the waiting tasks of everyone who posted here and waits for the
  // running one.
  ~CollisionThread();
  CollisionThread(const CollisionThread&) = delete;
  CollisionThread& operator=(const CollisionThread&) = delete;

  // Stopped: false, the task never runs. Not enabled: runs the task at once
  // on the calling thread, true. Enabled: hands it to the framework's task
  // proxy of key 0 and answers whether the proxy took it. A refused task is
  // dropped, logged and counted.
  bool addTask(CollisionTaskPtr task);
  // Stops accepting tasks and deletes the waiting passes (category 4) from
  // the pool; the waiting changes stay.
  void stop();
  // Stops accepting tasks, deletes the waiting tasks of everyone who posted
  // here and waits for the running one.
  void drain();
  bool setThreadEnabled(bool enabled);
  bool isThreadEnabled() const { return m_enabled.load(); }
  bool isStopped() const { return m_stopped.load(); }
  void setFramework(vitrel::Framework* framework) { m_framework.store(framework); }
  vitrel::Framework* framework() const { return m_framework.load(); }

  // Deletes the waiting tasks of `ownerGuid` (both categories) and waits for
  // its running one; from a collision task only the waiting ones go.
  void deleteTasksOf(uint32_t ownerGuid);

  uint64_t tasksRun() const { return m_tasksRun.load(); }
  uint64_t tasksRefused() const { return m_tasksRefused.load(); }

 private:
  friend class CollisionTask;
  void runTask(CollisionTask& task);
  void refuse(const CollisionTask& task, const char* why);
  void notePoster(uint32_t guid);

  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_enabled{false};
  std::atomic<vitrel::Framework*> m_framework{nullptr};
  std::mutex m_postersMutex;
  std::unordered_set<uint32_t> m_posters;
  std::atomic<uint64_t> m_tasksRun{0};
  std::atomic<uint64_t> m_tasksRefused{0};
};

using CollisionViewFilterTable = std::unordered_map<std::string, CollisionRectI>;

}  // namespace collision
}  // namespace veld
