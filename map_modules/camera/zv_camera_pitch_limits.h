// The pitch limits of the map camera control: the built-in limit of a level
// (the camera table, or the projection-centre rule below level 16), the
// sky-row pitch of a lowered or raised projection centre with its cache per
// orientation, the interpolated maximum pitch at a fractional level, and the
// trial computations on a private copy of the control that measure the sky
// row (the sky-row pitch of a level and the sky row at the maximum zoom).
#pragma once

#include <stdint.h>

#include "map_modules/camera/zv_camera_types.h"
#include "render/base/ref_counted.h"

class CZvMapCameraControl;
class CamLevelTables;

// Per orientation (0 landscape, 1 portrait): the sky-row pitch limits of
// levels 14.. (landscape) or 15.. (portrait) and the values they were built
// for.
struct CamPitchCache {
  static constexpr int32_t kEntries = 20;
  float ny = -1.0f;
  int32_t navigationClass = -1;  // 1 when kIntStateMapState was a navigation state, 0 else
  uint64_t tableToken = 0;
  float fov[kEntries];
  float pitch[kEntries];
  CamPitchCache() { reset(); }
  void reset() {
    for (int32_t i = 0; i < kEntries; ++i) {
      fov[i] = -1.0f;
      pitch[i] = -1.0f;
    }
  }
};

class CamPitchLimits {
 public:
  // Pitch above which a camera looks far enough ahead for the far point and
  // the sky: 40 degrees for a centred projection (ny 0.5).
  static float threshold(float ny) { return (ny + 0.25f) / 0.75f * 40.0f; }
  // Pitch limit of one integer level without the sky-row rule: the camera
  // table when kIntStatePitchMode is 2 or the level >= 16, else the
  // projection-centre rule.
  static float builtInLimit(const CamLevelTables& tables, const CameraControlParam& param, int32_t level);

  // Pitch limit of one integer level of `control`, the sky-row pitch (from
  // the cache, or computed by the control and kept) for an off-centre
  // projection from level 14 (landscape) or 15.5 (portrait).
  float limitOfLevel(CZvMapCameraControl& control, const CamLevelTables& tables, int32_t level);
  // The maximum pitch at a fractional level: the dynamic-scale tables when
  // dynamic scale and kBoolStateDynamicPitch are on, else the level limits;
  // interpolated, times 1.02 while the tilt overshoots.
  float maxPitchAtLevel(CZvMapCameraControl& control, const CamLevelTables& tables, float level);
  // The level limits interpolated, without dynamic scale or overshoot.
  float plainMaxPitchAtLevel(CZvMapCameraControl& control, const CamLevelTables& tables, float level);

  // On a private copy of `control` at `level` and max(startPitch, 0): the
  // pitch that puts the table's far point on the sky row of the real
  // projection centre (`startPitch` for a degenerate view).
  static float pitchForSkyRow(const CZvMapCameraControl& control, float startPitch, float level);
  // On a private copy at the maximum zoom with that level's built-in limit
  // and a centred projection: the screen row of the table's far point.
  static float skyRowAtMaxZoom(const CZvMapCameraControl& control, const CamLevelTables& tables);
  // The same on `*scratch`, a private copy the caller keeps from frame to
  // frame: made from `control` on first use, set from it again later.
  static float skyRowAtMaxZoom(const CZvMapCameraControl& control, const CamLevelTables& tables,
                               vitrel::SmartPtr<CZvMapCameraControl>* scratch);

  // Takes the other control's caches; a cache built for another level
  // table or another navigation class is dropped.
  void copyFrom(const CamPitchLimits& other, uint64_t tableToken, int32_t navigationClass);
  const CamPitchCache& cache(int32_t portrait) const { return m_caches[portrait ? 1 : 0]; }

 private:
  CamPitchCache m_caches[2];
};
