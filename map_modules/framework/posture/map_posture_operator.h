// The posture facet of a map view (facet id 16): how code outside the logic
// frame reads and changes the camera of one view.
//
// The facet keeps two postures of its own besides the view's: a working copy
// that every read answers from and every write updates at once, and a frame
// copy that the view's logic frame processes. A write that must reach the
// map is posted as a posture message that the next logic frame applies to
// the frame copy; after the frame, updatePostureInner copies the frame copy
// into the view's posture and refreshes the working copy from it, keeping
// the host's writes that no frame has applied yet. So a value the host sets
// reads back at once, and the map follows in the next frame.
//
// One recursive lock guards the working copy, the frame copy and every step
// of the facet that reaches the view's posture. Messages are posted outside
// the lock.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/business/map_message.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
struct MapViewportParam;

// The payload of a posture message: type (MapViewPostureType) in `setter`,
// up to four values widened to double, and the 64-bit extra word in
// `object` (the posture clone of type 7, the facet of type 12, the
// coordinate type of type 8).
using MsgDataPosture = MapPosturePayload;

// Render request reason of the posture facet.
inline constexpr int32_t kPostureFacetRenderReason = 2005;

// Scratch record of the frame synchronisation: what a posture holds and
// which groups differ from the view's posture.
struct PostureDiff {
  bool viewportChanged = false;
  bool zoomLimitsChanged = false;
  bool zoomChanged = false;
  bool centerChanged = false;
  bool projectionCenterChanged = false;
  bool rollChanged = false;
  bool pitchChanged = false;
  float viewportLeft = 0.0f;
  float viewportTop = 0.0f;
  float viewportWidth = 0.0f;
  float viewportHeight = 0.0f;
  float minZoomLevel = 3.0f;
  float maxZoomLevel = 22.0f;
  float zoomLevel = 16.0f;
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  float projectionCenterX = 0.0f;
  float projectionCenterY = 0.0f;
  float roll = 0.0f;
  float pitch = 0.0f;
};

class CMapPostureOperator : public IMapPosture, public IMapScreenAdapterSource {
 public:
  // `viewPosture` is the view's posture (not owned).
  CMapPostureOperator(IMapView* view, CMapPostureImpl* viewPosture);
  ~CMapPostureOperator() override;
  CMapPostureOperator(const CMapPostureOperator&) = delete;
  CMapPostureOperator& operator=(const CMapPostureOperator&) = delete;

  // --- IMapPosture -------------------------------------------------------
  int32_t getFacetId() const override { return kMapPostureFacetId; }
  IMapPosture* clone() const override;
  // Takes `source`'s camera into the working copy and posts a clone of it.
  void updatePosture(const CMapPostureImpl* source);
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
  // A copy taken under the lock, kept per calling thread.
  const MapPostureRect& getMovableArea() const override;
  void setCameraSwitch(bool on) override;
  void setMaxMinZoomLevel(float maxLevel, float minLevel) override;
  void getMaxMinZoomLevel(float& maxLevel, float& minLevel) const override;
  void setRollAngle(float angle) override;
  void setPitchAngle(float angle) override;
  void cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) override;
  void cameraHook() override;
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
  void setMapScreenAdapterParam(const MapScreenAdapterParam& param) override;
  // The record of the last setMapScreenAdapterParam (zeros before the
  // first), copied under the lock and kept per calling thread.
  const MapScreenAdapterParam* getMapScreenAdapterParam() const override;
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
  float getMapZoomScale() const override;
  void setPostureFlags(int32_t /*flags*/) override {}
  int32_t getPostureFlags() const override;
  const void* getClassTag() const override;
  bool getCameraEcef(double out[3]) const override;
  void setPitchAngleByState(float angle) override;
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override;
  void lonLatToP20(double longitude, double latitude, double& x, double& y) const override;
  void getCameraUpVector(float out[3]) const override;

  // --- The facet's own ----------------------------------------------------
  // World point to the earth-centred point with height `height`; true.
  bool p20ToSphere(double x, double y, double height, double out[3]) const;

  // The screen adapter the screen-adapter message applies.
  void getScreenAdapter(MapScreenAdapter* out) override;

  // --- Frame operations (view's logic thread) -------------------------------
  // The frame copy, filled from the view's posture.
  CMapPostureImpl* cloneMapPostureInner();
  // Copies the processed frame copy into the view's posture and refreshes
  // the working copy, re-applying the host's writes still under way.
  void updatePostureInner(CMapPostureImpl* framePosture);
  // The view's viewport changed: applies it to the view's posture and
  // refreshes the working copy.
  void setViewportAndSync(const MapViewportParam& viewport, float scale);
  // The view's posture was set up directly (its first viewport, centre and
  // zoom at creation): the working copy takes all of it, so that none of
  // the working copy's older values counts as a pending change.
  void syncWorkingFromView();

  // --- For the view -------------------------------------------------------
  IMapView* getView() const { return m_mapView; }
  // The view's posture.
  CMapPostureImpl* getMapPosture() const { return m_viewPosture; }
  // The visible world rectangle of the working copy (left, top, right,
  // bottom); zeros when it cannot be read.
  MapPostureRect getMapBound() const;

 private:
  // Posts `data` as a posture message of the view; false when no message
  // was created.
  bool postPostureMessage(const MsgDataPosture& data);
  // Target takes source's camera set, movable area, screen adapter and
  // posture flags (the forced centred projection of its control cleared).
  static void syncPosture(const CMapPostureImpl* source, CMapPostureImpl* target);
  // Fills `diff` from `posture` and flags each group that differs from the
  // view's posture; true when any does.
  bool diffPosture(const CMapPostureImpl* posture, PostureDiff* diff) const;
  // Writes the working copy's pending groups (flagged in `pending`, not in
  // `frame`) back into the working copy.
  void reapplyPendingChanges(const PostureDiff& frame, const PostureDiff& pending);
  // The working copy (lock held).
  CMapPostureImpl* working() const;
  // The frame copy takes a camera of its own once the view's posture has
  // one (logic thread, lock held).
  void ensureFrameHasCamera();
  vitrel::SmartPtr<CMapPostureImpl> newCopy() const;
  bool logOn() const;
  int32_t engineId() const;

  CMapPostureImpl* m_viewPosture;
  vitrel::SmartPtr<CMapPostureImpl> m_framePosture;
  IMapView* m_mapView;
  mutable vitrel::SmartPtr<CMapPostureImpl> m_workingPosture;
  std::unique_ptr<qtk::Mutex> m_lock;
  MapScreenAdapterParam m_screenAdapter;
};

// The posture facet of `view` with the caller's reference (empty without a
// view or facet); see GetMapFacet.
vitrel::SmartPtr<CMapPostureOperator> GetMapPostureOperator(IMapView* view);

}  // namespace veld
