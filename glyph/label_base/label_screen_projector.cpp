#include "glyph/label_base/label_screen_projector.h"

#include <math.h>

#include "render/math/camera.h"

namespace veld {

namespace {

constexpr double kWorldPeriod = 268435456.0;  // 2^28
constexpr double kWorldHalfPeriod = 134217728.0;

}  // namespace

double NearestWorldCopyX(double x, double cameraX) {
  return x - kWorldPeriod * floor((x - cameraX + kWorldHalfPeriod) / kWorldPeriod);
}

bool LabelScreenProjector::project(vitrel::Camera* camera, const double world[3], float out[3], bool inMetres,
                                   bool nearestCopy) {
  if (camera == nullptr || world == nullptr || out == nullptr || inMetres) return false;
  if (!isfinite(world[0]) || !isfinite(world[1]) || !isfinite(world[2])) return false;
  const double x = nearestCopy ? NearestWorldCopyX(world[0], camera->GetOrigin().x) : world[0];
  vitrel::Vector3f screen;
  if (!camera->WorldToScreen(screen, vitrel::Vector3d{x, world[1], world[2]}, true)) return false;
  if (!isfinite(screen.x) || !isfinite(screen.y) || !isfinite(screen.z)) return false;
  out[0] = screen.x;
  out[1] = screen.y;
  out[2] = screen.z;
  return true;
}

}  // namespace veld
