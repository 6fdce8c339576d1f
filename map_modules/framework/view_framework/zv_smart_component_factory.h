// The components a view's smart-map scene makes of its scene data items:
// the real line component for lines and border lines, the polygon
// component for area surfaces, both drawn in the colour of the item's
// scene style; the kinds whose components the view cannot make yet answer
// null, so their items stay without a component.
//
// Threads: components are made on the logic thread and on the scene
// parse's pool thread; the style source is set and asked on the logic
// thread only (styles are asked in the cull's update step).
#pragma once

#include <stdint.h>

#include <functional>

#include "scene/area/map_polygon_component.h"
#include "smartmap/scene_component_factory.h"

namespace veld {

class ViewSceneComponentFactory : public smartmap::SceneComponentFactory {
 public:
  // (item style key, style state, out style) -> whether an open scene
  // has a style of that key.
  using SceneStyleSource = std::function<bool(int64_t, int32_t, FlatStyle*)>;

  // The styles of the view's open scenes (empty: none; lines and surfaces
  // then draw nothing). Its owner clears it before it goes.
  void SetStyleSource(SceneStyleSource source);
  bool FindSceneStyle(int64_t styleKey, int32_t styleState, FlatStyle* out) const;

  std::shared_ptr<MapComponent> MakeLine(vitrel::Framework* framework, const vitrel::SmartPtr<LineData>& line) override;

  std::shared_ptr<MapComponent> MakeSurface(vitrel::Framework* framework, const vitrel::SmartPtr<AreaData>& area,
                                            const MapDataPtr& source) override;

  // Placeholder: the point and card components of the smart map, the
  // ground-overlay, particle, skeleton, model, Lottie, light,
  // group, weather and arrow components are not made through the view
  // yet; each answers null (nothing is registered for the item).
  std::shared_ptr<MapComponent> MakeCard(vitrel::Framework* framework, const MapDataPtr& point) override;
  std::shared_ptr<MapComponent> MakePoint(vitrel::Framework* framework, const MapDataPtr& point) override;
  std::shared_ptr<MapComponent> MakeGroundOverlay(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeParticle(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeSkeleton(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeModel(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeLottie(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeLight(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeGroup(vitrel::Framework* framework, const MapDataPtr& group) override;
  std::shared_ptr<MapComponent> MakeWeatherEffect(vitrel::Framework* framework, const MapDataPtr& item) override;
  std::shared_ptr<MapComponent> MakeIndicativeArrow(vitrel::Framework* framework, const MapDataPtr& item) override;
  void AddGroupMember(MapComponent* group, std::shared_ptr<MapComponent> member) override;
  void AdoptGroup(MapComponent* group, MapComponent* previous) override;
  // Placeholder: the view has no table of the smart map's line styles
  // yet; no style is found, so line surfaces make nothing.
  bool FindLineSurfaceStyle(vitrel::Framework* framework, const LineSurfaceData& line, int32_t& kindByte) override;
  // The outer and the inner ring of every polygon that has one.
  void BorderRings(const AreaData& area, std::vector<MapDataPoints>& rings) override;

 private:
  SceneStyleSource m_styles;
};

}  // namespace veld
