/*
 * Gives the base's empty sizes and converts a height to world units by its unit.
 */
#include "overlay/core/item/item_geometry.h"

namespace veld {

bool OverlayItemGeometry::getTextureSize(int32_t& width, int32_t& height, int32_t /*textureId*/) const {
  width = height = 0;
  return false;
}

bool OverlayItemGeometry::getScreenSize(float& width, float& height, int32_t /*textureId*/) const {
  width = height = 0.0f;
  return false;
}

double OverlayItemGeometry::convertLength(double value, int32_t unit) const {
  // The product is worked in float: 100 becomes 1.0f, then about 6.698.
  if (unit == 0) return static_cast<double>(static_cast<float>(value * 0.01) * 6.698324f);
  if (unit == 4) return value * 4.219;
  return value;
}

}  // namespace veld
