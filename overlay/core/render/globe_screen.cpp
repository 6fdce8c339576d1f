/*
 * Projects world points to the screen of a globe view through a camera snapshot. take or
 * takeOnGlobe has to succeed first: it stores the camera and screen size and sets the ready flag
 * that each projection checks. toScreen turns level-20 units into degrees and metres and passes
 * them to lonLatToScreen, which does the sphere, horizon and camera steps. Later camera moves need
 * a new take.
 */
#include "overlay/core/render/globe_screen.h"

#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

// The earth sphere of globe views, in metres.
constexpr double kGlobeSphereRadius = 6378137.0;

}  // namespace

bool OverlayViewOnGlobe(IMapView* view) {
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
         states->GetBool(vitrel::kBoolStateGlobe);
}

bool GlobeScreenProjector::take(IMapPosture* posture) {
  // Cleared first, so a failed take cannot leave an earlier camera in use.
  m_ready = false;
  if (posture == nullptr) return false;
  if (!MapViewIconPosture(posture).getGlobeCamera(m_camera)) return false;
  posture->getScreenSize(m_width, m_height);
  m_ready = m_width > 0.0f && m_height > 0.0f;
  return m_ready;
}

bool GlobeScreenProjector::takeOnGlobe(IMapView* view) {
  m_ready = false;
  if (!OverlayViewOnGlobe(view)) return false;
  return take(view->getPosture());
}

bool GlobeScreenProjector::toScreen(double x, double y, double z, float& sx, float& sy) const {
  if (!m_ready || !isfinite(x) || !isfinite(y) || !isfinite(z)) return false;
  // The world repeats every 2^28 units along x; the sphere needs no wrap.
  const double wrapped = x - floor(x / kWorldSizeP20) * kWorldSizeP20;
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, wrapped, y, lon, lat);
  return lonLatToScreen(lon, lat, z * kMetresPerP20Unit, sx, sy);
}

double GlobeScreenProjector::worldUnitsPerPixel(double y) const {
  if (!m_ready || !isfinite(y)) return 0.0;
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, 0.0, y, lon, lat);
  // Mercator stretches with latitude: at 60 degrees a unit covers half the ground it does at the
  // equator, so a pixel spans twice the units.
  const double metresPerUnit = kMetresPerP20Unit * cos(lat * kDegToRad);
  if (!(metresPerUnit > 0.0)) return 0.0;
  return m_camera.metresPerPixel / metresPerUnit;
}

bool GlobeScreenProjector::lonLatToScreen(double lon, double lat, double metres, float& sx, float& sy) const {
  if (!m_ready || !isfinite(lon) || !isfinite(lat) || !isfinite(metres)) return false;
  double at[3];
  LonLatToSphere(lon, lat, metres, kGlobeSphereRadius, at[0], at[1], at[2]);
  // The matrix is applied to offsets from the eye; subtracting in double keeps the precision that
  // earth-sized coordinates would lose in float.
  const double rel[3] = {at[0] - m_camera.eye[0], at[1] - m_camera.eye[1], at[2] - m_camera.eye[2]};
  // Beyond the horizon the eye lies below the point's tangent plane.
  if (!(at[0] * -rel[0] + at[1] * -rel[1] + at[2] * -rel[2] > 0.0)) return false;
  const float* m = m_camera.viewProjection;
  const double cx = m[0] * rel[0] + m[4] * rel[1] + m[8] * rel[2] + m[12];
  const double cy = m[1] * rel[0] + m[5] * rel[1] + m[9] * rel[2] + m[13];
  const double cw = m[3] * rel[0] + m[7] * rel[1] + m[11] * rel[2] + m[15];
  if (!(cw > 1e-12)) return false;
  // Clip range -1 to 1 becomes pixels, with y flipped: 0.5 on both axes of a 1000 by 800 screen
  // gives (750, 200).
  sx = static_cast<float>((cx / cw + 1.0) * 0.5 * m_width);
  sy = static_cast<float>((1.0 - cy / cw) * 0.5 * m_height);
  return isfinite(sx) && isfinite(sy);
}

}  // namespace veld
