// What the engine's diagnostic dumps read of a map view, kept apart from the
// view: its status text and debug snapshot (through the view-state dumper
// it owns), the statistics records, render request figures, device rates,
// the effects of its pipeline, its label count and the cache counts of its
// tile layers. A counted part of the view, which adds it to its framework's
// service table (kMapViewDiagnosticsService), where the dumps find it.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/map_engine_dumps.h"

namespace veld {

struct MapViewStatusRecord;

class IMapViewOwner;
class MapViewStateDumper;
struct MapViewDebugInfo;

class MapViewDiagnostics : public IMapViewDiagnostics {
 public:
  explicit MapViewDiagnostics(IMapViewOwner& view);
  ~MapViewDiagnostics() override;
  MapViewDiagnostics(const MapViewDiagnostics&) = delete;
  MapViewDiagnostics& operator=(const MapViewDiagnostics&) = delete;

  // --- IMapViewDiagnostics -----------------------------------------------------
  std::string dumpViewStatus() override;
  bool getFluencyRecords(std::vector<std::string>* out) override;
  std::string getShowMapText() override;
  int32_t getRefreshFrom() override;
  int32_t getRefreshReason() override;
  float getRealFps() override;
  int32_t getViewRenderFps() override;
  int32_t getDeviceFps() override;
  float getFrameLossRate() override;
  bool getEffectFigures(MapViewEffectFigures* out) override;
  bool matchesPrezRule() override;
  bool getLabelCount(int32_t* out) override;
  void getCacheFigures(std::vector<MapViewCacheFigures>* out) override;
  // Logic thread: the tile layers' part of the status record: the road and
  // region (standard area) layout flags (every visible tile of the layer is
  // laid out), the road data version and the style's group version, and
  // the road, standard and POI tile totals of the frame. A layer the view
  // does not have leaves its fields as they are.
  void fillLayerStatus(MapViewStatusRecord* record);

  // The debug snapshot: marker 3647852, filled by the view-state dumper
  // (marker kDebugInfoFilling alone while the view has none).
  void collectViewState(MapViewDebugInfo& record);
  // The dumper of a view with a framework (construction), and its end
  // (destruction).
  void createStateDumper();
  void releaseStateDumper();
  MapViewStateDumper* getStateDumper() const { return m_stateDumper.get(); }

 private:
  IMapViewOwner& m_view;
  std::unique_ptr<MapViewStateDumper> m_stateDumper;
};

}  // namespace veld
