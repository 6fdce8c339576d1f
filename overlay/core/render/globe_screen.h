// Screen positions of plane world points on a globe view. A globe view
// draws the map on the earth sphere through its globe camera, so a world
// point (level-20 units) is first turned into its earth-centred point and
// then projected through that camera, the way globe icons and globe line
// meshes are placed. Taps and avoidance rectangles of items measured on the
// screen of a globe view use these positions and plain screen pixels.
#pragma once

#include "overlay/core/render/icon_quad.h"

namespace veld {

class IMapView;
class IMapPosture;

// The view's globe state (the globe camera is current).
bool OverlayViewOnGlobe(IMapView* view);

class GlobeScreenProjector {
 public:
  // Takes the globe camera of `posture`; false when it cannot be taken
  // (then every projection fails).
  bool take(IMapPosture* posture);
  // take() with the view's posture, only while the view shows the globe.
  bool takeOnGlobe(IMapView* view);
  bool ready() const { return m_ready; }

  // Screen pixels (y down) of the world point (x, y in level-20 units, z
  // the height in world units) on the earth sphere. False without a
  // camera, beyond the horizon (the eye below the point's tangent plane)
  // or behind the eye.
  bool toScreen(double x, double y, double z, float& sx, float& sy) const;
  // The same for a longitude and latitude in degrees and a height in
  // metres.
  bool lonLatToScreen(double lon, double lat, double metres, float& sx, float& sy) const;

  // Level-20 world units a screen pixel spans at the camera's target, at
  // the latitude of the world row `y` (0 without a camera).
  double worldUnitsPerPixel(double y) const;

  const IIconPosture::GlobeCamera& camera() const { return m_camera; }

 private:
  IIconPosture::GlobeCamera m_camera;
  float m_width = 0.0f;
  float m_height = 0.0f;
  bool m_ready = false;
};

}  // namespace veld
