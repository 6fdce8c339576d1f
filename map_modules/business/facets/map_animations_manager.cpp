/*
 * Runs view animations frame by frame and tells listeners and observers what became of them. The
 * sequential manager steps just the front wrap of its queue and drops it once its animation reads
 * as ended or invalid. The parallel manager derives from it but keeps a separate list and steps
 * all of it in each frame. It also binds three handlers in a process-wide registry, which carry a
 * caller's list over to the logic thread. Those handlers hold references to the manager, so
 * setOwnerView(nullptr) has to come before the manager can be freed.
 */
#include "map_modules/business/facets/map_animations_manager.h"

#include <inttypes.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kAnimMgrTag[] = "animation";
constexpr int32_t kAnimMgrReasonAdded = 2010;
bool AnimMgrIsTracked(uint64_t value) {
  return value >= kAnimationCameraUserValueFirst && value <= kAnimationCameraUserValueLast;
}

uint64_t AnimMgrNow() { return static_cast<uint64_t>(qtk::WallClockMillis()); }

// Counts the animation and its chained successors.
int32_t AnimMgrChainLength(AnimationBase* animation) {
  int32_t count = 0;
  vitrel::SmartPtr<AnimationBase> current(animation);
  while (current) {
    ++count;
    current = current->getNext();
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Named functions

MapNamedFunctionRegistry& MapNamedFunctionRegistry::Instance() {
  static MapNamedFunctionRegistry* registry = new MapNamedFunctionRegistry();
  return *registry;
}

bool MapNamedFunctionRegistry::add(const std::string& name, MapNamedFunction function) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  if (m_functions.count(name) != 0) return false;
  // Held by shared pointer so that call() can take a reference under the lock and run the function
  // after the lock is released.
  m_functions[name] = std::make_shared<MapNamedFunction>(std::move(function));
  return true;
}

bool MapNamedFunctionRegistry::remove(const std::string& name) {
  // A destructor set off by dropping the function may call into the registry again, and
  // std::shared_mutex is not recursive, so this pointer is declared outside the locked scope.
  std::shared_ptr<MapNamedFunction> removed;
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    auto found = m_functions.find(name);
    if (found == m_functions.end()) return false;
    removed = std::move(found->second);
    m_functions.erase(found);
  }
  // The function (and what it holds) goes outside the lock.
  return true;
}

bool MapNamedFunctionRegistry::contains(const std::string& name) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_functions.count(name) != 0;
}

bool MapNamedFunctionRegistry::call(const std::string& name, const MapNamedFunctionArgs& args) const {
  std::shared_ptr<MapNamedFunction> function;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto found = m_functions.find(name);
    if (found == m_functions.end()) return false;
    function = found->second;
  }
  // An empty std::function can be bound as well. Calling it would throw, so it is skipped, and the
  // result is still true because the name exists.
  if (*function) (*function)(args);
  return true;
}

// ---------------------------------------------------------------------------
// setAnimationInvalid

int32_t setAnimationInvalid(const MapAnimationWrap& wrap, bool bForceRemove) {
  VELD_LOGI(kAnimMgrTag, "animation=%p, bForceRemove=%d", static_cast<void*>(wrap.animation.Get()),
            bForceRemove ? 1 : 0);
  int32_t visited = 0;
  vitrel::SmartPtr<AnimationBase> current = wrap.animation;
  // For a chain A -> B -> C the result is 3, for an empty wrap 0. It counts the animations
  // visited, not those that became invalid, which callers check with isAllInvalid().
  while (current) {
    current->invalidate(bForceRemove);
    ++visited;
    current = current->getNext();
  }
  return visited;
}

// ---------------------------------------------------------------------------
// Sequential manager

CMapAnimationsManager::CMapAnimationsManager() { m_wraps.reserve(8); }

CMapAnimationsManager::~CMapAnimationsManager() {}

void CMapAnimationsManager::setOwnerView(IMapView* view) {
  m_view = view;
  m_engineId = view != nullptr ? view->getEngineId() : 0;
}

void CMapAnimationsManager::notifyStatus(AnimationBase* animation, int32_t status) {
  if (animation == nullptr) return;
  IAnimationListener* listener = animation->getListener();
  if (listener == nullptr) return;
  AnimationEvent event;
  event.animation = animation;
  event.code = status;
  event.userData = nullptr;
  event.engineId = static_cast<uint32_t>(m_engineId);
  listener->onAnimationEvent(&event);
}

void CMapAnimationsManager::notifyObservers(int32_t before, int32_t after, int32_t affected, int32_t operation,
                                            void* userData) {
  MapAnimationOperatorNotice notice;
  notice.setEngineId(m_engineId);
  notice.setUserData(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(userData)));
  notice.setCounts(before, after, affected);
  notice.setOperation(operation);
  m_observers.NotifyAll(
      [&notice](IMapAnimationOperatorObserver* observer) { observer->onAnimationOperatorNotice(notice); });
}

void CMapAnimationsManager::requireRender() {
  if (m_view != nullptr) m_view->RequireMapRender(kAnimMgrReasonAdded);
}

// Matches by address and stops at the first hit. The erased wrap gives up its reference, so
// callers that go on using the pointer hold one themselves.
bool CMapAnimationsManager::eraseWrap(const AnimationBase* animation) {
  for (auto it = m_wraps.begin(); it != m_wraps.end(); ++it) {
    if (it->animation.Get() == animation) {
      m_wraps.erase(it);
      return true;
    }
  }
  return false;
}

void CMapAnimationsManager::decreaseCount() {
  // doRemoveAllAnimations sets the counter to 0 while entries newer than its time limit stay
  // listed. Without the check, removing such an entry later would take the counter to -1.
  if (m_animationCount > 0) --m_animationCount;
}

int32_t CMapAnimationsManager::doAddAnimation(const MapAnimationWrap& wrap, void* userData, uint64_t time) {
  const int32_t before = static_cast<int32_t>(m_wraps.size());
  MapAnimationWrap added;
  added.animation = wrap.animation;
  added.addTime = time;
  m_wraps.push_back(added);
  // Observers are told between the two updates: during the callback the queue already holds the
  // new entry, while getAnimationCount() still gives the old value.
  notifyObservers(before, before + 1, 1, kMapAnimationOperationAdded, userData);
  ++m_animationCount;
  requireRender();
  VELD_LOGI(kAnimMgrTag,
            "[this=%p]aniMrg=%p, animation=%p, pUserData=%p listcount = %lu animationCount = %d framecnt = %d",
            static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(wrap.animation.Get()), userData,
            static_cast<unsigned long>(m_wraps.size()), m_animationCount, 0);
  return before + 1;
}

int32_t CMapAnimationsManager::doRemoveAnimation(const MapAnimationWrap& wrap, void* userData) {
  AnimationBase* animation = wrap.animation.Get();
  if (animation == nullptr) return 0;
  bool listed = false;
  // Only the heads of the queued chains are compared, so passing a chained successor returns 0 and
  // changes nothing.
  for (const MapAnimationWrap& entry : m_wraps) listed = listed || entry.animation.Get() == animation;
  if (!listed) return 0;
  // Keeps the animation alive through its listener's notification.
  vitrel::SmartPtr<AnimationBase> keep(animation);
  const int32_t visited = setAnimationInvalid(wrap, false);
  const int32_t count = static_cast<int32_t>(m_wraps.size());
  // If the unforced invalidation did not take, the wrap stays listed and nobody is notified, yet
  // the visited count is returned. Otherwise the wrap goes first, so that a listener looking at
  // the queue sees it already shortened.
  if (animation->isAllInvalid()) {
    eraseWrap(animation);
    notifyStatus(animation, kAnimationEventRemoved);
    notifyObservers(count, count - 1, visited, kMapAnimationOperationRemoved, userData);
    decreaseCount();
  }
  VELD_LOGI(kAnimMgrTag, "[this=%p]aniMrg=%p, animation=%p, pUserData=%p count = %ld", static_cast<void*>(this),
            static_cast<void*>(this), static_cast<void*>(animation), userData, static_cast<long>(m_wraps.size()));
  return visited;
}

int32_t CMapAnimationsManager::doRemoveAllAnimations(void* userData, bool bForceRemove, uint64_t time) {
  const int32_t countBefore = static_cast<int32_t>(m_wraps.size());
  // eraseWrap() and the callbacks can change m_wraps, which would invalidate the loop's iterators,
  // so the loop runs over a copy.
  const std::vector<MapAnimationWrap> copy = m_wraps;
  const uint64_t now = AnimMgrNow();
  int32_t total = 0;
  for (const MapAnimationWrap& wrap : copy) {
    AnimationBase* animation = wrap.animation.Get();
    if (animation == nullptr) continue;
    // Prevents unsigned wrap-around: if the clock was set back and now is 100 while addTime is
    // 105, the logged duration is 0 and not a huge number.
    const unsigned long duration = static_cast<unsigned long>(now >= wrap.addTime ? now - wrap.addTime : 0);
    int32_t visited = 0;
    // With time = 1000, an entry added at 900 is invalidated using the caller's flag and one added
    // at 1100 stays. If the latter has a tracked user value, this earlier branch takes it by force
    // instead.
    if (AnimMgrIsTracked(animation->getUserValue())) {
      VELD_LOGI(kAnimMgrTag, "[this=%p]duration:%lu, type:%d", static_cast<void*>(this), duration,
                static_cast<int>(animation->getUserValue()));
      visited = setAnimationInvalid(wrap, true);
    } else if (wrap.addTime <= time) {
      visited = setAnimationInvalid(wrap, bForceRemove);
    } else {
      VELD_LOGI(kAnimMgrTag, "[this=%p]duration:%lu, time:%lu", static_cast<void*>(this), duration,
                static_cast<unsigned long>(time));
      continue;
    }
    total += visited;
    if (animation->isAllInvalid()) {
      // Read anew for each entry because the queue shrinks on the way: three removable entries
      // give the notices 3 to 2, 2 to 1 and 1 to 0.
      const int32_t count = static_cast<int32_t>(m_wraps.size());
      eraseWrap(animation);
      notifyStatus(animation, kAnimationEventRemoved);
      notifyObservers(count, count - 1, visited, kMapAnimationOperationRemoved, userData);
    }
  }
  VELD_LOGI(kAnimMgrTag, "[this=%p]left: %d", static_cast<void*>(this), static_cast<int32_t>(m_wraps.size()));
  notifyObservers(countBefore, 0, total, kMapAnimationOperationAllRemoved, userData);
  m_animationCount = 0;
  VELD_LOGI(kAnimMgrTag, "[this=%p]aniMrg=%p, pUserData=%p, bForceRemove=%d", static_cast<void*>(this),
            static_cast<void*>(this), userData, bForceRemove ? 1 : 0);
  return total;
}

int32_t CMapAnimationsManager::doAnimations(IMapViewPosture* posture) {
  // An empty queue gives None, so Finished comes from the one step that took out the last wrap and
  // not from the frames after it.
  if (posture == nullptr || m_wraps.empty()) return MapAnimationStateTypeNone;
  vitrel::SmartPtr<AnimationBase> current = m_wraps.front().animation;
  if (!current) {
    m_wraps.erase(m_wraps.begin());
    return m_wraps.empty() ? MapAnimationStateTypeFinished : MapAnimationStateTypeRunning;
  }
  m_autoLiftFps = current->isAutoLiftFps();
  current->doAnimation(static_cast<uint32_t>(m_engineId), nullptr);
  const bool ended = current->isAllEnd();
  const bool invalid = current->isAllInvalid();
  VELD_LOGI(kAnimMgrTag, "[this=%p]curAnimation.anim=%p, isEnd=%d, isInvalid=%d", static_cast<void*>(this),
            static_cast<void*>(current.Get()), ended ? 1 : 0, invalid ? 1 : 0);
  if (ended || invalid) {
    // Goes back to the initial value, so the flag of an animation that has ended does not stay in
    // force while the queue is idle.
    m_autoLiftFps = true;
    notifyStatus(current.Get(), kAnimationEventRemoved);
    const int32_t chain = AnimMgrChainLength(current.Get());
    // The listener and the observers are told while the wrap is still listed, so the new size is
    // announced as count - 1 ahead of the erase.
    const int32_t count = static_cast<int32_t>(m_wraps.size());
    notifyObservers(count, count - 1, chain, kMapAnimationOperationRemoved, nullptr);
    decreaseCount();
    eraseWrap(current.Get());
  }
  return m_wraps.empty() ? MapAnimationStateTypeFinished : MapAnimationStateTypeRunning;
}

void CMapAnimationsManager::doAddObserver(IMapAnimationOperatorObserver* observer) { m_observers.Add(observer); }

void CMapAnimationsManager::doRemoveObserver(IMapAnimationOperatorObserver* observer) { m_observers.Remove(observer); }

// ---------------------------------------------------------------------------
// Parallel manager

CMapAnimationsManagerEx::CMapAnimationsManagerEx() {}

CMapAnimationsManagerEx::~CMapAnimationsManagerEx() {
  if (m_bound) unbindNamedFunctions(m_engineId);
}

std::string CMapAnimationsManagerEx::AddKey(int32_t engineId) { return "addAnimationsEx" + std::to_string(engineId); }
std::string CMapAnimationsManagerEx::RemoveAllKey(int32_t engineId) {
  return "removeAllAnimationsEx" + std::to_string(engineId);
}
std::string CMapAnimationsManagerEx::FinishKey(int32_t engineId) {
  return "finishAnimationsEx" + std::to_string(engineId);
}

void CMapAnimationsManagerEx::setOwnerView(IMapView* view) {
  if (view == nullptr) {
    if (m_bound) unbindNamedFunctions(m_engineId);
    CMapAnimationsManager::setOwnerView(nullptr);
    return;
  }
  // The keys contain the engine id, so the old ones have to go before the base class overwrites
  // m_engineId. Unbinding also drops the handlers' references, so the caller must hold its own
  // during this call.
  if (m_bound) unbindNamedFunctions(m_engineId);
  CMapAnimationsManager::setOwnerView(view);
  bindNamedFunctions();
}

void CMapAnimationsManagerEx::runOnLogicThread(std::function<void()> task) {
  IMapView* view = m_view;
  if (view == nullptr || view->isOnLogicThread()) {
    task();
    return;
  }
  view->postTask(kExecutorLogical, task, 0, nullptr);
}

void CMapAnimationsManagerEx::bindNamedFunctions() {
  MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();
  // The registry holds a reference to this manager until the keys are
  // unbound, so a handler never outlives it.
  vitrel::SmartPtr<CMapAnimationsManagerEx> self(this);
  const std::string keys[3] = {AddKey(m_engineId), RemoveAllKey(m_engineId), FinishKey(m_engineId)};
  for (const std::string& key : keys) {
    // add() refuses a name in use, so a binding left under the same engine id is removed first and
    // the newest manager takes over the keys.
    if (registry.contains(key)) {
      VELD_LOGI(kAnimMgrTag, "[this=%p]Before Register find:%s", static_cast<void*>(this), key.c_str());
      registry.remove(key);
    }
  }
  // The handlers copy the caller's list and apply it on the view's logic
  // thread, where the list of this manager lives.
  registry.add(keys[0], [self](const MapNamedFunctionArgs& args) {
    if (args.size() != 1 || args[0].pointer == nullptr) return;
    // The pointer is the caller's and need be valid only until call() returns, as the posted task
    // works on this copy. Arguments of the wrong count or a null list are ignored, though call()
    // still returns true.
    MapAnimationVector animations = *static_cast<const MapAnimationVector*>(args[0].pointer);
    self->runOnLogicThread([self, animations]() { self->doAddAnimationGroup(animations); });
  });
  registry.add(keys[1], [self](const MapNamedFunctionArgs& args) {
    if (args.size() != 2 || args[0].pointer == nullptr) return;
    MapAnimationVector animations = *static_cast<const MapAnimationVector*>(args[0].pointer);
    const bool force = args[1].number != 0;
    self->runOnLogicThread([self, animations, force]() { self->doRemoveAnimationGroup(animations, force); });
  });
  registry.add(keys[2], [self](const MapNamedFunctionArgs& args) {
    if (args.size() != 1 || args[0].pointer == nullptr) return;
    MapAnimationVector animations = *static_cast<const MapAnimationVector*>(args[0].pointer);
    self->runOnLogicThread([self, animations]() { self->doFinishAnimationGroup(animations, nullptr); });
  });
  m_bound = true;
  VELD_LOGI(kAnimMgrTag, "[this=%p]Registor m_nEngineID : %d", static_cast<void*>(this), m_engineId);
}

void CMapAnimationsManagerEx::unbindNamedFunctions(int32_t engineId) {
  MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();
  // Cleared first: if dropping the handlers releases the last reference, the destructor finds
  // nothing left to unbind.
  m_bound = false;
  registry.remove(AddKey(engineId));
  registry.remove(RemoveAllKey(engineId));
  registry.remove(FinishKey(engineId));
  VELD_LOGI(kAnimMgrTag, "[this=%p]Unregistor m_nEngineID : %d", static_cast<void*>(this), engineId);
}

int32_t CMapAnimationsManagerEx::doAddAnimation(const MapAnimationWrap& wrap, void* userData, uint64_t /*time*/) {
  // Adds to the parallel list alone: the base queue, its counter and its observers are not
  // involved. A null animation is not stored, but a frame is requested and the current size
  // returned.
  if (wrap.animation) m_list.push_back(wrap.animation);
  requireRender();
  VELD_LOGI(kAnimMgrTag, "[this=%p]aniMrg=%p, animation=%p, pUserData=%p", static_cast<void*>(this),
            static_cast<void*>(this), static_cast<void*>(wrap.animation.Get()), userData);
  return static_cast<int32_t>(m_list.size());
}

int32_t CMapAnimationsManagerEx::doRemoveAnimation(const MapAnimationWrap& wrap, void* userData) {
  auto found = std::find(m_list.begin(), m_list.end(), wrap.animation);
  if (!wrap.animation || found == m_list.end()) return 0;
  // Takes a reference before the erase, which invalidates the iterator and drops the list's own
  // reference while the listener still has to be told.
  vitrel::SmartPtr<AnimationBase> animation = *found;
  animation->invalidate(false);
  if (userData != nullptr) {
    m_list.erase(found);
    notifyStatus(animation.Get(), kAnimationEventRemoved);
  }
  return 1;
}

int32_t CMapAnimationsManagerEx::doAnimationEx(IMapViewPosture* /*posture*/) {
  if (m_list.empty()) return MapAnimationStateTypeNone;
  // A listener may add or remove entries during the step, so the loop runs over a copy and looks
  // up each ended animation again before erasing it. An animation added meanwhile gets its first
  // step in the next call.
  const MapAnimationVector copy = m_list;
  for (const vitrel::SmartPtr<AnimationBase>& animation : copy) {
    if (!animation) continue;
    animation->doAnimation(static_cast<uint32_t>(m_engineId), nullptr);
    if (animation->isAllEnd() || animation->isAllInvalid()) {
      auto found = std::find(m_list.begin(), m_list.end(), animation);
      if (found != m_list.end()) m_list.erase(found);
      notifyStatus(animation.Get(), kAnimationEventRemoved);
    }
  }
  return m_list.empty() ? MapAnimationStateTypeFinished : MapAnimationStateTypeRunning;
}

int32_t CMapAnimationsManagerEx::doRemoveAllAnimations(void* userData, bool /*bForceRemove*/, uint64_t /*time*/) {
  const int32_t before = static_cast<int32_t>(m_list.size());
  doFinishAnimationGroup(m_list, userData);
  // Takes out and reports the animations that now read as ended or invalid; clear() then drops the
  // rest without telling their listeners. Without a view this step is left out, so no listener
  // hears of the removal.
  if (m_view != nullptr) doAnimationEx(m_view->getPosture());
  m_list.clear();
  return before;
}

int32_t CMapAnimationsManagerEx::getNeedFramesCount() const {
  int32_t count = 0;
  for (const vitrel::SmartPtr<AnimationBase>& animation : m_list) {
    if (animation && !animation->isAutoLiftFps()) ++count;
  }
  return count;
}

void CMapAnimationsManagerEx::doFinishAnimationGroup(const MapAnimationVector& animations, void* /*userData*/) {
  // doRemoveAllAnimations passes m_list itself, so the loop works on a copy that stays unchanged
  // whatever forceEnd() sets off.
  const MapAnimationVector copy = animations;
  for (const vitrel::SmartPtr<AnimationBase>& animation : copy) {
    // The entries stay listed here; a later doAnimationEx() takes out those that read as ended.
    if (animation) animation->forceEnd();
  }
  VELD_LOGI(kAnimMgrTag, "[this=%p] animList = %p, size = %d", static_cast<void*>(this),
            static_cast<const void*>(&animations), static_cast<int32_t>(copy.size()));
}

void CMapAnimationsManagerEx::doAddAnimationGroup(const MapAnimationVector& animations) {
  for (const vitrel::SmartPtr<AnimationBase>& animation : animations) {
    if (animation) m_list.push_back(animation);
  }
  VELD_LOGI(kAnimMgrTag, "[this=%p] animList = %p, size = %d, ", static_cast<void*>(this),
            static_cast<const void*>(&animations), static_cast<int32_t>(animations.size()));
}

void CMapAnimationsManagerEx::doRemoveAnimationGroup(const MapAnimationVector& animations, bool forceRemove) {
  const MapAnimationVector copy = animations;
  for (const vitrel::SmartPtr<AnimationBase>& animation : copy) {
    MapAnimationWrap wrap;
    wrap.animation = animation;
    // A non-null user datum removes the animation at once.
    doRemoveAnimation(wrap, forceRemove ? static_cast<void*>(this) : nullptr);
  }
  VELD_LOGI(kAnimMgrTag, "[this=%p] animList = %p, size = %d, forceRemove = %d", static_cast<void*>(this),
            static_cast<const void*>(&animations), static_cast<int32_t>(copy.size()), forceRemove ? 1 : 0);
}

}  // namespace veld
