/*
 * Turns a world or Mercator position into screen coordinates: check the input, convert metres to
 * world units, shift x to the nearest world copy, then ask the camera.
 */
#include "glyph/label_base/label_screen_projector.h"

#include <math.h>

#include "qtk/geo_converter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr double kWorldPeriod = 268435456.0;  // 2^28
constexpr double kWorldHalfPeriod = 134217728.0;
// World units per metre of the Web Mercator plane.
constexpr double kWorldUnitsPerMercatorMetre = kWorldPeriod / (2.0 * kHalfWorldMetres);

}  // namespace

// The result lies within half a period of cameraX. For x = 10 and cameraX = 268435450 the floor
// gives -1, so x becomes 268435466, 16 units away.
double NearestWorldCopyX(double x, double cameraX) {
  return x - kWorldPeriod * floor((x - cameraX + kWorldHalfPeriod) / kWorldPeriod);
}

void MercatorMetresToWorld(const double metres[3], double world[3]) {
  // The map's centre (0, 0) lands on 134217728 in both axes; y is subtracted because world y grows
  // southwards.
  world[0] = (metres[0] + kHalfWorldMetres) * kWorldUnitsPerMercatorMetre;
  world[1] = (kHalfWorldMetres - metres[1]) * kWorldUnitsPerMercatorMetre;
  world[2] = metres[2] * kWorldUnitsPerMercatorMetre;
}

bool LabelScreenProjector::project(vitrel::Camera* camera, const double world[3], float out[3], bool inMetres,
                                   bool nearestCopy) {
  if (camera == nullptr || world == nullptr || out == nullptr) return false;
  if (!isfinite(world[0]) || !isfinite(world[1]) || !isfinite(world[2])) return false;
  double units[3] = {world[0], world[1], world[2]};
  if (inMetres) MercatorMetresToWorld(world, units);
  // This must follow the metre conversion, since the period is in world units.
  const double x = nearestCopy ? NearestWorldCopyX(units[0], camera->GetOrigin().x) : units[0];
  // A local receives the result so that out stays unchanged on failure.
  vitrel::Vector3f screen;
  if (!camera->WorldToScreen(screen, vitrel::Vector3d{x, units[1], units[2]}, true)) return false;
  if (!isfinite(screen.x) || !isfinite(screen.y) || !isfinite(screen.z)) return false;
  out[0] = screen.x;
  out[1] = screen.y;
  out[2] = screen.z;
  return true;
}

}  // namespace veld
