// The posture of a map view: the single place through which the view's
// camera state is read and changed. The posture keeps little state of its
// own: it validates and logs each request, applies the posture-level rules
// (movable area, screen adapter, pitch auto-fit, zoom-scale limit) and hands
// the result to the current camera control of its camera set. Camera
// animations write into the posture's animation attributes, which
// syncAnimAttr applies once per logic frame.
//
// A posture without camera set (a bare `CMapPostureImpl()`) does nothing
// and answers the documented defaults.
//
// Logic thread only; the posture takes no locks itself.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/i_map_posture.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

class CZvCameraControlSet;
class CZvMapCameraControl;

namespace veld {

class IMapView;
class AnimationAttribute;
class AnimationAttributeSet;


// Change sources recorded by setChangeFlags.
enum MapPostureChangeFlag : int32_t {
  kPostureChangeMessage = 1,
  kPostureChangeGesture = 2,
  kPostureChangeAnimation = 4,
  kPostureChangeNavigation = 8,
};

// Scene kinds of a posture (switchCameraScene / changeSceneType).
enum MapPostureSceneType : uint32_t {
  kPostureSceneNormal = 0,
  kPostureSceneRealCity = 1,
  kPostureSceneIndoor = 3,  // the globe camera
};

// Construction flag: take a private clone of the view's camera set.
inline constexpr int32_t kPostureFlagDetached = 0x1;

// A read-out of the posture's values (values()), for logs and tests.
struct MapPostureValues {
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  float zoomLevel = -1.0f;
  float minZoomLevel = 3.0f;
  float maxZoomLevel = 20.0f;
  float pitch = -1.0f;     // camera pitch, degrees
  float mapAngle = -1.0f;  // map rotation, degrees in [0, 360)
  float yaw = 0.0f;
  float projectionCenterX = 0.0f;  // pixels
  float projectionCenterY = 0.0f;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float zoomScale = 1.0f;  // the map zoom scale
  float skyHeight = -1.0f;
  float nakeEyeCenter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  MapPostureRect movableArea;
  MapScreenAdapter screenAdapter;
  bool cameraPosAnchor = false;
  bool cameraSwitch = false;
  bool userTilt = false;
  int32_t gestureDepth = 0;  // OnGestureBegin minus OnGestureEnd
  int32_t state = 0;         // operation state (1 and 4: posture messages skip)
  int32_t mode = 0;          // 1 blocks navigation states
  uint32_t sceneType = kPostureSceneNormal;
  int32_t cameraType = 0;
  int32_t changeFlags = 0;
  int64_t refreshCount = 0;  // camera refreshes
};

class CMapPostureImpl : public IMapViewPosture {
 public:
  // A posture without view and without camera set.
  CMapPostureImpl();
  // The posture of `view`: uses the current camera set of the view's user
  // parameters, or a private clone of it with kPostureFlagDetached.
  explicit CMapPostureImpl(IMapView* view, int32_t flags = 0);
  // A posture on its own camera set `cameraSet` (may be null).
  CMapPostureImpl(IMapView* view, std::unique_ptr<CZvCameraControlSet> cameraSet);
  // The posture of the view of `framework`; `animation` marks a posture
  // driven by animations. The camera set is taken when setView binds the
  // view.
  CMapPostureImpl(vitrel::Framework* framework, bool animation);
  ~CMapPostureImpl() override;
  CMapPostureImpl(const CMapPostureImpl&) = delete;
  CMapPostureImpl& operator=(const CMapPostureImpl&) = delete;

  // --- IMapPosture -------------------------------------------------------
  int32_t getFacetId() const override { return kMapPostureFacetId; }
  IMapPosture* clone() const override;
  void updatePosture() override {}
  float getMaxZoomLevel() const override;
  float getMinZoomLevel() const override;
  void setChangedSize(int32_t width, int32_t height, float logicalScale) override;
  void getScreenSize(float& width, float& height) const override;
  void getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override;
  void getWindowSize(int32_t& width, int32_t& height) const override;
  bool getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const override;
  bool getMapCenter(double& x, double& y) const override;
  bool getMapCenter(double& x, double& y, double& z) const override;
  bool getMapCenterLonLat(double& longitude, double& latitude, double& height) const override;
  void getProjectionCenter(float& x, float& y) const override;
  void getProjectionCenterPercent(float& x, float& y) const override;
  float getZoomLevel() const override;
  float getCameraZoomScale() const override;
  float getPitchAngle() const override;
  float getRollAngle() const override;
  int32_t getReservedValue() const override { return 0; }
  float getSkyHeight() const override;
  bool setSkyHeight(float height) override;
  float getScreenLogicalScale() const override;
  void getViewMatrix(float out[16]) const override;
  void getProjectionMatrix(float out[16]) override;
  void getViewProjectionMatrix(float out[16]) override;
  float getPixelUnit() const override;
  float getGlobalZoomScale() const override;
  void setMapCenter(double x, double y, double z) override;
  void setMapCenterByLonLat(double longitude, double latitude, double height) override;
  void setProjectionCenter(float x, float y) override;
  void setProjectionCenterPercent(float x, float y) override;
  void setZoomLevel(float level) override;
  void setMaxZoomLevel(float level) override;
  void setMinZoomLevel(float level) override;
  void setMovableArea(const MapPostureRect& area, int32_t coordType) override;
  const MapPostureRect& getMovableArea() const override { return m_movableArea; }
  void setCameraSwitch(bool on) override;
  void setMaxMinZoomLevel(float maxLevel, float minLevel) override;
  void getMaxMinZoomLevel(float& maxLevel, float& minLevel) const override;
  void setRollAngle(float angle) override;
  void setPitchAngle(float angle) override;
  void cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) override;
  void cameraHook() override {}
  void recalculate() override;
  bool screenToP20(double sx, double sy, double& x, double& y) const override;
  bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const override;
  bool p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const override;
  bool lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const override;
  bool lonLatToScreen(double longitude, double latitude, float& sx, float& sy) const override;
  bool screenToLonLat(double sx, double sy, double& longitude, double& latitude) const override;
  float getPixelUnitLength(float pixels) const override;
  float getPixelUnitLengthAtRow(float pixels, float row) const override;
  float getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect, int32_t flag,
                      int32_t coordType) override;
  float calculateMapZoomer(const CalMapZoomerParam& param) override;
  float calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                              float mapZoomScale) override;
  double getMetersPerPixel(double pixels, float level) override;
  float calculateZoomForDistance(double longitude, double latitude, double distance, double pixelLength) override;
  void setMapScreenAdapterParam(const MapScreenAdapterParam& param) override { m_screenAdapter = param; }
  const MapScreenAdapterParam* getMapScreenAdapterParam() const override { return &m_screenAdapter; }
  double getCameraDistanceAtLevel(float level) override;
  void setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) override;
  double getCameraDistance() const override;
  float getFieldOfViewAtCurrentZoom() const override;
  float getMaxPitchAtCurrentZoom() const override;
  void setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const override;
  bool findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                        MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const override;
  void moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) override;
  void setMapZoomScale(float scale) override;
  float getMapZoomScale() const override { return m_mapZoomScale; }
  void setPostureFlags(int32_t flags) override { m_postureFlags = flags; }
  int32_t getPostureFlags() const override { return m_postureFlags; }
  const void* getClassTag() const override;
  bool getCameraEcef(double out[3]) const override;
  void setPitchAngleByState(float angle) override;
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override;
  void lonLatToP20(double longitude, double latitude, double& x, double& y) const override;
  void getCameraUpVector(float out[3]) const override;

  // --- Posture rules and helpers ------------------------------------------
  // Logs `text` as a rejected-input note of operation `name` (error level;
  // also to the host's log sink).
  void takePostureNote(const char* name, int32_t line, const char* text) const;
  void setMapZoomScaleInner(float scale);
  // The largest map zoom scale at which the window spans at most 85 % of the
  // world at zoom level 3.
  float JudgeZoomScale();
  // The centre moved into the part of the movable area that keeps the
  // visible map inside it.
  void clampCenterToMovableArea(double& x, double& y) const;
  // The largest zoom-out towards `level` that keeps the view inside the
  // movable area.
  float limitZoomToMovableArea(float level) const;
  // Stores the movable area as given (no checks).
  void setMovableAreaRaw(const MapPostureRect& area) { m_movableArea = area; }

  // Anchored operations: the screen point (x, y) keeps its map point.
  void SetHeadingWithAnchor(float angle, float x, float y) override;
  void SetZoomerWithAnchor(float zoom, float x, float y) override;
  void SetMapCenterWithAnchor(double x, double y, double z, float anchorX, float anchorY);
  void OnGestureBegin() override;
  void OnGestureEnd() override;
  // Perspective coefficient of a point between the near and far distances
  // (metres).
  float GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                              float nearDistance, float adjust) const;
  // Applies and clears the animated camera attributes (logic frame).
  void syncAnimAttr();
  // The attributes of keys 2, 6, 7 and 8, created when missing.
  void createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]) override;
  // The animation attribute set (created on first use).
  AnimationAttributeSet* getAnimAttributeSet();

  // The camera set copies `other`'s; the current control's forced centred
  // projection := `detached`; movable area, screen adapter and scene type
  // are copied.
  void copyPostureFrom(const CMapPostureImpl* other, bool detached);
  int32_t getCurrentCameraType() const;
  IMapView* getView() const { return m_view; }
  IMapView* getOwnerView() const override;
  // Binds the view (and its camera set when the posture has none yet).
  void setView(IMapView* view);
  void setRequestedZoom(float zoom);
  float getRequestedZoom() const;
  // Scene type 0, 1 or 3: switches the camera set and publishes the globe
  // state; other types do nothing.
  void switchCameraScene(uint32_t type);
  void setTiltOvershoot(bool on);
  bool getTiltOvershoot() const;
  // A clone of the camera set, or null.
  std::unique_ptr<CZvCameraControlSet> cloneCameraSet() const;
  CZvCameraControlSet* getCameraSet() const { return m_cameraSet; }
  CZvMapCameraControl* getCamera() const;
  float getHeightThreshold() const;
  void setMapViewport(const MapPostureViewport& viewport, int32_t windowWidth, int32_t windowHeight, float scale);
  // World point to the earth-centred point with height `height`.
  bool p20ToSphere(double x, double y, double height, double out[3]) const;
  int32_t getEngineId() const { return m_engineId; }

  // --- Frame bookkeeping of the view --------------------------------------
  bool init(vitrel::Framework* framework);
  // The view's framework (the camera set's without a view).
  vitrel::Framework* getFramework() const override;
  bool isAnimationPosture() const { return m_animation; }
  bool hasCamera() const { return getCamera() != nullptr; }
  // Operation state (1 and 4 make posture messages skip) and mode (1 blocks
  // navigation states).
  int32_t getState() const override { return m_state; }
  void setState(int32_t state) { m_state = state; }
  int32_t getMode() const override { return m_mode; }
  void setMode(int32_t mode) { m_mode = mode; }
  uint32_t getSceneType() const { return m_sceneType; }
  void changeSceneType(uint32_t type) override { switchCameraScene(type); }
  void setChangeFlags(int32_t flags) { m_changeFlags = flags; }
  int32_t getChangeFlags() const { return m_changeFlags; }

  // Older spellings kept for the message functors.
  void setScreenSize(float width, float height);
  void screenToWorld(double sx, double sy, double& wx, double& wy) const override;
  float getCameraPitch() const override { return getPitchAngle(); }
  float getMapAngle() const override { return getRollAngle(); }
  float getYawAngle() const { return 0.0f; }
  void setScreenAdapter(const MapScreenAdapter& adapter) override;
  void setWinSkyHight(float height) override { setSkyHeight(height); }
  void setNakeEyeProjectCenter(float a, float b, float c, float d) override {
    setNakeEyeProjectionCenterPercent(a, b, c, d);
  }
  void setCameraPosAnchor(bool on) override { m_cameraPosAnchor = on; }
  void setUserTilt(bool user) override { m_userTilt = user; }
  // Raw touch events: counted for the gesture statistics.
  void handleTouch(const void* touch) override;
  int64_t getTouchCount() const { return m_touchCount; }
  // Brings the render camera up to date with the camera values.
  void refreshCamera() override;
  // copyPostureFrom(&snapshot, false) plus the frame bookkeeping; with
  // `keepFlags` this posture keeps its own change flags.
  void applyPostureSnapshot(const CMapPostureImpl& snapshot, bool keepFlags);
  // The same for a snapshot handed over as the interface: only a posture of
  // this class is a snapshot (anything else stops the process).
  void applyPostureSnapshot(const IMapViewPosture& snapshot, bool keepFlags) override;
  // A read-out of the current values.
  const MapPostureValues& values() const;

 private:
  void bindView(IMapView* view, int32_t flags);
  // The visible bound in world coordinates after a camera refresh.
  bool freshMapBound(double& x, double& y, double& width, double& height) const;
  // True when information logs of the posture are on.
  bool postureLogOn() const;
  // Re-clamps the zoom and the previous zoom into the zoom limits.
  void reclampZoom();
  // Fits the pitch to the new zoom after a zoom change (auto-fit rule).
  void fitPitchAfterZoom(float oldPitch, float previousZoom, bool pitchAutoFit);
  bool readBool(int32_t id) const;
  float readFloat(int32_t id) const;
  void writeFloat(int32_t id, float value);

  MapPostureRect m_movableArea;
  // The camera set in use: m_ownedCameraSet when the posture has its own
  // (a detached or cloned posture), else the view's set, only observed.
  CZvCameraControlSet* m_cameraSet = nullptr;
  std::unique_ptr<CZvCameraControlSet> m_ownedCameraSet;
  IMapView* m_view = nullptr;
  int32_t m_engineId = 0;
  MapScreenAdapterParam m_screenAdapter;
  float m_mapZoomScale = 1.0f;
  int32_t m_postureFlags = 0;
  std::unique_ptr<AnimationAttributeSet> m_animAttributes;

  // Frame bookkeeping of the view.
  vitrel::Framework* m_framework = nullptr;
  bool m_animation = false;
  int32_t m_state = 0;
  int32_t m_mode = 0;
  uint32_t m_sceneType = kPostureSceneNormal;
  int32_t m_changeFlags = 0;
  int32_t m_gestureDepth = 0;
  bool m_cameraPosAnchor = false;
  bool m_cameraSwitch = false;
  bool m_userTilt = false;
  float m_nakeEye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int64_t m_touchCount = 0;
  int64_t m_refreshCount = 0;
  mutable MapPostureValues m_readout;
};

}  // namespace veld
