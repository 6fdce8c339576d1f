// The polygon component: one polygon placemark (veld::AreaData) filled
// through an area mesh builder, its colour and texture taken from the
// style source for the item's style key, state and zoom (a texture turns
// the fill into a textured fill); or one band placemark
// (veld::LineSurfaceData) drawn as a ribbon between its two edges (or
// from its apex to its one edge) in the colour of its line style. Border
// lines are separate line components that the owner makes from
// PolygonBorderLines. The owner hands it the view's state each frame.
// Logic thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "scene/area/map_ground_overlay_component.h"

namespace veld {

inline constexpr int32_t kMapComponentKindPolygon = 16;
// The animation attributes the component reads: its scale (three
// components) and its opacity.
inline constexpr int32_t kPolygonScaleAttribute = kAnimAttrKeyTransform;
inline constexpr int32_t kPolygonOpacityAttribute = kAnimAttrKeyScalarA;
// Band edges are lifted this many world units above their heights.
inline constexpr double kBandHeightLift = 0.4;

// What a style source answers for a style key, state and zoom level.
struct FlatStyle {
  int32_t color = -1;  // 0xAARRGGBB
  vitrel::SmartPtr<vitrel::Texture> texture;
};
// (framework, style key, state, integer zoom, out style) -> whether the
// key has a style there.
using FlatStyleSource = std::function<bool(vitrel::Framework*, uint64_t, int32_t, int32_t, FlatStyle*)>;

// The border lines of an area: for each polygon its outer then its inner
// ring, as a whole when the ring has no index lists, else one line per index
// list of at least two indexes; a list with an index past the ring's points
// is dropped.
std::vector<MapDataPoints> PolygonBorderLines(const AreaData& area);

class MapPolygonComponent : public MapComponent {
 public:
  // A polygon; `hitAreaOnly` builds its fill without drawing it (it still
  // answers picks). A null area leaves the component empty.
  MapPolygonComponent(vitrel::SmartPtr<AreaData> area, FlatStyleSource styles, bool hitAreaOnly = false);
  // A band: the ribbon between its edges; nothing without edges.
  MapPolygonComponent(vitrel::SmartPtr<LineSurfaceData> band, FlatStyleSource styles);
  ~MapPolygonComponent() override;

  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // While ready: applies the animated scale and opacity and draws.
  void update(vitrel::LayoutParameter* layout) override;
  bool isInView(float zoom) const override;
  // Asks the style again for the state (the item's own for -1); a band
  // is ready only while its line style is found. True when it asked.
  bool UpdateStyleData(int32_t styleState) override;
  void applyAnimationAttributes() override;
  void createAnimationAttributes() override;

  // Whether the world point lies in the fill or the ribbon, for a clickable
  // item in view.
  bool pick(double x, double y) const;

  void setViewState(const FlatViewState& state) { view_ = state; }
  // Stencil test of the fill and the ribbon (0 off).
  void setStencil(uint8_t enabled, int16_t reference);
  bool isReady() const { return ready_; }
  bool isBand() const { return band_ != nullptr; }
  double opacity() const { return opacity_; }
  double scale() const { return scale_; }
  const canvas_2d::AreaMeshBuilder* fill() const { return fill_.get(); }
  const canvas_2d::OverlayMeshBuilder* ribbon() const { return ribbon_.get(); }

 private:
  bool textureFor(vitrel::Framework* framework, uint64_t key, int32_t state, canvas_2d::AreaTextureResult* out);
  MapData* item() const;
  canvas_2d::OverlayMeshCamera camera() const;

  vitrel::SmartPtr<AreaData> area_;
  vitrel::SmartPtr<LineSurfaceData> band_;
  FlatStyleSource styles_;
  std::unique_ptr<canvas_2d::AreaMeshBuilder> fill_;
  std::unique_ptr<canvas_2d::OverlayMeshBuilder> ribbon_;
  double opacity_ = 1.0;
  double scale_ = 1.0;
  bool ready_ = true;
  uint8_t stencil_enabled_ = 0;
  int16_t stencil_ref_ = 0;
  FlatViewState view_;
};

}  // namespace veld
