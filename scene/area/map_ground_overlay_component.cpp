/*
 * Draws an image over a longitude and latitude box as one quad whose alpha is the animated opacity
 * times a per-zoom table entry. The constructor fixes the quad's image name and world rectangle
 * once. Each update then uses the view state last handed in by the owner, folds in a pending
 * opacity change, recolours the quad and lays it out relative to the camera. With null data both
 * update and isInView return early.
 */
#include "scene/area/map_ground_overlay_component.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/area/scene_colors.h"

namespace veld {

// The negated comparison also sends NaN to level 0. The clamp comes before the cast because a huge
// zoom would not fit an int32_t: 25.0 becomes 21, while 15.7 truncates to 15.
int32_t FlatOpacityLevel(float zoom) {
  if (!(zoom > 0.0f)) return 0;
  const int32_t level = static_cast<int32_t>(std::min(zoom, static_cast<float>(GroundOverlayData::kLevelCount - 1)));
  return std::min(level, GroundOverlayData::kLevelCount - 1);
}

MapGroundOverlayComponent::MapGroundOverlayComponent(vitrel::SmartPtr<GroundOverlayData> data,
                                                     canvas_2d::ImageQuadMeshBuilder::ImageCallback images)
    : MapComponent(kMapComponentKindGroundOverlay, nullptr),
      data_(std::move(data)),
      quad_(std::make_unique<canvas_2d::ImageQuadMeshBuilder>(std::move(images))) {
  quad_->setMeshKind(canvas_2d::kMeshKindImageQuad);
  if (data_ == nullptr) return;
  quad_->setImageName(data_->imageName);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  LonLatToPixel20(data_->west, data_->north, x0, y0);
  LonLatToPixel20(data_->east, data_->south, x1, y1);
  // Ordering the corners keeps the rectangle's minimum first whichever way world y grows with
  // latitude.
  quad_->setRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

MapGroundOverlayComponent::~MapGroundOverlayComponent() { quad_.reset(); }

bool MapGroundOverlayComponent::isInView(float zoom) const {
  if (data_ == nullptr) return false;
  const int32_t z = static_cast<int32_t>(zoom);
  return z >= data_->getMinZoom() && z <= data_->getMaxZoom();
}

void MapGroundOverlayComponent::applyAnimationAttributes() {
  AnimationAttribute* a = findAnimationAttribute(kGroundOverlayOpacityAttribute);
  if (a == nullptr || a->getFlags() == 0) return;
  opacity_ = a->getValue();
  // Clearing the flags marks the value as consumed, so opacity_ holds until a flag is set again.
  a->clearFlags();
}

void MapGroundOverlayComponent::createAnimationAttributes() {
  if (findAnimationAttribute(kGroundOverlayOpacityAttribute) != nullptr) return;
  auto record = vitrel::MakeSmart<AnimationAttribute>(kGroundOverlayOpacityAttribute);
  record->setValue(1.0f);
  addAnimationAttribute(record.Get());
}

void MapGroundOverlayComponent::update(vitrel::LayoutParameter* layout) {
  if (data_ == nullptr || layout == nullptr || !view_.valid) return;
  applyAnimationAttributes();
  // An opacity of 1.0 at a level holding 0.5 gives alpha 0.5, packed as 0x7F.
  const float alpha = static_cast<float>(opacity_) * data_->levelOpacity[FlatOpacityLevel(view_.zoom)];
  const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
  quad_->setColor(PackColorArgb(white));
  // The quad's corners relative to its own corner, carried to the camera.
  const double* r = quad_->getRect();
  const double ox = floor(r[0]), oy = floor(r[1]);
  canvas_2d::OverlayMeshCamera camera;
  camera.valid = true;
  for (int i = 0; i < 3; ++i) camera.position[i] = view_.center[i];
  for (int i = 0; i < 16; ++i) camera.viewProjection[i] = view_.viewProjection[i];
  float matrix[16];
  canvas_2d::MeshTranslationMatrix(camera, ox, oy, matrix);
  quad_->layout(layout, layout->GetFramework(), matrix, ox, oy);
}

}  // namespace veld
