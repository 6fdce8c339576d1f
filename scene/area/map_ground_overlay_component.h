// The ground-overlay component: an image stretched over a longitude and
// latitude box (veld::GroundOverlayData) with an opacity per zoom level,
// drawn as one image quad. Its owner hands it the view's state each frame
// and the callback that finds images by name. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>

#include "canvas/overlay_mesh_builders.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"

namespace veld {

inline constexpr int32_t kMapComponentKindGroundOverlay = 64;
// The animation attribute of the component's opacity.
inline constexpr int32_t kGroundOverlayOpacityAttribute = kAnimAttrKeyScalarA;

// The owner view's state for one frame: the camera position (world units),
// its view-projection matrix (column-major) and the zoom level.
struct FlatViewState {
  bool valid = false;
  double center[3] = {0, 0, 0};
  float viewProjection[16] = {};
  float zoom = 0;
};

// The level of the opacity tables for a zoom: the integer zoom, clamped to
// the 22 levels 0..21.
int32_t FlatOpacityLevel(float zoom);

class MapGroundOverlayComponent : public MapComponent {
 public:
  // A null data leaves the component empty: it draws nothing.
  MapGroundOverlayComponent(vitrel::SmartPtr<GroundOverlayData> data,
                            canvas_2d::ImageQuadMeshBuilder::ImageCallback images);
  ~MapGroundOverlayComponent() override;

  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Applies the animated opacity and draws the image at the level's
  // opacity.
  void update(vitrel::LayoutParameter* layout) override;
  // Whether the integer zoom lies in the item's zoom range.
  bool isInView(float zoom) const override;
  void applyAnimationAttributes() override;
  // Creates the opacity attribute (1.0) when it is missing.
  void createAnimationAttributes() override;

  void setViewState(const FlatViewState& state) { view_ = state; }
  double opacity() const { return opacity_; }
  const canvas_2d::ImageQuadMeshBuilder& quad() const { return *quad_; }

 private:
  vitrel::SmartPtr<GroundOverlayData> data_;
  std::unique_ptr<canvas_2d::ImageQuadMeshBuilder> quad_;
  double opacity_ = 1.0;
  FlatViewState view_;
};

}  // namespace veld
