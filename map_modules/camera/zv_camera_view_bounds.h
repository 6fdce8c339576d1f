// The visible map of a camera control after its last recalculation: four
// bound variants (world rectangles of the ground viewport, widened by the
// border extension or raised by the bound factors under a visible sky),
// their four world corners each, the same rectangles in degrees, the
// corner rays of the view (ground points at two heights under each screen
// corner) that the map-core culling uses, and the two quads the sky draws in
// the world: the ground under the ground viewport and the upright sky quad
// standing on its far edge.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/camera/zv_camera_types.h"

namespace maco {
class MapCoreCamera;
}

class CZvMapCameraControl;
class CamLevelTables;

class CamViewBounds {
 public:
  // Lowers the ground viewport of `control` to `skyRow` (when > 0) and
  // recomputes every variant through the control's getBoundOfScreenRect,
  // the degrees forms, the corner rays and the sky and ground quads.
  void update(CZvMapCameraControl& control, const CamLevelTables& tables, float skyRow);
  // The flat map's world rectangle (and its four corners) under a screen
  // rectangle: the corners, each raised to the ground viewport's top under
  // a visible sky at a pitch, projected onto the ground (a corner above the
  // horizon counts as the centre).
  static CamWorldRect boundOfScreenRect(const CameraControlParam& param, maco::MapCoreCamera& camera,
                                        const CamScreenRect& rect, CamCorners* corners);

  // The first up to four values become the bound factors (a first factor of
  // 0 becomes 1).
  void setBoundFactors(const std::vector<float>& factors);
  const float* getBoundFactors() const { return m_factors; }

  // World rectangle and corners of a bound variant: screen type 3 or 6,
  // 5, or any other.
  const CamWorldRect& getViewBound(int32_t screenType) const { return m_bounds[variantOfScreenType(screenType)]; }
  const CamCorners& getViewCorners(int32_t screenType) const { return m_corners[variantOfScreenType(screenType)]; }
  // The four bound variants and the corner rays (per corner: points at the
  // heights -100 and 3000 and their average).
  const CamWorldRect& getBoundVariant(int32_t index) const { return m_bounds[index & 3]; }
  const vitrel::Vector3d* getCornerRays() const { return m_cornerRays; }
  // The ground quad: the ground viewport's corners projected onto the map
  // (height 0), in the order top-left, top-right, bottom-left, bottom-right.
  // A top corner whose ray misses the map lies at the far point, a bottom
  // corner at the centre.
  const vitrel::Vector3d* getGroundQuad() const { return m_groundQuad; }
  // The sky quad: an upright quad standing on the ground quad's far edge
  // whose top edge is where the rays through the viewport's top corners meet
  // it, so that it covers the sky band from the viewport's top down to the
  // horizon. Order top-left, top-right, bottom-left, bottom-right. A top
  // corner whose ray runs parallel to the quad or away from it lies above
  // its bottom corner by the width of the quad.
  const vitrel::Vector3d* getSkyQuad() const { return m_skyQuad; }
  // A bound variant in degrees: left/right the west/east longitude,
  // top/bottom the north/south latitude.
  const CamWorldRect& getBoundVariantLonLat(int32_t index) const { return m_boundsLonLat[index & 3]; }

 private:
  void updateSkyAndGround(const CameraControlParam& param, maco::MapCoreCamera& camera);

  static int32_t variantOfScreenType(int32_t screenType) {
    return (screenType == 3 || screenType == 6) ? 2 : (screenType == 5 ? 3 : 0);
  }

  CamWorldRect m_bounds[4];
  CamCorners m_corners[4];
  CamWorldRect m_boundsLonLat[4];
  vitrel::Vector3d m_cornerRays[12];
  vitrel::Vector3d m_groundQuad[4];
  vitrel::Vector3d m_skyQuad[4];
  float m_factors[4] = {1.0f, 1.8f, 1.3f, 1.3f};
};
