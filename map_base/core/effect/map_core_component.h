// The map-core component of a view: what the map core's grids ask of the
// view beyond their data. It holds the POI gate, a function object that
// the POI grid asks before it updates while the label completeness check
// runs; without one there is no gate.
//
// Threads: the view's logic thread installs the gate and the grids ask it
// there.
#pragma once

#include <functional>
#include <utility>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class MapCoreComponent : public vitrel::RegistryObject {
 public:
  // True: the POI grids update this frame.
  using PoiGate = std::function<bool()>;

  MapCoreComponent() = default;
  ~MapCoreComponent() override = default;
  MapCoreComponent(const MapCoreComponent&) = delete;
  MapCoreComponent& operator=(const MapCoreComponent&) = delete;

  // An empty function removes the gate.
  void SetPoiGate(PoiGate gate) { poi_gate_ = std::move(gate); }
  bool HasPoiGate() const { return static_cast<bool>(poi_gate_); }
  // The gate's answer; true without a gate.
  bool PassPoiGate() const { return !poi_gate_ || poi_gate_(); }

 private:
  PoiGate poi_gate_;
};

inline constexpr vitrel::ServiceKey<MapCoreComponent> kMapCoreComponentService{vitrel::ServiceSlot::kMapCoreComponent};

// The component of `framework`, made and registered on first use; null
// without a framework or object registry.
inline vitrel::SmartPtr<MapCoreComponent> GetMapCoreComponentOf(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kMapCoreComponentService,
                                                   [] { return vitrel::MakeSmart<MapCoreComponent>(); });
}

// The component of `framework` when it has one; null otherwise.
inline vitrel::SmartPtr<MapCoreComponent> FindMapCoreComponent(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kMapCoreComponentService);
}

}  // namespace maco
