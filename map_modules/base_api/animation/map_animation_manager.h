// The animation runtime of a map view: the running list of template
// animations (Animation::MapAnimationManager) and the view's animation
// controller in front of it (Animation::MapAnimationController) with its
// thread-safe queue of pending animations, element-type counters and
// observers of animation events.
//
// Threads: `add`, `getRunningCount`, `getMaxLevel` and `getFrameRate` may be
// called from any thread; everything else belongs on the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/animation/template_animation.h"
#include "qtk/lock.h"
#include "qtk/observer_list.h"
#include "render/framework/framework.h"

// One notification of the runtime. An event about an id that is not running
// is all zeros.
struct MapAnimationEvent {
  int32_t eventType = 0;
  uint32_t id = 0;
  std::string name;
  int32_t token = 0;
  int32_t trace = 0;
  int32_t elementType = 0;
  int32_t count = 0;  // type 6: the number of animations removed
  uint64_t userData = 0;
  double deviation = 0.0;
};

enum MapAnimationEventType : int32_t {
  kMapAnimEventNone = 0,
  kMapAnimEventAdded = 1,
  kMapAnimEventFinished = 2,
  kMapAnimEventForceEnded = 3,
  kMapAnimEventRemovedById = 4,
  kMapAnimEventRemovedByTime = 5,
  kMapAnimEventAllRemoved = 6,
  kMapAnimEventPaused = 7,
  kMapAnimEventResumed = 8,
};

// The frame rate the runtime reports while no animation runs.
inline constexpr int32_t kNoAnimationFrameRate = -1;

namespace Animation {

// Receives the events of an animation controller.
class IMapAnimationEventObserver {
 public:
  virtual ~IMapAnimationEventObserver() {}
  virtual void onEvent(const MapAnimationEvent& event) = 0;
};

// The observer list of an animation controller (and of the animations
// facet's notice relay): a qtk::ObserverList whose removal does not wait.
// Notification works on a copy of the list and skips observers removed
// meanwhile. Removing an observer that a notification (on any thread) is
// calling right now takes it out but reports false, so the caller knows the
// observer may still be in use. Destroying the list waits until no other
// thread notifies.
template <class Observer>
class AnimationObserverList {
 public:
  AnimationObserverList() = default;
  AnimationObserverList(const AnimationObserverList&) = delete;
  AnimationObserverList& operator=(const AnimationObserverList&) = delete;

  // True when the observer was not yet in the list (null is refused).
  bool add(Observer* observer) { return m_list.Add(observer); }
  // Takes the observer out. True for null; false when a notification is
  // calling it at this moment.
  bool remove(Observer* observer) { return m_list.RemoveWithoutWaiting(observer); }
  bool contains(Observer* observer) const { return m_list.Contains(observer); }
  size_t size() const { return m_list.Size(); }
  // Calls fn(observer) for each observer, without the lock held.
  template <class Fn>
  void notify(Fn&& fn) {
    m_list.NotifyAll(std::forward<Fn>(fn));
  }

 private:
  qtk::ObserverList<Observer> m_list;
};

// The running template animations of one view, in insertion order.
class MapAnimationManager {
 public:
  using AnimationRef = vitrel::SmartPtr<TemplateAnimation>;

  MapAnimationManager() = default;
  ~MapAnimationManager() = default;
  MapAnimationManager(const MapAnimationManager&) = delete;
  MapAnimationManager& operator=(const MapAnimationManager&) = delete;

  // Appends the animations in order. A camera animation (type 1) already
  // running is skipped; running camera animations that conflict with a new
  // one are force-ended.
  void addAnimations(const std::vector<AnimationRef>& animations);
  // Event 4; the animation leaves the list without another step.
  MapAnimationEvent removeAnimation(uint32_t id);
  // Animations of `elementType` created at or before `time` leave the list
  // (one event 5 each).
  std::vector<MapAnimationEvent> removeAnimations(int32_t elementType, uint64_t time);
  // The same selection is force-ended (one event 3 each), then an internal
  // update removes them.
  std::vector<MapAnimationEvent> forceEndAnimations(int32_t elementType, uint64_t time);
  // Force-ends everything, updates, clears the list; the count before.
  int32_t removeAllAnimations();
  MapAnimationEvent pauseAnimation(uint32_t id);
  MapAnimationEvent resumeAnimation(uint32_t id);
  MapAnimationEvent forceEndAnimation(uint32_t id);

  // Steps every animation once; ended ones leave the list and their events
  // (type 2) are appended to `finished` (may be null).
  void update(std::vector<MapAnimationEvent>* finished);

  // Running animations counted in the last update under `elementType`.
  int32_t getCount(int32_t elementType) const;
  int32_t getMaxLevel() const { return m_maxLevel; }
  // The highest advised frame rate of the animations that stepped in the
  // last update; kNoAnimationFrameRate when none did.
  int32_t getMaxFrameRate() const { return m_maxFrameRate; }
  size_t size() const { return m_running.size(); }
  const std::vector<AnimationRef>& getRunning() const { return m_running; }

 private:
  std::vector<AnimationRef>::iterator findRunning(uint32_t id);
  void countRunning(int32_t elementType);

  std::vector<AnimationRef> m_running;
  // Per-type counts of the last update: a small flat map, rebuilt in place.
  std::vector<std::pair<int32_t, int32_t>> m_counts;
  int32_t m_maxLevel = -1;
  int32_t m_maxFrameRate = kNoAnimationFrameRate;
};

// The animation controller of a map view, kept in the view framework's
// object registry. Its registry Update has no effect: the view calls
// `update` once per logic frame.
class MapAnimationController : public vitrel::RegistryObject {
 public:
  MapAnimationController();
  ~MapAnimationController() override;
  MapAnimationController(const MapAnimationController&) = delete;
  MapAnimationController& operator=(const MapAnimationController&) = delete;

  // Queues the animation under its id (an id already pending keeps the
  // earlier animation); any thread. 0 for null, else the id.
  virtual uint32_t add(TemplateAnimation* animation);
  virtual void removeAnimation(uint32_t id);
  // `userData` is not used for the selection.
  virtual void removeAnimations(int32_t elementType, void* userData, uint64_t time);
  virtual void forceEndAnimations(int32_t elementType, void* userData, uint64_t time);
  virtual void removeAllAnimations();
  virtual void pauseAnimation(uint32_t id);
  virtual void resumeAnimation(uint32_t id);
  virtual void forceEndAnimation(uint32_t id);
  virtual void addObserver(IMapAnimationEventObserver* observer);
  virtual void removeObserver(IMapAnimationEventObserver* observer);
  virtual int32_t getMaxLevel() const;
  // Pending or running animations of type 1 or 2; 0 for other types.
  virtual int32_t getRunningCount(int32_t elementType) const;
  // The frame rate the running animations ask for: the highest advised
  // frame rate among those the last update stepped, of every element type;
  // kNoAnimationFrameRate when none ran. Any thread.
  virtual int32_t getFrameRate() const;
  // One logic frame: picks up ready pending animations, steps the running
  // ones and tells the observers. 1 while camera animations run, else 2 when
  // animations ended in this frame, else 0.
  virtual int32_t update();

  size_t getPendingCount() const;
  MapAnimationManager* getManager() { return &m_manager; }

 private:
  void notify(const MapAnimationEvent& event);

  mutable qtk::RWLock m_pendingLock;
  std::map<uint32_t, MapAnimationManager::AnimationRef> m_pending;  // guarded by m_pendingLock
  MapAnimationManager m_manager;
  AnimationObserverList<IMapAnimationEventObserver> m_observers;
  std::atomic<int32_t> m_pendingOrRunning[3];  // by element type 1 and 2 (slot 0 unused)
  std::atomic<int32_t> m_maxLevel{-1};
  std::atomic<int32_t> m_frameRate{kNoAnimationFrameRate};
  // Reused by every update (no allocation once grown).
  std::vector<MapAnimationManager::AnimationRef> m_ready;
  std::vector<MapAnimationEvent> m_events;
};

}  // namespace Animation
