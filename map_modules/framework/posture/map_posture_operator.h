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
//
// The class is the facet's interface: reads go to the working copy under
// the lock; everything else hands over to its parts, the copies with their
// lock (map_posture_facet_copies.h), the writes (map_posture_facet_writer.h)
// and the frame side (map_posture_facet_frame_sync.h).
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/posture/map_posture_facet_copies.h"
#include "map_modules/framework/posture/map_posture_facet_frame_sync.h"
#include "map_modules/framework/posture/map_posture_facet_writer.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
struct MapViewportParam;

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
  // The frame copy and its hand-over to the view's posture, the viewport
  // changes and the first set-up (map_posture_facet_frame_sync.h).
  PostureFacetFrameSync& frameSync() { return m_frameSync; }

  // --- For the view -------------------------------------------------------
  IMapView* getView() const { return m_copies.view(); }
  // The view's posture.
  CMapPostureImpl* getMapPosture() const { return m_copies.viewPosture(); }
  // The visible world rectangle of the working copy (left, top, right,
  // bottom); zeros when it cannot be read.
  MapPostureRect getMapBound() const;

 private:
  PostureFacetCopies m_copies;
  PostureFacetWriter m_writer;
  PostureFacetFrameSync m_frameSync;
};

// The posture facet of `view` with the caller's reference (empty without a
// view or facet); see GetMapFacet.
vitrel::SmartPtr<CMapPostureOperator> GetMapPostureOperator(IMapView* view);

}  // namespace veld
