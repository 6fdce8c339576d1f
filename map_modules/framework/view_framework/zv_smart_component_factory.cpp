#include "map_modules/framework/view_framework/zv_smart_component_factory.h"

#include <memory>
#include <utility>

#include "scene/line_component/map_line_component.h"

namespace veld {

namespace {

// A component of a kind that keeps its item to itself (the line component),
// shown to the scene component manager with its item: every operation goes
// to the inner component.
class SceneItemComponent : public MapComponent {
 public:
  SceneItemComponent(const MapDataPtr& item, std::unique_ptr<MapComponent> inner)
      : MapComponent(item), m_inner(std::move(inner)) {
    setKind(m_inner->getKind());
  }
  void layout(vitrel::LayoutParameter* layout) override { m_inner->layout(layout); }
  void clearData() override { m_inner->clearData(); }
  void update(vitrel::LayoutParameter* layout) override { m_inner->update(layout); }
  // The line kind has no answer of its own (the base says no): a line
  // shows within its item's zoom range, as the area kinds do.
  bool isInView(float zoom) const override {
    if (m_inner->isInView(zoom)) return true;
    if (dynamic_cast<const MapLineComponent*>(m_inner.get()) == nullptr) return false;
    const MapData* data = getData();
    const int32_t level = static_cast<int32_t>(zoom);
    return data != nullptr && level >= data->getMinZoom() && level <= data->getMaxZoom();
  }
  bool UpdateStyleData(int32_t styleState) override { return m_inner->UpdateStyleData(styleState); }
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override {
    return m_inner->hitTest(framework, value, x, y);
  }
  bool CanCollision(vitrel::Framework* framework) const override { return m_inner->CanCollision(framework); }
  void DestroyGPUResource() override { m_inner->DestroyGPUResource(); }
  void resetData() override { m_inner->resetData(); }
  MapComponent* inner() const { return m_inner.get(); }

 private:
  std::unique_ptr<MapComponent> m_inner;
};

}  // namespace

std::shared_ptr<MapComponent> ViewSceneComponentFactory::MakeLine(vitrel::Framework* framework,
                                                                  const vitrel::SmartPtr<LineData>& line) {
  if (!line) return nullptr;
  return std::make_shared<SceneItemComponent>(line, std::make_unique<MapLineComponent>(framework, line));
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
