#include "map_base/mesh/point_item_placement.h"

#include <math.h>

#include "render/system/texture.h"

namespace veld {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The anchor shares (of the width, of the height, from the top left) of the
// fixed draw kinds 0-8.
constexpr float kKindAnchors[9][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f},
                                      {0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {1.0f, 0.5f}};

}  // namespace

void InitPointItemPlacement(PointItemPlacement* placement) {
  if (placement == nullptr) return;
  placement->texture.Reset();
  placement->flags = 0;
  placement->flipV = false;
  placement->modeFlag = false;
}

bool PointItemCornerPlacement(const PointItemPlacement& placement, vitrel::Vector3f out[4]) {
  if (out == nullptr || placement.drawKind < kPointPlacementKindTopLeft ||
      placement.drawKind > kPointPlacementKindPlane) {
    return false;
  }
  const float* anchor =
      placement.drawKind == kPointPlacementKindPlane ? placement.anchor : kKindAnchors[placement.drawKind];
  const double w = placement.size[0], h = placement.size[1];
  if (!(w > 0.0) || !(h > 0.0) || !isfinite(w) || !isfinite(h)) return false;
  const double heading = placement.heading * kDegToRad, tilt = placement.tilt * kDegToRad;
  // The top's way on the ground, the card's up (raised by the tilt) and its
  // right (the top's way turned a quarter clockwise, as seen from above).
  const double dx = sin(heading), dy = -cos(heading);
  const double ct = cos(tilt), st = sin(tilt);
  const double up[3] = {dx * ct, dy * ct, st};
  const double right[3] = {-dy, dx, 0.0};
  const double* p = placement.drawPosition;
  const double shares[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const double across = (shares[i][0] - anchor[0]) * w;
    const double along = (anchor[1] - shares[i][1]) * h;
    double c[3];
    for (int k = 0; k < 3; ++k) c[k] = p[k] + right[k] * across + up[k] * along;
    if (!isfinite(c[0]) || !isfinite(c[1]) || !isfinite(c[2])) return false;
    out[i] = vitrel::Vector3f(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
  }
  return true;
}

}  // namespace veld
