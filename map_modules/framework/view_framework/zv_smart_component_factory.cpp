#include "map_modules/framework/view_framework/zv_smart_component_factory.h"

#include "scene/line_component/map_line_component.h"

namespace veld {

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLine(vitrel::Framework* framework,
                                                                  const vitrel::SmartPtr<LineData>& line) {
  if (!line) return nullptr;
  return std::make_shared<MapLineComponent>(framework, line);
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeCard(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakePoint(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeSurface(vitrel::Framework*,
                                                                     const vitrel::SmartPtr<AreaData>&,
                                                                     const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeGroundOverlay(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeParticle(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeSkeleton(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeModel(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLottie(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLight(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeGroup(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeWeatherEffect(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeIndicativeArrow(vitrel::Framework*, const MapDataPtr&) {
  return nullptr;
}

void ViewSceneComponentFactory::AddGroupMember(MapComponent*, std::shared_ptr<MapComponent>) {}

void ViewSceneComponentFactory::AdoptGroup(MapComponent*, MapComponent*) {}

bool ViewSceneComponentFactory::FindLineSurfaceStyle(vitrel::Framework*, const LineSurfaceData&, int32_t&) {
  return false;
}

void ViewSceneComponentFactory::BorderRings(const AreaData& area, std::vector<MapDataPoints>& rings) {
  for (const MapDataPolygon& polygon : area.polygons) {
    if (!polygon.outer.empty()) rings.push_back(polygon.outer);
    if (!polygon.inner.empty()) rings.push_back(polygon.inner);
  }
}

}  // namespace veld
