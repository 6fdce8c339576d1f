// The fog layout of the sky: each frame it writes the fog of the view from
// the fog records of the shown sky type at the current zoom, cross-faded
// from the previous sky's records while the sky switches. Fog mode 2 is the
// fog plane, an upright textured square near the far point of the view that
// veils the horizon; fog mode 1 is the fog pass's depth and height fog. In
// the other modes (no sky fog) the fog of the view's map configuration, if
// it switched one on, is the view's fog. What it applied one frame is
// cleared before the next frame is computed.
//
// Threads: laid out on the logic thread only.
#pragma once

#include <stdint.h>

#include "map_base/sky/sky_fog_records.h"
#include "map_base/sky/sky_layouts.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {

// Draw-order key of the fog plane.
inline constexpr int32_t kFogPlaneDrawKey = 211010;
// The render reason of the frames a running fog fade asks for.
inline constexpr int32_t kFogFadeRenderReason = 15;
// The fog modes the layout draws.
inline constexpr int32_t kFogModeFull = 1;
inline constexpr int32_t kFogModePlane = 2;

// The fog plane at `distanceFactor` times the distance between the map
// centre and the far point away from the far point, towards the eye: four
// vertices (x, y, z, u, v) in the order lower right (1, 1), lower left
// (0, 1), upper right (1, 0), upper left (0, 0), a triangle strip. The lower
// corners are where the line through the placement point along the camera's
// right direction meets the left and the right plane of the view frustum;
// the upper ones lie above them, along the height axis, by the distance
// between the lower ones. False when the forward direction or a side
// plane's normal is shorter than 1e-7, the eye sits on the far point, or
// the line runs parallel to a side plane.
bool ComputeFogPlane(const SkyCameraFrame& camera, float distanceFactor, float out[20]);

// Writes `record` into the fog values; the depth range is scaled by
// `distanceScale`.
void ApplyFullFogRecord(const FullFogRecord& record, float distanceScale, vitrel::FogBlockData* fog);

class MapSkyFogLayout : public vitrel::LayoutNode {
 public:
  // `source` is not owned and outlives the layout; null draws nothing.
  explicit MapSkyFogLayout(SkyLayoutSource* source);
  ~MapSkyFogLayout() override;

  // The fog of the frame, then the children.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // Set once a frame applied fog (and initially), so that the next frame
  // clears it first.
  bool IsApplied() const { return applied_; }

 private:
  void LayoutFog(vitrel::LayoutParameter* lp);
  // Fog plane off and the three fog switches at 0.
  static void ClearFog(SkyFogOutput* out);
  // False when the records or the pitch range leave no fog.
  bool LayoutFullFog(const SkyFogFrame& fog, const SkyLayoutFrame& frame, float distanceScale, int32_t previous,
                     int32_t current, float progress, SkyFogOutput* out);
  bool LayoutPlaneFog(vitrel::LayoutParameter* lp, const SkyFogFrame& fog, const SkyLayoutFrame& frame,
                      int32_t previous, int32_t current, float progress, SkyFogOutput* out);
  bool LayoutFogPlane(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame, const SkyFogOutput& out);

  SkyLayoutSource* source_;
  bool applied_ = true;
  // The fog plane's texture, fetched again only when its id changes.
  int32_t texture_id_ = 0;
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

}  // namespace maco
