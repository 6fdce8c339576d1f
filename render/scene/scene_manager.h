// The framework's scene manager: started and stopped with the framework,
// it runs its update observers every logic frame and takes the commit and
// change notifications.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "qtk/lock.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class Framework;
struct MemoryUsageParameter;

// Placeholder: has no scenes; Update notifies observer lists 0 and 1, the
// other steps only pass through its state and Notify answers 0.
class SceneManager : public RefCounted {
 public:
  static constexpr int32_t kIdle = 1;
  static constexpr int32_t kIterating = 2;

  // Locking mode 1 makes the manager with its read-write lock.
  SceneManager(Framework* framework, int32_t locking_mode);
  ~SceneManager() override;

  // Framework start / stop.
  void Start();
  void Stop();
  // Every logic frame: notifies observer list 0, updates the scenes,
  // notifies observer list 1.
  void Update();
  // Commit of a frame.
  void Commit(MemoryUsageParameter* parameter);
  // Routes a change notification; 0 when no scene handled it.
  int32_t Notify(int32_t target_id, int32_t code, void* argument);

  // Observer lists 0..3 (created on first use); other phases are refused.
  bool AddObserver(int32_t phase, const StateObserver& entry);
  bool RemoveObserver(int32_t phase, const StateObserver& entry);

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }

 private:
  void ReadLock();
  void Unlock();

  Framework* framework_;
  std::unique_ptr<ObserverList> observers_[4];
  std::unique_ptr<qtk::RWLock> lock_;  // null without locking
  std::atomic<int32_t> state_{kIdle};
};

}  // namespace vitrel
