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

// The status record of a view: what a status report tells of it (its
// camera, shown layers, mode state and the figures of its last logic and
// render frames); the view's status board publishes it (map_view_status.h).
struct MapViewStatusVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct MapViewStatusRecord {
  // Camera.
  float zoom = 0.0f;
  float roll = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float fovy = 0.0f;
  float aspect = 0.0f;
  float zn = 0.0f;
  float zf = 0.0f;
  float projectX = 0.0f;
  float projectY = 0.0f;
  MapViewStatusVector right;
  MapViewStatusVector up;
  MapViewStatusVector direct;
  double boundLeft = 0.0;
  double boundTop = 0.0;
  double boundWidth = 0.0;
  double boundHeight = 0.0;
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  // Map mode state.
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  // The device's context (filled by the reader from the device).
  bool makeCurrent = false;
  bool swapBuffer = false;
  int32_t mcFailCount = 0;
  // Render system and framework.
  bool rsInit = false;
  bool fwValid = false;
  bool resCreated = false;
  // The last render drew into the view's own frame buffer.
  bool enterFbo = false;
  // Layers shown.
  bool regionShow = false;
  bool buildShow = false;
  bool poiShow = false;
  bool labelShow = false;
  bool roadShow = false;
  bool roadFadeIn = false;
  bool roadLayout = false;
  bool regionLayout = false;
  // Frames: the render system's frame number, then the last render's and
  // the last logic step's (cull) begin time, frame count and duration.
  uint64_t frame = 0;
  uint64_t renderBegin = 0;
  uint64_t renderFrame = 0;
  uint64_t renderTime = 0;
  uint64_t cullBegin = 0;
  uint64_t cullFrame = 0;
  uint64_t cullTime = 0;
  int32_t numBatch = 0;
  int32_t numPrimitive = 0;
  int32_t usedVideoMemory = 0;
  int32_t renderError = 0;
  int32_t roadVersion = 0;
  int32_t groupVersion = 0;
  int32_t roadTileTotal = 0;
  int32_t standardTileTotal = 0;
  int32_t poiTileTotal = 0;
  uint32_t network = 0;
  bool visible = false;
  bool stateProcessMap = false;
  // The viewport (x, y, width, height) and the engine parameters.
  int32_t viewport[4] = {0, 0, 0, 0};
  float resolution = 0.0f;
  int32_t grade = 0;
  int32_t effect = 0;
};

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
