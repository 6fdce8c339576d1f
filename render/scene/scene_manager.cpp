/*
 * Brackets the frame steps between an optional read lock and a state change to kIterating and back
 * to kIdle. Update is the step that does work inside that bracket: it notifies the lists in slots
 * 0 and 1, which AddObserver creates and RemoveObserver edits. Without locking mode 1 there is no
 * lock object, and ReadLock and Unlock then do nothing.
 */
#include "render/scene/scene_manager.h"

#include "render/base/breadcrumb.h"
#include "render/base/observer_list.h"

namespace vitrel {

SceneManager::SceneManager(Framework* framework, int32_t locking_mode) : framework_(framework) {
  if (locking_mode == 1) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
}

SceneManager::~SceneManager() {
  // Members are destroyed in reverse order, which would free lock_ before observers_; resetting
  // the lists here keeps the lock alive until they are gone.
  for (std::unique_ptr<ObserverList>& list : observers_) list.reset();
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

void SceneManager::ReadLock() {
  if (lock_) qtk::RWLockReadLock(lock_.get());
}

void SceneManager::Unlock() {
  if (lock_) qtk::RWLockUnlock(lock_.get());
}

void SceneManager::Start() {
  ReadLock();
  state_.store(kIterating, std::memory_order_release);
  state_.store(kIdle, std::memory_order_release);
  Unlock();
}

void SceneManager::Stop() {
  ReadLock();
  state_.store(kIterating, std::memory_order_release);
  state_.store(kIdle, std::memory_order_release);
  Unlock();
}

void SceneManager::Update() {
  int64_t probe = TimingProbe::Begin();
  ReadLock();
  state_.store(kIterating, std::memory_order_release);
  FuncParameter parameter;
  parameter.owner = this;
  // Observers run while the read lock, if any, is held and GetState answers kIterating. A slot
  // stays null until its first AddObserver.
  if (observers_[0]) {
    parameter.phase = 0;
    observers_[0]->Notify(&parameter);
  }
  if (observers_[1]) {
    parameter.phase = 1;
    observers_[1]->Notify(&parameter);
  }
  state_.store(kIdle, std::memory_order_release);
  Unlock();
  TimingProbe::End(nullptr, &kProbeSceneUpdate, &probe, 2);
}

void SceneManager::Commit(MemoryUsageParameter* parameter) {
  (void)parameter;
  ReadLock();
  state_.store(kIterating, std::memory_order_release);
  state_.store(kIdle, std::memory_order_release);
  Unlock();
}

int32_t SceneManager::Notify(int32_t target_id, int32_t code, void* argument) {
  (void)target_id;
  (void)code;
  (void)argument;
  return 0;
}

bool SceneManager::AddObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 3) return false;
  if (observers_[phase] == nullptr) observers_[phase] = std::make_unique<ObserverList>(1);
  return observers_[phase]->Add(entry);
}

bool SceneManager::RemoveObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 3 || observers_[phase] == nullptr) return false;
  return observers_[phase]->Remove(entry);
}

}  // namespace vitrel
