// The fluency tracking of a map view's frame step: the fluency statistics,
// the gesture tracking the message manager reports gestures to, and the
// observer of the scene animations that feeds the statistics.
//
// Threads: made and released on the view's logic thread (construction and
// destruction of the view); the statistics are read from any thread.
#pragma once

#include <memory>

#include "render/base/ref_counted.h"

namespace veld {

class IMapViewOwner;
class FluencyStatistics;
class ViewGestureTracking;
class AnimationFluencyObserver;
class CMapSceneAnimationManager;

class MapViewFluencyTracking {
 public:
  explicit MapViewFluencyTracking(IMapViewOwner& view);
  ~MapViewFluencyTracking();
  MapViewFluencyTracking(const MapViewFluencyTracking&) = delete;
  MapViewFluencyTracking& operator=(const MapViewFluencyTracking&) = delete;

  // The statistics of the view (construction).
  void createFluencyStatistics();
  // The statistics go, after the gesture tracking left the message manager
  // and the statistics stopped measuring (destruction).
  void releaseFluencyStatistics();
  FluencyStatistics* getFluencyStatistics() const { return m_fluencyStatistics.Get(); }
  // The message manager reports gestures to the statistics (nothing without
  // a manager or statistics).
  void bindGestureTracking();
  // The scene animations report to the statistics through an observer of
  // their own; detaching takes it off again.
  void attachAnimationObserver(CMapSceneAnimationManager* animations);
  void detachAnimationObserver(CMapSceneAnimationManager* animations);
  AnimationFluencyObserver* getAnimationObserver() const { return m_animationObserver.get(); }

 private:
  IMapViewOwner& m_view;
  vitrel::SmartPtr<FluencyStatistics> m_fluencyStatistics;
  std::unique_ptr<ViewGestureTracking> m_gestureTracking;
  std::unique_ptr<AnimationFluencyObserver> m_animationObserver;
};

}  // namespace veld
