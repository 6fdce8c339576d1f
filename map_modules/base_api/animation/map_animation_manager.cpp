/*
 * Runs a view's animations frame by frame and reports what happens to them. An animation enters
 * through MapAnimationController::add, waits in m_pending under the lock, and moves to the
 * manager's m_running when the controller's update finds it ready. From then on each update steps
 * it until its state reads idle or finished. The manager returns events instead of sending them,
 * and the controller passes them to the observers with the pending lock released. At the end of a
 * frame the counts, level and frame rate are copied into atomics, so other threads can read them
 * without touching m_running.
 */
#include "map_modules/base_api/animation/map_animation_manager.h"

#include <inttypes.h>

#include "render/base/log.h"

namespace Animation {

namespace {

constexpr char kAnimManagerLogTag[] = "animation";

// Read or write section of the controller's pending lock for one scope.
class AnimManagerPendingLock {
 public:
  AnimManagerPendingLock(qtk::RWLock* lock, bool write) : m_lock(lock) {
    if (write) {
      qtk::RWLockWriteLock(m_lock);
    } else {
      qtk::RWLockReadLock(m_lock);
    }
  }
  // One unlock call ends both kinds of section, so the destructor need not know which was taken.
  ~AnimManagerPendingLock() { qtk::RWLockUnlock(m_lock); }
  AnimManagerPendingLock(const AnimManagerPendingLock&) = delete;
  AnimManagerPendingLock& operator=(const AnimManagerPendingLock&) = delete;

 private:
  qtk::RWLock* m_lock;
};

// The event `type` of `animation`, with its deviation when `withDeviation`.
MapAnimationEvent AnimManagerEventFor(int32_t type, const TemplateAnimation* animation, bool withDeviation) {
  MapAnimationEvent event;
  event.eventType = type;
  event.id = animation->getId();
  event.name = animation->getName();
  event.token = animation->getToken();
  event.trace = animation->getTrace();
  event.elementType = animation->getElementType();
  event.userData = animation->getUserData();
  // Without the request the field keeps 0.0 and the walk over the track chains is skipped.
  if (withDeviation) event.deviation = animation->deviation();
  return event;
}

}  // namespace

// ---------------------------------------------------------------------------
// MapAnimationManager

std::vector<MapAnimationManager::AnimationRef>::iterator MapAnimationManager::findRunning(uint32_t id) {
  // The first match in insertion order wins. The iterator holds only until m_running next grows or
  // shrinks, so callers use it at once.
  for (auto it = m_running.begin(); it != m_running.end(); ++it) {
    if ((*it)->getId() == id) return it;
  }
  return m_running.end();
}

void MapAnimationManager::addAnimations(const std::vector<AnimationRef>& animations) {
  VITREL_LOGI(kAnimManagerLogTag, "animations:%p, size:%d, ", static_cast<const void*>(&animations),
              static_cast<int>(animations.size()));
  for (const AnimationRef& p : animations) {
    if (!p) continue;
    if (p->getElementType() == kAnimationElementCamera) {
      bool present = false;
      // Identity is the pointer, not the id. Earlier entries of this batch are already in
      // m_running, so a camera animation listed twice is appended once.
      for (const AnimationRef& q : m_running) {
        if (q.Get() == p.Get()) {
          present = true;
          break;
        }
      }
      if (present) continue;
      // A newer camera animation replaces older ones on the attributes they share.
      for (const AnimationRef& q : m_running) {
        if (q->getElementType() != kAnimationElementCamera || !q->conflictsWith(p.Get())) continue;
        VITREL_LOGI(kAnimManagerLogTag,
                    "conflict src(token:%d,source:%d,id:%d,name:%s), dst(token:%d,source:%d,id:%d,name:%s)",
                    p->getToken(), p->getTrace(), static_cast<int>(p->getId()), p->getName().c_str(), q->getToken(),
                    q->getTrace(), static_cast<int>(q->getId()), q->getName().c_str());
        // The older animation is ended but stays in m_running, because erasing it would invalidate
        // this loop. The next update drops it once its state reads finished.
        q->forceEnd();
      }
    }
    VITREL_LOGI(kAnimManagerLogTag, "id:%d,token:%d, name:%s, time:%" PRIu64 ",trace:%d", static_cast<int>(p->getId()),
                p->getToken(), p->getName().c_str(), p->getTime(), p->getTrace());
    m_running.push_back(p);
  }
}

MapAnimationEvent MapAnimationManager::removeAnimation(uint32_t id) {
  auto it = findRunning(id);
  if (it == m_running.end()) return MapAnimationEvent();
  // The event is built before the erase, which may drop the last reference to the animation.
  MapAnimationEvent event = AnimManagerEventFor(kMapAnimEventRemovedById, it->Get(), false);
  m_running.erase(it);
  return event;
}

std::vector<MapAnimationEvent> MapAnimationManager::removeAnimations(int32_t elementType, uint64_t time) {
  std::vector<MapAnimationEvent> events;
  for (auto it = m_running.begin(); it != m_running.end();) {
    if ((*it)->getElementType() == elementType && (*it)->getTime() <= time) {
      events.push_back(AnimManagerEventFor(kMapAnimEventRemovedByTime, it->Get(), true));
      // erase returns the element after the removed one, so only the other branch advances the
      // iterator.
      it = m_running.erase(it);
    } else {
      ++it;
    }
  }
  return events;
}

std::vector<MapAnimationEvent> MapAnimationManager::forceEndAnimations(int32_t elementType, uint64_t time) {
  std::vector<MapAnimationEvent> events;
  for (const AnimationRef& animation : m_running) {
    if (animation->getElementType() != elementType || animation->getTime() > time) continue;
    animation->forceEnd();
    events.push_back(AnimManagerEventFor(kMapAnimEventForceEnded, animation.Get(), true));
  }
  // With nothing selected, no extra step is taken. Otherwise this pass steps every running
  // animation, not just the selected ones, and the null list means it creates no finished events.
  if (!events.empty()) update(nullptr);
  return events;
}

int32_t MapAnimationManager::removeAllAnimations() {
  // Counted first, because the update below can already shrink the list.
  const int32_t count = static_cast<int32_t>(m_running.size());
  for (const AnimationRef& animation : m_running) animation->forceEnd();
  update(nullptr);
  m_running.clear();
  // Clearing the list does not recount anything, so the figures left by the update are reset by
  // hand to the values of an idle manager.
  m_counts.clear();
  m_maxLevel = -1;
  m_maxFrameRate = kNoAnimationFrameRate;
  return count;
}

MapAnimationEvent MapAnimationManager::pauseAnimation(uint32_t id) {
  auto it = findRunning(id);
  if (it == m_running.end()) return MapAnimationEvent();
  (*it)->pause();
  return AnimManagerEventFor(kMapAnimEventPaused, it->Get(), false);
}

MapAnimationEvent MapAnimationManager::resumeAnimation(uint32_t id) {
  auto it = findRunning(id);
  if (it == m_running.end()) return MapAnimationEvent();
  (*it)->resume();
  return AnimManagerEventFor(kMapAnimEventResumed, it->Get(), false);
}

MapAnimationEvent MapAnimationManager::forceEndAnimation(uint32_t id) {
  auto it = findRunning(id);
  if (it == m_running.end()) return MapAnimationEvent();
  (*it)->forceEnd();
  // No update follows here, unlike in forceEndAnimations. The animation stays listed until the
  // next update finds it finished, and that update reports it with an event 2 of its own.
  return AnimManagerEventFor(kMapAnimEventForceEnded, it->Get(), true);
}

void MapAnimationManager::countRunning(int32_t elementType) {
  for (auto& entry : m_counts) {
    if (entry.first == elementType) {
      ++entry.second;
      return;
    }
  }
  m_counts.emplace_back(elementType, 1);
}

void MapAnimationManager::update(std::vector<MapAnimationEvent>* finished) {
  m_counts.clear();
  m_maxLevel = -1;
  m_maxFrameRate = kNoAnimationFrameRate;
  for (auto it = m_running.begin(); it != m_running.end();) {
    TemplateAnimation* animation = it->Get();
    animation->step();
    // Read after the step, so an animation that ends in this frame also leaves in this frame.
    const int32_t state = animation->getState();
    if (state == kTrackIdle || state == kTrackFinished) {
      if (finished != nullptr) finished->push_back(AnimManagerEventFor(kMapAnimEventFinished, animation, true));
      it = m_running.erase(it);
      continue;
    }
    // Only animations whose state reads stepped count; one in another unfinished state stays
    // listed without adding to the figures. Two camera animations stepped at levels 3 and 7 give a
    // camera count of 2 and a maximum level of 7.
    if (state == kTrackStepped) {
      countRunning(animation->getElementType());
      if (animation->getLevel() > m_maxLevel) m_maxLevel = animation->getLevel();
      if (animation->getFrameRate() > m_maxFrameRate) m_maxFrameRate = animation->getFrameRate();
    }
    ++it;
  }
}

int32_t MapAnimationManager::getCount(int32_t elementType) const {
  for (const auto& entry : m_counts) {
    if (entry.first == elementType) return entry.second;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// MapAnimationController

MapAnimationController::MapAnimationController() {
  qtk::RWLockInit(&m_pendingLock);
  // Atomics declared without an initializer hold no defined value before C++20, so each slot is
  // set explicitly.
  for (std::atomic<int32_t>& counter : m_pendingOrRunning) counter.store(0, std::memory_order_relaxed);
}

MapAnimationController::~MapAnimationController() {
  {
    // The pending references go while the lock still exists, and the inner scope ends before the
    // lock is destroyed. Left to the member destructors, the map would be emptied after
    // RWLockDestroy.
    AnimManagerPendingLock lock(&m_pendingLock, true);
    m_pending.clear();
  }
  qtk::RWLockDestroy(&m_pendingLock);
}

uint32_t MapAnimationController::add(TemplateAnimation* animation) {
  if (animation == nullptr) return 0;
  const uint32_t id = animation->getId();
  bool filed = false;
  {
    AnimManagerPendingLock lock(&m_pendingLock, true);
    filed = m_pending.emplace(id, MapAnimationManager::AnimationRef(animation)).second;
  }
  const int32_t type = animation->getElementType();
  // emplace reports false for an id already pending, so queuing id 7 twice raises the counter
  // once. Raising it here lets other threads see the animation before the next update.
  if (filed && (type == kAnimationElementCamera || type == kAnimationElementSecond)) {
    m_pendingOrRunning[type].fetch_add(1, std::memory_order_acq_rel);
  }
  return id;
}

void MapAnimationController::notify(const MapAnimationEvent& event) {
  m_observers.notify([&event](IMapAnimationEventObserver* observer) { observer->onEvent(event); });
}

// An id that is not running still causes a notification: the manager returns a default event, and
// the observers receive eventType 0.
void MapAnimationController::removeAnimation(uint32_t id) { notify(m_manager.removeAnimation(id)); }

void MapAnimationController::removeAnimations(int32_t elementType, void* /*userData*/, uint64_t time) {
  // All events are gathered before the first observer is called, so a callback that changes the
  // running list does not disturb this loop.
  for (const MapAnimationEvent& event : m_manager.removeAnimations(elementType, time)) notify(event);
}

void MapAnimationController::forceEndAnimations(int32_t elementType, void* /*userData*/, uint64_t time) {
  for (const MapAnimationEvent& event : m_manager.forceEndAnimations(elementType, time)) notify(event);
}

void MapAnimationController::removeAllAnimations() {
  MapAnimationEvent event;
  event.eventType = kMapAnimEventAllRemoved;
  event.count = m_manager.removeAllAnimations();
  notify(event);
}

void MapAnimationController::pauseAnimation(uint32_t id) { notify(m_manager.pauseAnimation(id)); }

void MapAnimationController::resumeAnimation(uint32_t id) { notify(m_manager.resumeAnimation(id)); }

void MapAnimationController::forceEndAnimation(uint32_t id) { notify(m_manager.forceEndAnimation(id)); }

void MapAnimationController::addObserver(IMapAnimationEventObserver* observer) {
  if (observer != nullptr) m_observers.add(observer);
}

void MapAnimationController::removeObserver(IMapAnimationEventObserver* observer) {
  if (observer != nullptr) m_observers.remove(observer);
}

int32_t MapAnimationController::getMaxLevel() const { return m_maxLevel.load(std::memory_order_acquire); }

int32_t MapAnimationController::getRunningCount(int32_t elementType) const {
  // Also guards the index, since m_pendingOrRunning has no slot above element type 2.
  if (elementType != kAnimationElementCamera && elementType != kAnimationElementSecond) return 0;
  return m_pendingOrRunning[elementType].load(std::memory_order_acquire);
}

int32_t MapAnimationController::getFrameRate() const { return m_frameRate.load(std::memory_order_acquire); }

size_t MapAnimationController::getPendingCount() const {
  AnimManagerPendingLock lock(&m_pendingLock, false);
  return m_pending.size();
}

int32_t MapAnimationController::update() {
  // Take the pending animations that are ready.
  m_ready.clear();
  {
    AnimManagerPendingLock lock(&m_pendingLock, true);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      TemplateAnimation* animation = it->second.Get();
      // Where state attributes exist, one that reads ready is enough; without them the tracks must
      // have been started. An animation that fails the test stays queued and is looked at again in
      // the next frame.
      const bool ready = animation->hasStateAttributes() ? animation->hasReadyStateAttribute()
                                                         : animation->getState() == kTrackStarted;
      if (ready) {
        m_ready.push_back(std::move(it->second));
        it = m_pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  // They join the running list in ascending id order (the map is
  // ordered by id already).
  if (!m_ready.empty()) {
    // The pending lock is free again by now, so an observer can call add from its callback. It
    // must not call update: a nested call would clear m_ready and m_events while the loops here
    // run over them. Added events go out before the step, so they precede a finished event of the
    // same frame.
    m_manager.addAnimations(m_ready);
    for (const MapAnimationManager::AnimationRef& animation : m_ready) {
      notify(AnimManagerEventFor(kMapAnimEventAdded, animation.Get(), false));
    }
    // References kept here would hold an animation that has ended alive until the next frame.
    m_ready.clear();
  }
  // One frame of every running animation.
  m_events.clear();
  m_manager.update(&m_events);
  for (const MapAnimationEvent& event : m_events) notify(event);
  // Counters for other threads.
  const int32_t cameras = m_manager.getCount(kAnimationElementCamera);
  // These release stores pair with the acquire loads in the getters. The four values are stored
  // one by one, so a reader on another thread can see a mix of two frames.
  m_pendingOrRunning[kAnimationElementCamera].store(cameras, std::memory_order_release);
  m_pendingOrRunning[kAnimationElementSecond].store(m_manager.getCount(kAnimationElementSecond),
                                                    std::memory_order_release);
  m_maxLevel.store(m_manager.getMaxLevel(), std::memory_order_release);
  m_frameRate.store(m_manager.getMaxFrameRate(), std::memory_order_release);
  // A camera animation still running outranks endings: if one steps while another ends, the result
  // is 1. If the last one ends in this frame, the count is 0, m_events is not empty and the result
  // is 2.
  if (cameras > 0) return 1;
  return m_events.empty() ? 0 : 2;
}

}  // namespace Animation
