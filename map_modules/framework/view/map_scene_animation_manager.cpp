/*
 * Steps a map view's animations once per logic frame and reports what ran as a scene type that
 * other threads may read. Label animations are stepped first, then the shared controller. A
 * shutdown only sets an atomic flag, and the next update does the actual clearing. Controller
 * events reach the single fluency observer through a relay that this manager owns and must
 * unregister before freeing.
 */
#include "map_modules/framework/view/map_scene_animation_manager.h"

#include <stdint.h>

#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"

namespace veld {

// Hands the controller's start and end events to the fluency observer.
class CMapSceneAnimationManager::EventRelay : public Animation::IMapAnimationEventObserver {
 public:
  explicit EventRelay(AnimationFluencyObserver* observer) : m_observer(observer) {}
  void onEvent(const MapAnimationEvent& event) override {
    // Event types other than added, finished and force-ended are dropped. Of these three, a
    // force-ended animation is reported as a cancel, not as an end.
    if (event.eventType != kMapAnimEventAdded && event.eventType != kMapAnimEventFinished &&
        event.eventType != kMapAnimEventForceEnded) {
      return;
    }
    FluencyAnimationEvent out;
    out.category = kFluencyAnimationCategory;
    out.code = event.eventType == kMapAnimEventAdded
                   ? kFluencyAnimationStart
                   : (event.eventType == kMapAnimEventFinished ? kFluencyAnimationEnd : kFluencyAnimationCancel);
    out.animationId = event.id;
    out.type = static_cast<uint32_t>(event.elementType);
    out.value = event.deviation;
    m_observer->notify(out);
  }
  AnimationFluencyObserver* observer() const { return m_observer; }

 private:
  // Not owned: the observer must be removed from the manager before it is destroyed.
  AnimationFluencyObserver* m_observer;
};

CMapSceneAnimationManager::CMapSceneAnimationManager(Animation::MapAnimationController* controller)
    : Animation::MapCardAnimationService(controller),
      m_controller(controller),
      m_labelAnimations(vitrel::MakeSmart<LabelAnimationService>()) {}

CMapSceneAnimationManager::~CMapSceneAnimationManager() {
  // The controller was given a raw pointer to the relay and may outlive this manager, so the relay
  // is unregistered before m_relay frees it.
  if (m_relay && m_controller) m_controller->removeObserver(m_relay.get());
  VELD_LOGI("lifecycle", "[this=%p]~CMapSceneAnimationManager", this);
}

int32_t CMapSceneAnimationManager::update() {
  // The overlays' label animations write their items' properties, which
  // the items take in this frame's layout.
  if (!isStopped()) m_labelAnimations->step();
  // Without a controller the label animations above still run, and the scene type stays 0.
  if (m_controller == nullptr) return 0;
  if (isStopped()) {
    // m_cleared makes the removal happen once, however many updates follow the shutdown.
    if (!m_cleared) {
      m_controller->removeAllAnimations();
      m_cleared = true;
    }
    m_sceneType.store(0, std::memory_order_release);
    return 0;
  }
  const int32_t type = m_controller->update();
  m_sceneType.store(type, std::memory_order_release);
  return type;
}

void CMapSceneAnimationManager::stop(int32_t elementType, bool force, int64_t time) {
  if (m_controller == nullptr) return;
  if (elementType == kAnimationElementNone && time < 0) {
    // Everything goes (a removal without force ends them all the same).
    m_controller->removeAllAnimations();
    return;
  }
  // A negative time means no limit: -1 becomes UINT64_MAX, while 5000 stays 5000.
  const uint64_t until = time < 0 ? UINT64_MAX : static_cast<uint64_t>(time);
  if (force) {
    m_controller->forceEndAnimations(elementType, nullptr, until);
  } else {
    m_controller->removeAnimations(elementType, nullptr, until);
  }
}

bool CMapSceneAnimationManager::addAnimationObserver(AnimationFluencyObserver* observer) {
  if (observer == nullptr || m_controller == nullptr) return false;
  // The old relay is unregistered first, because the assignment below destroys it.
  if (m_relay) m_controller->removeObserver(m_relay.get());
  m_relay = std::make_unique<EventRelay>(observer);
  m_controller->addObserver(m_relay.get());
  return true;
}

void CMapSceneAnimationManager::removeAnimationObserver(AnimationFluencyObserver* observer) {
  // An observer that has since been replaced no longer matches, so its late removal leaves the
  // current one registered.
  if (!m_relay || m_relay->observer() != observer) return;
  if (m_controller) m_controller->removeObserver(m_relay.get());
  m_relay.reset();
}

}  // namespace veld
