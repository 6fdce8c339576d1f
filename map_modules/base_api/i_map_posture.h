// The posture interface of a map view: the camera state of the view (centre,
// zoom and its limits, map rotation, camera pitch, projection centre,
// movable area, map zoom scale, sky height) and the conversions between
// screen, world (level-20) and geographic coordinates.
//
// World coordinates span 2^28 units across the world; y grows southwards.
// Screen coordinates are viewport pixels from the top-left corner.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/interface_base.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapView;
class AnimationAttribute;

// Facet id of the posture.
inline constexpr int32_t kMapPostureFacetId = 16;

// Coordinate kinds of posture input.
enum MapPostureCoordType : int32_t {
  kPostureCoordLonLat = 0,  // longitude / latitude in degrees
  kPostureCoordWorld = 1,   // every other value: world coordinates
};

// A rectangle of posture values (movable area, map bound): left, top,
// right, bottom.
struct MapPostureRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// A rectangle of screen pixels.
struct MapPostureViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A pixel viewport: origin and size.
struct MapPostureViewport {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A point of two doubles (world or longitude / latitude).
struct MapPosturePoint {
  double x = 0.0;
  double y = 0.0;
};

// Screen adapter record. The posture reads screenType, use_nx, use_ny, width
// and height; it stores the rest and hands it back unread.
struct MapScreenAdapterParam {
  int32_t screenType = 0;  // 0: no adapter
  float use_nx = 0.0f;
  float use_ny = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
  int32_t vx = 0;
  int32_t vy = 0;
  int32_t width2 = 0;
  int32_t height2 = 0;
  int32_t reserved[4] = {0, 0, 0, 0};
};

// How getZoomInRect fits a map rectangle into a view rectangle.
enum ZoomInRectCalFlag : int32_t {
  kZoomInRectCalFlag0 = 0,
  kZoomInRectCalFlag1 = 1,
  kZoomInRectCalFlag2 = 2,
  kZoomInRectCalFlag3 = 3,
};

// Input of calculateMapZoomer: the zoom at which `point` shows on screen row
// `screenY` while the map is centred on `center` without pitch.
struct CalMapZoomerParam {
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  double pointX = 0.0;
  double pointY = 0.0;
  double screenY = 0.0;   // used as an integer row
  int32_t coordType = 0;  // 0: longitude / latitude, otherwise world
};

// Screen adapter as the screen-adapter message hands it over.
struct MapScreenAdapter {
  int32_t type = 0;
  float x = 0.0f;
  float y = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
};

// Implemented by the view's posture (CMapPostureImpl) and by the posture
// facet, which answers from its own working copy.
class IMapPosture : public IInterfaceBase {
 public:
  ~IMapPosture() override {}

  int32_t getInterfaceId() const override { return kMapPostureFacetId; }
  virtual int32_t getFacetId() const = 0;
  // A detached copy for what-if computations (caller's reference).
  virtual IMapPosture* clone() const = 0;
  virtual void updatePosture() = 0;
  virtual float getMaxZoomLevel() const = 0;
  virtual float getMinZoomLevel() const = 0;
  virtual void setChangedSize(int32_t width, int32_t height, float logicalScale) = 0;
  virtual void getScreenSize(float& width, float& height) const = 0;
  virtual void getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const = 0;
  virtual void getWindowSize(int32_t& width, int32_t& height) const = 0;
  // Visible map as origin and size; world coordinates when `inWorld`, else
  // longitude / latitude.
  virtual bool getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const = 0;
  virtual bool getMapCenter(double& x, double& y) const = 0;
  virtual bool getMapCenter(double& x, double& y, double& z) const = 0;
  virtual bool getMapCenterLonLat(double& longitude, double& latitude, double& height) const = 0;
  virtual void getProjectionCenter(float& x, float& y) const = 0;
  virtual void getProjectionCenterPercent(float& x, float& y) const = 0;
  virtual float getZoomLevel() const = 0;
  virtual float getCameraZoomScale() const = 0;
  virtual float getPitchAngle() const = 0;
  virtual float getRollAngle() const = 0;
  virtual int32_t getReservedValue() const = 0;
  virtual float getSkyHeight() const = 0;
  virtual bool setSkyHeight(float height) = 0;
  virtual float getScreenLogicalScale() const = 0;
  // Matrices as 16 floats, column-major.
  virtual void getViewMatrix(float out[16]) const = 0;
  virtual void getProjectionMatrix(float out[16]) = 0;
  virtual void getViewProjectionMatrix(float out[16]) = 0;
  virtual float getPixelUnit() const = 0;
  virtual float getGlobalZoomScale() const = 0;
  virtual void setMapCenter(double x, double y, double z) = 0;
  virtual void setMapCenterByLonLat(double longitude, double latitude, double height) = 0;
  virtual void setProjectionCenter(float x, float y) = 0;
  virtual void setProjectionCenterPercent(float x, float y) = 0;
  virtual void setZoomLevel(float level) = 0;
  virtual void setMaxZoomLevel(float level) = 0;
  virtual void setMinZoomLevel(float level) = 0;
  virtual void setMovableArea(const MapPostureRect& area, int32_t coordType) = 0;
  virtual const MapPostureRect& getMovableArea() const = 0;
  virtual void setCameraSwitch(bool on) = 0;
  virtual void setMaxMinZoomLevel(float maxLevel, float minLevel) = 0;
  virtual void getMaxMinZoomLevel(float& maxLevel, float& minLevel) const = 0;
  virtual void setRollAngle(float angle) = 0;
  virtual void setPitchAngle(float angle) = 0;
  virtual void cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) = 0;
  virtual void cameraHook() = 0;
  virtual void recalculate() = 0;
  virtual bool screenToP20(double sx, double sy, double& x, double& y) const = 0;
  virtual bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const = 0;
  virtual bool p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const = 0;
  virtual bool lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const = 0;
  virtual bool lonLatToScreen(double longitude, double latitude, float& sx, float& sy) const = 0;
  virtual bool screenToLonLat(double sx, double sy, double& longitude, double& latitude) const = 0;
  virtual float getPixelUnitLength(float pixels) const = 0;
  virtual float getPixelUnitLengthAtRow(float pixels, float row) const = 0;
  virtual float getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect, int32_t flag,
                              int32_t coordType) = 0;
  virtual float calculateMapZoomer(const CalMapZoomerParam& param) = 0;
  virtual float calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                                      float mapZoomScale) = 0;
  virtual double getMetersPerPixel(double pixels, float level) = 0;
  virtual float calculateZoomForDistance(double longitude, double latitude, double distance, double pixelLength) = 0;
  virtual void setMapScreenAdapterParam(const MapScreenAdapterParam& param) = 0;
  virtual const MapScreenAdapterParam* getMapScreenAdapterParam() const = 0;
  virtual double getCameraDistanceAtLevel(float level) = 0;
  virtual void setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) = 0;
  virtual double getCameraDistance() const = 0;
  virtual float getFieldOfViewAtCurrentZoom() const = 0;
  virtual float getMaxPitchAtCurrentZoom() const = 0;
  // World to longitude / latitude; `wrap` wraps the longitude.
  virtual void setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const = 0;
  virtual bool findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const = 0;
  virtual void moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) = 0;
  virtual void setMapZoomScale(float scale) = 0;
  virtual float getMapZoomScale() const = 0;
  virtual void setPostureFlags(int32_t flags) = 0;
  virtual int32_t getPostureFlags() const = 0;
  virtual const void* getClassTag() const = 0;
  virtual bool getCameraEcef(double out[3]) const = 0;
  virtual void setPitchAngleByState(float angle) = 0;
  // A point of the current camera's world space (earth-centred on the
  // globe) to the screen.
  virtual bool worldToScreen(double x, double y, double z, float& sx, float& sy) const = 0;
  virtual void lonLatToP20(double longitude, double latitude, double& x, double& y) const = 0;
  virtual void getCameraUpVector(float out[3]) const = 0;
};

// The posture a view's frames draw with (CMapPostureImpl), as the map's
// messages, functors and animations drive it: the posture interface plus the
// frame bookkeeping, anchored gesture operations and the older spellings the
// message functors use. The posture facet answers IMapPosture only.
class IMapViewPosture : public IMapPosture {
 public:
  ~IMapViewPosture() override {}

  // The view the posture belongs to (null for a detached posture).
  virtual IMapView* getOwnerView() const = 0;
  // The view's framework (the camera set's without a view).
  virtual vitrel::Framework* getFramework() const = 0;
  // Operation state (1 and 4 make posture messages skip) and mode (1 blocks
  // navigation states).
  virtual int32_t getState() const = 0;
  virtual int32_t getMode() const = 0;
  virtual void changeSceneType(uint32_t type) = 0;
  // Brings the render camera up to date with the camera values.
  virtual void refreshCamera() = 0;
  // Anchored operations: the screen point (x, y) keeps its map point.
  virtual void SetHeadingWithAnchor(float angle, float x, float y) = 0;
  virtual void SetZoomerWithAnchor(float zoom, float x, float y) = 0;
  virtual void OnGestureBegin() = 0;
  virtual void OnGestureEnd() = 0;
  // Raw touch events: counted for the gesture statistics.
  virtual void handleTouch(const void* touch) = 0;
  // The attributes of keys 2, 6, 7 and 8, created when missing.
  virtual void createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]) = 0;
  // Takes the values of `snapshot` (a posture of the same class) with the
  // frame bookkeeping; with `keepFlags` this posture keeps its change flags.
  virtual void applyPostureSnapshot(const IMapViewPosture& snapshot, bool keepFlags) = 0;
  // Older spellings kept for the message functors.
  virtual void screenToWorld(double sx, double sy, double& wx, double& wy) const = 0;
  virtual float getCameraPitch() const = 0;
  virtual float getMapAngle() const = 0;
  virtual void setScreenAdapter(const MapScreenAdapter& adapter) = 0;
  virtual void setWinSkyHight(float height) = 0;
  virtual void setNakeEyeProjectCenter(float a, float b, float c, float d) = 0;
  virtual void setCameraPosAnchor(bool on) = 0;
  virtual void setUserTilt(bool user) = 0;
  // The perspective coefficient of a world point between the near and far
  // distances; 1 for a posture that has no camera distances.
  virtual float GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                                      float nearDistance, float adjust) const {
    (void)point;
    (void)farCoef;
    (void)nearCoef;
    (void)farDistance;
    (void)nearDistance;
    (void)adjust;
    return 1.0f;
  }
};

}  // namespace veld
