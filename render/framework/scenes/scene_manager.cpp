#include "render/framework/scenes/scene_manager.h"

#include <algorithm>
#include <utility>

#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/framework/framework.h"

namespace vitrel {

namespace {

// Appends `scene` and then its child scenes, depth-first in child order.
void CollectTree(Scene* scene, std::vector<SmartPtr<Scene>>* out) {
  out->emplace_back(scene);
  for (size_t i = 0; i < scene->GetChildCount(); ++i) {
    if (auto* child = dynamic_cast<Scene*>(scene->GetChild(i))) CollectTree(child, out);
  }
}

}  // namespace

SceneManager::SceneManager(Framework* framework, int32_t locking_mode)
    : framework_(framework), parameter_(std::make_unique<VisitorParameter>(framework)) {
  if (locking_mode == 1) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
  by_id_.max_load_factor(1.0f);
}

SceneManager::~SceneManager() {
  frame_scenes_.clear();
  top_level_.clear();
  by_id_.clear();
  for (std::unique_ptr<ObserverList>& list : observers_) list.reset();
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

void SceneManager::ReadLock() {
  if (lock_) qtk::RWLockReadLock(lock_.get());
}

void SceneManager::WriteLock() {
  if (lock_) qtk::RWLockWriteLock(lock_.get());
}

void SceneManager::Unlock() {
  if (lock_) qtk::RWLockUnlock(lock_.get());
}

bool SceneManager::InstallVisitorParameter(std::unique_ptr<VisitorParameter> parameter) {
  if (parameter == nullptr || GetState() != kIdle) return false;
  parameter_ = std::move(parameter);
  return true;
}

void SceneManager::CheckIdle(const char* operation) const {
  if (GetState() != kIdle) VITREL_FATAL("core", "%s while the scene manager iterates its scenes", operation);
}

int32_t SceneManager::AddScene(Scene* scene, Scene* parent) {
  CheckIdle("AddScene");
  if (scene == nullptr || scene == parent) return kInvalidIndex;
  int32_t index = kInvalidIndex;
  WriteLock();
  auto parent_entry = parent != nullptr ? by_id_.find(parent->GetId()) : by_id_.end();
  const bool parent_known = parent == nullptr || (parent_entry != by_id_.end() && parent_entry->second.Get() == parent);
  if (parent_known && by_id_.count(scene->GetId()) == 0) {
    by_id_.emplace(scene->GetId(), SmartPtr<Scene>(scene));
    if (parent == nullptr) {
      top_level_.emplace_back(scene);
    } else {
      parent->AddChild(scene);
    }
    index = next_index_++;
    scene->SetIndex(index);
  }
  Unlock();
  if (index != kInvalidIndex && IsStarted()) scene->OnStart();
  return index;
}

bool SceneManager::RemoveScene(Scene* scene) {
  CheckIdle("RemoveScene");
  if (scene == nullptr) return false;
  // Held until the lock is dropped: the last reference may go with the
  // entries below.
  SmartPtr<Scene> keep(scene);
  WriteLock();
  auto entry = by_id_.find(scene->GetId());
  const bool registered = entry != by_id_.end() && entry->second.Get() == scene;
  if (registered) {
    by_id_.erase(entry);
    scene->SetIndex(kInvalidIndex);
    if (SceneNode* parent = scene->GetParent()) {
      parent->RemoveChild(scene);
    } else {
      auto top = std::find_if(top_level_.begin(), top_level_.end(),
                              [scene](const SmartPtr<Scene>& held) { return held.Get() == scene; });
      if (top != top_level_.end()) top_level_.erase(top);
    }
  }
  Unlock();
  return registered;
}

void SceneManager::SortScenes(int32_t mode) {
  if (mode == 0) return;
  WriteLock();
  const bool ascending = mode == SceneNode::kSortAscending;
  std::stable_sort(top_level_.begin(), top_level_.end(),
                   [ascending](const SmartPtr<Scene>& a, const SmartPtr<Scene>& b) {
                     return ascending ? a->GetOrder() < b->GetOrder() : b->GetOrder() < a->GetOrder();
                   });
  for (SmartPtr<Scene>& scene : top_level_) scene->SortChildren(false);
  Unlock();
}

SmartPtr<Scene> SceneManager::FindScene(int32_t id) {
  ReadLock();
  auto it = by_id_.find(id);
  SmartPtr<Scene> found = it == by_id_.end() ? SmartPtr<Scene>() : it->second;
  Unlock();
  return found;
}

size_t SceneManager::GetSceneCount() {
  ReadLock();
  size_t count = by_id_.size();
  Unlock();
  return count;
}

size_t SceneManager::GetTopLevelCount() {
  ReadLock();
  size_t count = top_level_.size();
  Unlock();
  return count;
}

void SceneManager::SnapshotTopLevel(std::vector<SmartPtr<Scene>>* out) {
  out->clear();
  ReadLock();
  out->assign(top_level_.begin(), top_level_.end());
  Unlock();
}

void SceneManager::NotifyObservers(int32_t phase) {
  if (observers_[phase]) observers_[phase]->NotifyPhase(phase, this);
}

void SceneManager::SnapshotScenes(std::vector<SmartPtr<Scene>>* out) {
  out->clear();
  ReadLock();
  for (const SmartPtr<Scene>& scene : top_level_) CollectTree(scene.Get(), out);
  Unlock();
}

void SceneManager::Start() {
  std::vector<SmartPtr<Scene>> scenes;
  state_.store(kIterating, std::memory_order_release);
  // Set first: a scene added while the others start is started by AddScene.
  started_.store(true, std::memory_order_release);
  SnapshotScenes(&scenes);
  for (SmartPtr<Scene>& scene : scenes) scene->OnStart();
  state_.store(kIdle, std::memory_order_release);
}

void SceneManager::Stop() {
  std::vector<SmartPtr<Scene>> scenes;
  state_.store(kIterating, std::memory_order_release);
  started_.store(false, std::memory_order_release);
  SnapshotScenes(&scenes);
  for (auto it = scenes.rbegin(); it != scenes.rend(); ++it) (*it)->OnShut();
  state_.store(kIdle, std::memory_order_release);
}

void SceneManager::Update() {
  int64_t probe = TimingProbe::Begin();
  parameter_->BeginFrame();
  state_.store(kIterating, std::memory_order_release);
  NotifyObservers(0);
  // A snapshot, so that the manager's lock is not held while scenes run
  // (their steps may look scenes up); the list cannot change meanwhile.
  SnapshotTopLevel(&frame_scenes_);
  for (SmartPtr<Scene>& scene : frame_scenes_) scene->DoUpdate(parameter_.get());
  frame_scenes_.clear();
  NotifyObservers(1);
  state_.store(kIdle, std::memory_order_release);
  TimingProbe::End(framework_ != nullptr ? framework_->GetTimingProfileRegistry() : nullptr, &kProbeSceneUpdate, &probe,
                   2);
}

void SceneManager::Commit(MemoryUsageParameter* parameter) {
  (void)parameter;  // the scenes reach the framework through the visitor parameter
  state_.store(kIterating, std::memory_order_release);
  SnapshotTopLevel(&frame_scenes_);
  for (SmartPtr<Scene>& scene : frame_scenes_) scene->DoCommit(parameter_.get());
  frame_scenes_.clear();
  state_.store(kIdle, std::memory_order_release);
}

int32_t SceneManager::Notify(int32_t target_id, int32_t code, void* argument) {
  if (target_id == -1) {
    std::vector<SmartPtr<Scene>> scenes;
    SnapshotTopLevel(&scenes);
    for (SmartPtr<Scene>& scene : scenes) scene->UpdateState(code, argument);
    return scenes.empty() ? 0 : 1;
  }
  SmartPtr<Scene> scene = FindScene(target_id);
  if (!scene) return 0;
  scene->UpdateState(code, argument);
  return 1;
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
