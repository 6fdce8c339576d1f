// The posture of a map view: the single place through which the view's
// camera state is read and changed. The posture keeps little state of its
// own: it validates and logs each request, applies the posture-level rules
// (movable area, screen adapter, pitch auto-fit, zoom-scale limit) and hands
// the result to the current camera control of its camera set. Camera
// animations write into the posture's animation attributes, which
// syncAnimAttr applies once per logic frame.
//
// The class is the posture's interface to the rest of the map: each of its
// operations hands over to one of its parts, which share the posture's
// state (map_posture_state.h): the read-outs, the coordinate conversions,
// the movable area, the camera requests, the derived geometry, the
// animation sync and the frame bookkeeping.
//
// A posture without camera set (a bare `CMapPostureImpl()`) does nothing
// and answers the documented defaults. Callers that work on the posture
// itself rather than on its interface (the view's posture step, the posture
// facet's copies, the tests) reach the parts through state(),
// frameRecord(), controls(), geometry() and animation().
//
// Logic thread only; the posture takes no locks itself.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/framework/posture/map_posture_animation_sync.h"
#include "map_modules/framework/posture/map_posture_controls.h"
#include "map_modules/framework/posture/map_posture_frame_record.h"
#include "map_modules/framework/posture/map_posture_geometry.h"
#include "map_modules/framework/posture/map_posture_movable_area.h"
#include "map_modules/framework/posture/map_posture_projection.h"
#include "map_modules/framework/posture/map_posture_queries.h"
#include "map_modules/framework/posture/map_posture_state.h"
#include "map_modules/framework/posture/map_posture_types.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

class CZvCameraControlSet;
class CZvMapCameraControl;

namespace veld {

class IMapView;
class AnimationAttribute;

class CMapPostureImpl : public IMapViewPosture {
 public:
  // The posture of `view` (none: a posture without view and without camera
  // set): uses the current camera set of the view's user parameters, or a
  // private clone of it with kPostureFlagDetached.
  explicit CMapPostureImpl(IMapView* view = nullptr, int32_t flags = 0);
  // A posture on its own camera set `cameraSet` (may be null).
  CMapPostureImpl(IMapView* view, std::unique_ptr<CZvCameraControlSet> cameraSet);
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
  const MapPostureRect& getMovableArea() const override { return m_state.movableArea; }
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
  void setMapScreenAdapterParam(const MapScreenAdapterParam& param) override { m_state.screenAdapter = param; }
  const MapScreenAdapterParam* getMapScreenAdapterParam() const override { return &m_state.screenAdapter; }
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
  float getMapZoomScale() const override { return m_state.mapZoomScale; }
  void setPostureFlags(int32_t flags) override { m_state.postureFlags = flags; }
  int32_t getPostureFlags() const override { return m_state.postureFlags; }
  const void* getClassTag() const override;
  bool getCameraEcef(double out[3]) const override;
  void setPitchAngleByState(float angle) override;
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override;
  void lonLatToP20(double longitude, double latitude, double& x, double& y) const override;
  void getCameraUpVector(float out[3]) const override;

  // Anchored operations: the screen point (x, y) keeps its map point.
  void SetHeadingWithAnchor(float angle, float x, float y) override;
  void SetZoomerWithAnchor(float zoom, float x, float y) override;
  void OnGestureBegin() override;
  void OnGestureEnd() override;
  // Perspective coefficient of a point between the near and far distances
  // (metres).
  float GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                              float nearDistance, float adjust) const override;
  // The attributes of keys 2, 6, 7 and 8, created when missing.
  void createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]) override;

  // --- Frame bookkeeping of the view --------------------------------------
  // The view the posture belongs to (null for a detached posture).
  IMapView* getOwnerView() const override;
  // The view's framework (the camera set's without a view).
  vitrel::Framework* getFramework() const override;
  // Operation state (1 and 4 make posture messages skip) and mode (1 blocks
  // navigation states).
  int32_t getState() const override { return m_record.state; }
  int32_t getMode() const override { return m_record.mode; }
  // Scene type 0, 1 or 3: switches the camera set and publishes the globe
  // state; other types do nothing.
  void changeSceneType(uint32_t type) override { m_state.switchCameraScene(type); }

  // Older spellings kept for the message functors.
  void screenToWorld(double sx, double sy, double& wx, double& wy) const override;
  float getCameraPitch() const override { return getPitchAngle(); }
  float getMapAngle() const override { return getRollAngle(); }
  void setScreenAdapter(const MapScreenAdapter& adapter) override;
  void setWinSkyHight(float height) override { setSkyHeight(height); }
  void setNakeEyeProjectCenter(float a, float b, float c, float d) override {
    setNakeEyeProjectionCenterPercent(a, b, c, d);
  }
  void setCameraPosAnchor(bool on) override { m_record.cameraPosAnchor = on; }
  void setUserTilt(bool user) override { m_record.userTilt = user; }
  // Raw touch events: counted for the gesture statistics.
  void handleTouch(const void* touch) override;
  // Brings the render camera up to date with the camera values.
  void refreshCamera() override;
  // Takes the camera, movable area, screen adapter, zoom scale, option word
  // and frame bookkeeping of `snapshot`, keeping this posture's forced
  // centred projection; with `keepFlags` this posture keeps its own change
  // flags. Only a posture of this class is a snapshot (anything else stops
  // the process).
  void applyPostureSnapshot(const IMapViewPosture& snapshot, bool keepFlags) override;
  // A read-out of the current values.
  const MapPostureValues& values() const { return m_record.values(); }

  // --- The parts ----------------------------------------------------------
  // The shared state: view, camera set, framework, requested zoom, scene
  // type, the stored movable area and screen adapter, and the copies of
  // another posture's camera (map_posture_state.h).
  MapPostureState& state() { return m_state; }
  const MapPostureState& state() const { return m_state; }
  // The frame bookkeeping the view's logic frame and the message functors
  // record: operation state and mode, change flags, counts.
  MapPostureFrameRecord& frameRecord() { return m_record; }
  // The camera requests (viewport, screen size, zoom-scale rules) with the
  // movable area they keep to.
  MapPostureControls& controls() { return m_controls; }
  // The derived and anchored operations.
  MapPostureGeometry& geometry() { return m_geometry; }
  // The animation attributes and their transfer once per logic frame.
  MapPostureAnimationSync& animation() { return m_animation; }

 private:
  // Declared in the order the parts need each other: each part works on
  // the shared state and on the parts above it.
  MapPostureState m_state;
  MapPostureProjection m_projection;
  MapPostureQueries m_queries;
  MapPostureMovableArea m_area;
  MapPostureControls m_controls;
  MapPostureGeometry m_geometry;
  MapPostureAnimationSync m_animation;
  MapPostureFrameRecord m_record;
};

}  // namespace veld
