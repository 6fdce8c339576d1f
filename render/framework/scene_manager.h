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
#include "render/framework/scene.h"
#include "render/framework/visitor.h"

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
  // while the manager runs is started at once (outside the lock).
  int32_t AddScene(Scene* scene, Scene* parent);
  // A new reference to the scene registered under `id`, or null.
  SmartPtr<Scene> FindScene(int32_t id);
  size_t GetSceneCount();
  size_t GetTopLevelCount();

  // Framework start / stop: OnStart of every scene (parents first), OnShut
  // in the reverse order.
  void Start();
  void Stop();
  // Every logic frame: notifies observer list 0; begins the frame on the
  // visitor parameter; runs OnPrepareCulling of every scene, then OnCulling
  // of every scene, then OnStage1, OnStage2, OnStage3 and OnHousekeeping in
  // the same way (scenes in tree order: each top-level scene, then its child
  // scenes depth-first, in the order they were added); notifies observer
  // list 1. Scenes run outside the manager's lock, so their steps may add or
  // find scenes; a scene added during a frame first runs in the next frame.
  void Update();
  // Placeholder: Commit of a frame only marks the manager busy for the
  // call, and Notify answers 0 without routing the notification to a scene.
  void Commit(MemoryUsageParameter* parameter);
  int32_t Notify(int32_t target_id, int32_t code, void* argument);

  // Observer lists 0..3 (created on first use); other phases are refused.
  bool AddObserver(int32_t phase, const StateObserver& entry);
  bool RemoveObserver(int32_t phase, const StateObserver& entry);

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsStarted() const { return started_.load(std::memory_order_acquire); }
  // The frame's visitor parameter (valid for the manager's life).
  VisitorParameter* GetVisitorParameter() { return &parameter_; }
  // Under the read lock: every scene in tree order, each with a reference.
  void SnapshotScenes(std::vector<SmartPtr<Scene>>* out);

 private:
  void ReadLock();
  void WriteLock();
  void Unlock();

  Framework* framework_;
  std::unique_ptr<ObserverList> observers_[4];
  std::unique_ptr<qtk::RWLock> lock_;  // null without locking
  std::atomic<int32_t> state_{kIdle};
  std::atomic<bool> started_{false};
  std::unordered_map<int32_t, SmartPtr<Scene>> by_id_;
  std::vector<SmartPtr<Scene>> top_level_;
  int32_t next_index_ = 0;
  VisitorParameter parameter_;
  // Reused by Update (logic thread only).
  std::vector<SmartPtr<Scene>> frame_scenes_;
};

}  // namespace vitrel
