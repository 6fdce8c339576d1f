// The framework's scene manager: keeps the view's scenes by id in a tree
// (top-level scenes, each with its child scenes), starts and stops them with
// the framework and runs their frame steps every logic frame. It also runs
// its update observers around the scenes and takes the commit and change
// notifications.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene.h"

namespace vitrel {

class Framework;
struct MemoryUsageParameter;

class SceneManager : public RefCounted {
 public:
  static constexpr int32_t kIdle = 1;
  static constexpr int32_t kIterating = 2;

  // Locking mode 1 makes the manager with its read-write lock.
  SceneManager(Framework* framework, int32_t locking_mode);
  // Releases every scene.
  ~SceneManager() override;

  // Under the write lock: registers `scene` under its id (with a reference)
  // and either appends it to the top-level scenes (no parent; with a
  // reference) or hangs it under `parent` (a scene of this manager; the
  // parent takes the reference). Stores the scene's index (the count of
  // scenes registered before it) in the scene and returns it. Returns
  // kInvalidIndex, changing nothing, for a null scene, an id already
  // registered, or a parent that this manager does not hold. A scene added
  // after Start is started at once (outside the lock). Adding from inside a
  // scene step (while the manager iterates) stops the process.
  int32_t AddScene(Scene* scene, Scene* parent);
  // Under the write lock: unregisters `scene`, resets its index and detaches
  // it from its parent or from the top-level scenes. False for a null scene
  // or one this manager does not hold. Removing from inside a scene step
  // stops the process.
  bool RemoveScene(Scene* scene);
  // Mode 0 does nothing; otherwise the top-level scenes are stable-sorted by
  // order (1 ascending, any other mode descending) and each sorts its
  // children.
  void SortScenes(int32_t mode);
  // A new reference to the scene registered under `id`, or null.
  SmartPtr<Scene> FindScene(int32_t id);
  size_t GetSceneCount();
  size_t GetTopLevelCount();

  // Framework start / stop: OnStart of every scene (parents first), OnShut
  // in the reverse order.
  void Start();
  void Stop();
  // Every logic frame: begins the frame on the visitor parameter, notifies
  // observer list 0, runs DoUpdate of every top-level scene in order (child
  // scenes are updated by their parents' OnCulling), notifies observer list
  // 1. Scene steps may find scenes and send notifications.
  void Update();
  // At frame commit: DoCommit of every top-level scene in order (with the
  // frame's visitor parameter). `parameter` carries the framework and its
  // render system.
  void Commit(MemoryUsageParameter* parameter);
  // Target -1: UpdateState(code, argument) on every top-level scene in
  // order; 1 when there was one. Any other target: UpdateState on the scene
  // registered under that id; 1, or 0 (nothing called) when no scene has the
  // id.
  int32_t Notify(int32_t target_id, int32_t code, void* argument);

  // Observer lists 0..3 (created on first use); other phases are refused.
  // Update notifies lists 0 and 1; lists 2 and 3 are kept for their users.
  bool AddObserver(int32_t phase, const StateObserver& entry);
  bool RemoveObserver(int32_t phase, const StateObserver& entry);

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsStarted() const { return started_.load(std::memory_order_acquire); }
  // The frame's visitor parameter (valid until another one is installed).
  VisitorParameter* GetVisitorParameter() { return parameter_.get(); }
  // Replaces the frame's visitor parameter with one of a layer above (a
  // subclass that carries what that layer's scenes read of a frame). False,
  // keeping the present one, for null or while the scenes are iterated.
  bool InstallVisitorParameter(std::unique_ptr<VisitorParameter> parameter);
  // Under the read lock: every scene in tree order, each with a reference.
  void SnapshotScenes(std::vector<SmartPtr<Scene>>* out);

 private:
  void ReadLock();
  void WriteLock();
  void Unlock();
  // Stops the process when called from inside a scene step.
  void CheckIdle(const char* operation) const;
  // Under the read lock: the top-level scenes, each with a reference.
  void SnapshotTopLevel(std::vector<SmartPtr<Scene>>* out);
  void NotifyObservers(int32_t phase);

  Framework* framework_;
  std::unique_ptr<ObserverList> observers_[4];
  std::unique_ptr<qtk::RWLock> lock_;  // null without locking
  std::atomic<int32_t> state_{kIdle};
  std::atomic<bool> started_{false};
  std::unordered_map<int32_t, SmartPtr<Scene>> by_id_;
  std::vector<SmartPtr<Scene>> top_level_;
  int32_t next_index_ = 0;
  std::unique_ptr<VisitorParameter> parameter_;
  // Reused by Update (logic thread only).
  std::vector<SmartPtr<Scene>> frame_scenes_;
};

}  // namespace vitrel
