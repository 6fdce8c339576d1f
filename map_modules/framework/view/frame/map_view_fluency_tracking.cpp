// The fluency tracking of a map view: the statistics, the gesture tracking
// of the message manager and the scene animations' observer.
#include "map_modules/framework/view/frame/map_view_fluency_tracking.h"

#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/gesture_message_tracker.h"
#include "map_modules/framework/view/frame/show_map_statistics.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_parts.h"

namespace veld {

namespace {

// The fluency statistics' reading of a map view.
class ViewFluencySource : public IFluencyViewSource {
 public:
  // The source belongs to the FluencyStatistics it is passed to and holds a bare pointer, so the
  // view must outlive the statistics, whoever else still holds them.
  explicit ViewFluencySource(IMapViewOwner* view) : m_view(view) {}
  int32_t engineId() const override { return m_view->getEngineId(); }
  bool isOnLogicThread() const override { return m_view->isOnLogicThread(); }
  vitrel::StateMachine* stateMachine() const override { return m_view->getStateMachine(); }
  CZvInnerMapEnv* innerMapEnv() const override { return m_view->getInnerMapEnv(); }
  IFrameMeasurementSource* measurementSource() const override {
    // Null when the device link is missing or does not implement the measuring interface; users of
    // the source must expect that.
    return dynamic_cast<IFrameMeasurementSource*>(m_view->getDeviceLink());
  }
  CZvMapUserParameter* frameworkEnv() const override { return m_view->getFrameworkEnv(); }
  CMapPostureImpl* posture() const override { return m_view->getMapPosture(); }
  std::unique_ptr<IShowMapTiles> createShowMapTiles() const override { return ViewShowMapTiles(m_view); }

 private:
  IMapViewOwner* m_view;
};

}  // namespace

MapViewFluencyTracking::MapViewFluencyTracking(IMapViewOwner& view) : m_view(view) {}

// Defined here because the owned types are only forward-declared in the header. It unregisters
// nothing: detachAnimationObserver and releaseFluencyStatistics have to run before it.
MapViewFluencyTracking::~MapViewFluencyTracking() {}

void MapViewFluencyTracking::createFluencyStatistics() {
  // Has to come before bindGestureTracking and attachAnimationObserver, which both return without
  // effect while there are no statistics.
  m_fluencyStatistics =
      vitrel::SmartPtr<FluencyStatistics>::Adopt(new FluencyStatistics(std::make_unique<ViewFluencySource>(&m_view)));
}

void MapViewFluencyTracking::bindGestureTracking() {
  CMapMessageManager* manager = m_view.getMessageManager();
  if (manager == nullptr || !m_fluencyStatistics) return;
  m_gestureTracking = std::make_unique<ViewGestureTracking>(&m_view, m_fluencyStatistics.Get());
  // The manager gets a plain pointer and this object keeps ownership, so the pointer must be taken
  // back before the tracking is freed, as releaseFluencyStatistics does.
  manager->setGestureTracking(m_gestureTracking.get());
}

void MapViewFluencyTracking::attachAnimationObserver(CMapSceneAnimationManager* animations) {
  if (animations == nullptr || !m_fluencyStatistics) return;
  // On a second attach the old observer leaves the manager before the assignment below frees it;
  // otherwise the manager would keep a dangling pointer.
  if (m_animationObserver) animations->removeAnimationObserver(m_animationObserver.get());
  m_animationObserver = std::make_unique<AnimationFluencyObserver>(m_fluencyStatistics.Get());
  // A refused observer is dropped at once, so a non-null m_animationObserver means it is
  // registered and detaching has something to remove.
  if (!animations->addAnimationObserver(m_animationObserver.get())) m_animationObserver.reset();
}

void MapViewFluencyTracking::detachAnimationObserver(CMapSceneAnimationManager* animations) {
  if (!m_animationObserver) return;
  if (animations != nullptr) animations->removeAnimationObserver(m_animationObserver.get());
  m_animationObserver.reset();
}

void MapViewFluencyTracking::releaseFluencyStatistics() {
  // The tracking goes first, since it was built on the raw statistics pointer. The animation
  // observer was too but is not touched here, so it must be detached earlier.
  if (m_gestureTracking) {
    if (CMapMessageManager* manager = m_view.getMessageManager()) manager->setGestureTracking(nullptr);
    m_gestureTracking.reset();
  }
  if (m_fluencyStatistics) {
    // Dropping a counted reference need not destroy the object, so measuring is switched off
    // explicitly before the reference goes.
    m_fluencyStatistics->setGestureAnimationEnabled(false);
    m_fluencyStatistics->setNavigationEnabled(false);
  }
  m_fluencyStatistics = nullptr;
}

}  // namespace veld
