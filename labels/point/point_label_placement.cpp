/*
 * Keeps a point label's placement values and picks its layout position: a non-zero override is
 * returned whole, its own z included, so the caller's height counts only without one.
 */
#include "labels/point/point_label_placement.h"

#include "glyph/label_base/base_label_item.h"
#include "labels/point/point_label_frame.h"

namespace veld {

// A height of 10 metres is stored as z = 66.98324.
void PointLabelPlacement::SetPosition3D(double x, double y, double heightMetres) {
  position3d = vitrel::Vector3d(x, y, heightMetres * kPointLabelWorldUnitsPerMetre);
}

vitrel::Vector3d PointLabelPlacement::LayoutPosition(double height) const {
  if (!IsZeroPosition3D(position3d.x, position3d.y, position3d.z)) return position3d;
  return vitrel::Vector3d(item_.world_x, item_.world_y, height);
}

void PointLabelPlacement::SetIconBounds(float minX, float minY, float maxX, float maxY) {
  // The cast drops the fraction, so 31.9 becomes 31.
  iconWidth = static_cast<int32_t>(maxX - minX);
  iconHeight = static_cast<int32_t>(maxY - minY);
}

void PointLabelPlacement::SetSourceMinTextLength(uint8_t minTextLength) {
  sourceMinTextLength_ = minTextLength;
  hasSourceRecord_ = true;
}

}  // namespace veld
