// Diagnostic dumps of a map view: the engine parameter dump (business data
// 1006: the view's status, its state machine, the render system's graphics
// parameters and the framework's frame parameters, as text) and the render
// statistics dump (business data 1033: batches, memory, frames, effects and
// the statistics records, as compact JSON).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Framework;
class RenderSystem;
class StateMachine;
class Value;
}  // namespace vitrel

namespace veld {

class IMapView;

// The render effects of a view's pipeline as its last layout left them.
struct MapViewEffectFigures {
  uint32_t effect = 0;            // the features the pipeline settings ask for (frame flags)
  uint32_t effectRunning = 0;     // the stages and light kinds the frame runs (feature word)
  bool hdr = false;               // the post effects' high-dynamic-range switch
  bool clusterLighting = false;   // clustered lighting is used this frame
  int32_t clusterLightCount = 0;  // lights the frame's light-grid query collected
};

// The cache counts of one tile layer service of a view.
struct MapViewCacheFigures {
  const char* name = "";
  const char* level1Key = "level1-count";
  int32_t level1Count = 0;
  int32_t tileCount = 0;
};

// What the dumps read of a view above this layer; the map view answers it
// with a part of its own, which it adds to its framework's service table
// under kMapViewDiagnosticsService.
class IMapViewDiagnostics : public vitrel::RegistryObject {
 public:
  ~IMapViewDiagnostics() override {}
  // The view's status record as text.
  virtual std::string dumpViewStatus() = 0;
  // The fluency records (false when there are none to give).
  virtual bool getFluencyRecords(std::vector<std::string>* out) = 0;
  virtual std::string getShowMapText() = 0;
  // Source and reason of the view's last render request.
  virtual int32_t getRefreshFrom() = 0;
  virtual int32_t getRefreshReason() = 0;
  // The device's figures: measured and set rates, frame loss rate.
  virtual float getRealFps() = 0;
  virtual int32_t getViewRenderFps() = 0;
  virtual int32_t getDeviceFps() = 0;
  virtual float getFrameLossRate() = 0;
  // The view pipeline's effects; false without a pipeline.
  virtual bool getEffectFigures(MapViewEffectFigures* out) = 0;
  // Whether the current mode and state match the user parameters' mode
  // rule (false without user parameters).
  virtual bool matchesPrezRule() = 0;
  // The label manager's count of the labels laid out in the current frame;
  // false without a label service.
  virtual bool getLabelCount(int32_t* out) = 0;
  // One entry per tile layer service the view has, in the dump's order.
  virtual void getCacheFigures(std::vector<MapViewCacheFigures>* out) = 0;
};

// The diagnostics of a view in its framework's service table.
inline constexpr vitrel::ServiceKey<IMapViewDiagnostics> kMapViewDiagnosticsService{
    vitrel::ServiceSlot::kMapViewDiagnostics};

// Result of the render statistics dump, handed to the observer.
struct RenderStatisticsResult {
  int32_t engineId = 0;
  std::string text;
};

// Output record of the engine parameter dump: the length (without the NUL)
// and, at byte 16, a block of length + 1 bytes (MemAlloc) that the caller
// frees.
struct EngineParamDumpOut {
  int32_t length = 0;
  int32_t reserved[3] = {0, 0, 0};
  char* text = nullptr;
};
static_assert(offsetof(EngineParamDumpOut, text) == 16, "the host reads the block at byte 16");

// Lines of the dump.
inline constexpr char kDumpOpenLine[] =
    "\n=============================================================================+\n";
inline constexpr char kDumpCloseLine[] =
    "=============================================================================-\n";
inline constexpr char kDumpSeparator[] =
    "------------------------------------------------------------------------------\n";

// The line of value `id` by its kind (empty for kinds 27 and above).
std::string DumpValueLine(int32_t id, const vitrel::Value& value);
void AppendStateMachine(std::string* out, const vitrel::StateMachine& states);
void AppendGraphicsParameter(std::string* out, const vitrel::RenderSystem& system);
void AppendFrameParameter(std::string* out, const vitrel::Framework& framework);
// The whole engine parameter dump of `view`.
std::string BuildEngineParamDump(IMapView* view);
// Copies `text` into `out` (a MemAlloc block); false when it cannot.
bool StoreEngineParamDump(const std::string& text, EngineParamDumpOut* out);

// The render statistics document of `view`, printed unformatted into
// `result`. True.
bool DumpRenderStatistics(IMapView* view, RenderStatisticsResult* result);
// The business-data functor of 1033: the dump goes to the observer as a
// RenderStatisticsResult (valueOut of onBusinessDataResult).
bool RenderStatisticsInfo_Msg_Functor(void* data, void* context);

}  // namespace veld
