// The posture of a map view: where its camera looks (map centre in level-20
// world coordinates, zoom level, pitch, map rotation), the projection centre
// on the screen, the zoom limits and the camera settings that the view's
// messages, gestures and animations change. The view's logic frame works on
// a copy of the posture (see CMapPostureOperator) and hands it back after
// processing.
//
// The posture keeps its own camera values; every setter refreshes them in
// place. Screen/world conversion is the plain top-down one: a screen pixel
// spans 2^(20 - zoom) world units, rotated by the map angle about the
// projection centre.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
}

namespace veld {

class CMapView;

// Screen adapter record of a view (type, placement and size in pixels).
struct MapScreenAdapter {
  int32_t type = 0;
  float x = 0.0f;
  float y = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
};

// A rectangle of posture values (movable area, map bound).
struct MapPostureRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Change sources recorded by setChangeFlags.
enum MapPostureChangeFlag : int32_t {
  kPostureChangeMessage = 1,
  kPostureChangeGesture = 2,
  kPostureChangeAnimation = 4,
  kPostureChangeNavigation = 8,
};

// Scene kinds of a posture (changeSceneType).
enum MapPostureSceneType : uint32_t {
  kPostureSceneNormal = 0,
  kPostureSceneRealCity = 1,
  kPostureSceneIndoor = 3,
};

// Every value a posture holds; copied whole between postures.
struct MapPostureValues {
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  float zoomLevel = 10.0f;
  float minZoomLevel = 3.0f;
  float maxZoomLevel = 20.0f;
  float pitch = 0.0f;     // camera pitch, degrees
  float mapAngle = 0.0f;  // map rotation, degrees in [0, 360)
  float yaw = 0.0f;
  float projectionCenterX = 0.0f;  // pixels
  float projectionCenterY = 0.0f;
  bool projectionCenterSet = false;  // otherwise the screen centre
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float zoomScale = 1.0f;
  float skyHeight = 0.0f;
  float nakeEyeCenter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  MapPostureRect movableArea;
  int32_t movableAreaType = 0;
  MapScreenAdapter screenAdapter;
  bool cameraPosAnchor = false;
  bool cameraSwitch = false;
  bool userTilt = false;
  int32_t gestureDepth = 0;  // OnGestureBegin minus OnGestureEnd
  int32_t state = 0;         // operation state (1 and 4: posture messages skip)
  int32_t mode = 0;          // 1 blocks navigation states
  uint32_t sceneType = kPostureSceneNormal;
  int32_t changeFlags = 0;
  int64_t refreshCount = 0;  // camera refreshes
};

class CMapPostureImpl {
 public:
  // A posture of its own, not bound to a view.
  CMapPostureImpl();
  // The posture of the view of `framework`; `animation` marks a posture
  // driven by animations.
  CMapPostureImpl(vitrel::Framework* framework, bool animation);
  virtual ~CMapPostureImpl();
  CMapPostureImpl(const CMapPostureImpl&) = delete;
  CMapPostureImpl& operator=(const CMapPostureImpl&) = delete;

  // Binds the posture to the framework of its view (and that framework's
  // map view object). True when a framework was given.
  bool init(vitrel::Framework* framework);

  vitrel::Framework* getFramework() const { return m_framework; }
  CMapView* getView() const { return m_view; }
  void setView(CMapView* view) { m_view = view; }
  bool isAnimationPosture() const { return m_animation; }
  // The stand-in posture always carries its camera values.
  bool hasCamera() const { return true; }

  // Operation state (1 and 4 make posture messages skip) and mode (1 blocks
  // navigation states).
  int32_t getState() const { return m_values.state; }
  void setState(int32_t state) { m_values.state = state; }
  int32_t getMode() const { return m_values.mode; }
  void setMode(int32_t mode) { m_values.mode = mode; }
  // Scene kind (1: real-city scene).
  uint32_t getSceneType() const { return m_values.sceneType; }
  // Switches the scene type to 0, 1 or 3; other values do nothing.
  void changeSceneType(uint32_t type);

  void setChangeFlags(int32_t flags) { m_values.changeFlags = flags; }
  int32_t getChangeFlags() const { return m_values.changeFlags; }

  // Map centre in world coordinates; false without a camera.
  bool getMapCenter(double& x, double& y, double& z) const;
  void setMapCenter(double x, double y, double z);
  // Longitude and latitude in degrees, height in metres.
  void setMapCenterByLonLat(double longitude, double latitude, double height);

  void getScreenSize(float& width, float& height) const;
  void setScreenSize(float width, float height);
  // Screen point (pixels, origin top-left) to world coordinates.
  void screenToWorld(double sx, double sy, double& wx, double& wy) const;

  float getZoomLevel() const { return m_values.zoomLevel; }
  float getCameraPitch() const { return m_values.pitch; }
  float getMapAngle() const { return m_values.mapAngle; }
  float getYawAngle() const { return m_values.yaw; }
  float getMaxZoomLevel() const { return m_values.maxZoomLevel; }
  float getMinZoomLevel() const { return m_values.minZoomLevel; }
  // Clamped into [minimum, maximum] zoom level.
  void setZoomLevel(float level);
  void setPitchAngle(float pitch);
  // The map rotation, normalised into [0, 360).
  void setRollAngle(float angle);
  void setMaxZoomLevel(float level);
  void setMinZoomLevel(float level);
  void setMaxMinZoomLevel(float maxLevel, float minLevel);

  // Projection centre in pixels; the screen centre until one is set.
  void getProjectionCenter(float& x, float& y) const;
  void setProjectionCenter(float x, float y);
  // Projection centre as fractions of the screen size.
  void setProjectionCenterPercent(float x, float y);

  void setMovableArea(const MapPostureRect& area, int32_t coordinateType);
  const MapPostureRect& getMovableArea() const { return m_values.movableArea; }
  void setScreenAdapter(const MapScreenAdapter& adapter) { m_values.screenAdapter = adapter; }
  void setWinSkyHight(float height) { m_values.skyHeight = height; }
  void setNakeEyeProjectCenter(float a, float b, float c, float d);
  void setCameraPosAnchor(bool on) { m_values.cameraPosAnchor = on; }
  void setCameraSwitch(bool on) { m_values.cameraSwitch = on; }
  void setMapZoomScale(float scale) { m_values.zoomScale = scale; }
  void setMapZoomScaleInner(float scale) { m_values.zoomScale = scale; }
  void setUserTilt(bool user) { m_values.userTilt = user; }

  // Zoom or rotate so that the screen point (x, y) keeps its world position.
  void SetZoomerWithAnchor(float zoom, float x, float y);
  void SetHeadingWithAnchor(float angle, float x, float y);

  void OnGestureBegin() { ++m_values.gestureDepth; }
  void OnGestureEnd();
  // Raw touch events reach the camera's touch handling; the stand-in camera
  // only counts them.
  void handleTouch(const void* touch);
  int64_t getTouchCount() const { return m_touchCount; }

  // Brings the camera up to date with the posture's values.
  void refreshCamera() { ++m_values.refreshCount; }
  // Copies the animated translation, pitch, yaw and roll into the posture
  // (the animation posture's values when one is attached).
  void syncAnimAttr();
  void setAnimationSource(const CMapPostureImpl* source) { m_animationSource = source; }

  // Copies another posture's values into this one; with `keepFlags` this
  // posture keeps its own change flags.
  void applyPostureSnapshot(const CMapPostureImpl& snapshot, bool keepFlags);

  const MapPostureValues& values() const { return m_values; }

 private:
  // Applies the clamps of the zoom limits to the current zoom level.
  void clampZoom();
  // Calls `setter` with `value`, then moves the centre so that the screen
  // point (x, y) lies on the same world point as before.
  void setKeepingAnchor(void (CMapPostureImpl::*setter)(float), float value, float x, float y);

  MapPostureValues m_values;
  vitrel::Framework* m_framework = nullptr;
  CMapView* m_view = nullptr;
  const CMapPostureImpl* m_animationSource = nullptr;
  bool m_animation = false;
  int64_t m_touchCount = 0;
};

}  // namespace veld
