// The postures of a map view and its posture step. The view owns the
// posture its frames draw with, the posture operator over it (the posture
// facet), the animation posture, the camera-control block and the
// controller of its template animations. Once per logic frame the posture
// step clones the view posture, applies this frame's map messages
// (posture, gestures, navigation) and animations to the clone and makes the
// clone the current posture; changes ask for a render.
//
// Threads: created and stepped on the view's logic thread; the posture
// operator is reached from any thread through the facet table.
#pragma once

#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel
namespace Animation {
class MapAnimationController;
}  // namespace Animation

class CZvMapCameraControl;

namespace veld {

class IMapViewOwner;
class CMapPostureImpl;
class CMapPostureOperator;

class MapViewPostures {
 public:
  // The animation controller exists from the start, also for a bare view.
  explicit MapViewPostures(IMapViewOwner& view);
  ~MapViewPostures();
  MapViewPostures(const MapViewPostures&) = delete;
  MapViewPostures& operator=(const MapViewPostures&) = delete;

  // Construction of a view with a framework: the camera-control block, then
  // (with the statistics) the view posture initialised from the base view's
  // environment `mapEnv`, the posture operator over it and the animation
  // posture.
  void createCameraControl();
  void create(vitrel::Framework* mapEnv);
  // Destruction, at the view's points: the camera-control block; the
  // posture operator and both postures.
  void releaseCameraControl();
  void release();

  CMapPostureImpl* getMapPosture() const { return m_posture.get(); }
  CMapPostureOperator* getPostureOperator() const { return m_postureOperator.Get(); }
  CMapPostureImpl* getAnimationPosture() const { return m_animPosture.get(); }
  Animation::MapAnimationController* getAnimationController() const { return m_animationController.Get(); }
  CZvMapCameraControl* getCameraControl() const { return m_cameraControl.get(); }
  // The globe camera is the current one (engine state).
  bool isGlobeShown() const;
  // The screen point (x, y) in degrees: through the view's posture to a
  // world point, read as a level-20 pixel position. False, nothing written,
  // while the view has no render framework or posture (map_view_geo.cpp).
  bool screenToLonLat(float x, float y, double* longitude, double* latitude);

  // The posture step with the template animations' result `sceneType`.
  void postureStep(int32_t sceneType);
  // Applies the map messages of this frame to `posture` (mode: the scene
  // type of the scene animations).
  void doMapViewProcessEvent(CMapPostureImpl* posture, int32_t mode);
  // The posture line of `label` (with the view log flag).
  void doPrintfPostureLog(const char* label, CMapPostureImpl* posture, bool result);

 private:
  void showEarthCheck(CMapPostureImpl* posture);
  void stopSceneAnimations();

  IMapViewOwner& m_view;
  std::unique_ptr<CZvMapCameraControl> m_cameraControl;
  vitrel::SmartPtr<CMapPostureOperator> m_postureOperator;
  std::unique_ptr<CMapPostureImpl> m_animPosture;
  vitrel::SmartPtr<Animation::MapAnimationController> m_animationController;
  std::unique_ptr<CMapPostureImpl> m_posture;
};

}  // namespace veld
