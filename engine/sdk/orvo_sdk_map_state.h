// The map-state object of the SDK map-engine wrapper: the map-state
// interface the engine object and the map-state natives use, answered from
// the wrapper's own camera (an orvo_common::SdkMapState) instead of a map
// view's posture. The adapter is bound to no view: posture() is null.
//
// Without a camera every operation does nothing and answers 0 (20 and 3 for
// the zoom limits). Threads: the caller's; the camera has no lock.
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/style/sdk_map_state.h"
#include "engine/map_state_accessor.h"

// getSkyHeight: the camera's sky row is scaled by this, and raised to the
// floor from the steep pitch on.
inline constexpr float kSdkSkyHeightScale = 1.2f;
inline constexpr float kSdkSkyHeightFloor = 20.0f;
inline constexpr float kSdkSkyHeightSteepPitch = 50.0f;
// The P20 grid's level.
inline constexpr float kSdkP20Level = 20.0f;

class OrvoSdkMapState : public orvo_app::MapStateAccessor {
 public:
  // Over `style` (not owned; may be null).
  explicit OrvoSdkMapState(orvo_common::SdkMapState* style);
  // Over a copy that the adapter owns (the wrapper's newMapState).
  static std::unique_ptr<OrvoSdkMapState> OverCopy(const orvo_common::SdkMapState& style);
  ~OrvoSdkMapState() override;

  orvo_common::SdkMapState* style() const { return style_; }
  bool ownsStyle() const { return owned_ != nullptr; }

  veld::IMapPosture* posture() const override { return nullptr; }
  orvo_app::MapStatePoint screenToWorld(float x, float y) const override;
  void setMapCenter(double x, double y) override;
  bool setMapCenterByLonLat(const orvo_app::MapStateLonLat& position) override;
  // The bounding box of the world images of (0, s), (w, s), (w, h), (0, h),
  // s the sky height, over the camera's viewport.
  void visibleBounds(double& x, double& y, double& width, double& height) const override;
  // 0 at pitch 0 or less; the camera's sky row · 1.2, but 20 when below 20
  // at a pitch of 50 or more.
  float getSkyHeight() const override;
  float calculateMapZoomer(int32_t a, int32_t b, int32_t c, int32_t d) override;
  orvo_app::MapStatePoint getMapCenter() const override;
  orvo_app::MapStatePoint p20ToScreenPoint(double x, double y, double z) const override;
  float getMapZoomer() const override;
  void setMapZoomer(float zoom) override;
  float getMaxZoomer() const override;
  float getMinZoomer() const override;
  void setMapAngle(float angle) override;
  float getCameraDegree() const override;
  float getMapAngle() const override;
  void setCameraDegree(float degree) override;
  void recalculate() override {}
  float getGLUnitWithWin(int32_t pixels) const override;
  void getScreenSize(float& width, float& height) const override;
  void getProjectionCenter(float& x, float& y) const override;
  void setProjectionCenter(float, float) override {}
  const float* cacheMatrixA() override;
  const float* cacheMatrixB() override;
  // The zoom that fits the rectangle of corners (lon, lat) = rect[0..1] and
  // rect[2..3] into width x height pixels, within the zoom limits; 0 for a
  // height at or below 0, a width below 1 or without a camera.
  float fitZoom(int32_t width, int32_t height, const double rect[4]) override;
  // Zoom and centre (longitude, latitude in centerX, centerY) that fit the
  // rectangle (as fitZoom's) into the view minus its paddings; false for a
  // view size at or below 0 or without a camera.
  bool fitBounds(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top, int32_t bottom,
                 const double rect[4], float* zoom, double* centerX, double* centerY) override;
  float fieldOfView() override;

 private:
  orvo_common::SdkMapState* style_;
  std::unique_ptr<orvo_common::SdkMapState> owned_;
  float matrixA_[orvo_common::kSdkMatrixFloats] = {};
  float matrixB_[orvo_common::kSdkMatrixFloats] = {};
};
