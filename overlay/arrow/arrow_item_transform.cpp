/*
 * Places an arrow mesh in the view from its double-precision origin, and turns a fractional level
 * into an int32.
 */
#include "overlay/arrow/arrow_item_transform.h"

#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"

namespace veld {
namespace {

constexpr double kArrowItemWorldWidth = 268435456.0;  // 2^28 world units

}  // namespace

void ArrowModelViewProjection(IMapViewPosture* posture, const vitrel::Vector3d& origin, float out[16]) {
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  // The differences are taken in double before the float cast, so large world coordinates keep
  // their fine digits. An x offset of 200,000,000 is past half the world and becomes -68,435,456.
  double dx = origin.x - cx;
  if (dx > kArrowItemWorldWidth * 0.5) dx -= kArrowItemWorldWidth;
  if (dx < -kArrowItemWorldWidth * 0.5) dx += kArrowItemWorldWidth;
  const vitrel::Matrix4x4f shift = vitrel::Matrix4x4f::Translation(
      static_cast<float>(dx), static_cast<float>(origin.y - cy), static_cast<float>(origin.z - cz));
  vitrel::Matrix4x4f viewProjection;
  posture->getViewProjectionMatrix(viewProjection.m);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, shift, viewProjection);
  memcpy(out, mvp.m, sizeof mvp.m);
}

int32_t ArrowIntLevel(double value) {
  // Only NaN differs from itself; casting it to an integer would be undefined.
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::min(std::max(value, -2147483648.0), 2147483647.0));
}

}  // namespace veld
