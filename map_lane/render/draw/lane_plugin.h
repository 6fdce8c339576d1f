// The lane scene type's map-core plugin ("lane"): a configuration's lane
// scenes (15, and 31 for low-level navigation) are lane render scenes with
// the lane data source ("lane_source"), a lane loader ("lane_loader") whose
// local provider is the source's lane provider, lane layers ("lane_layer",
// ids 55 to 67) and the lane layout node ("lane_layout") on the layers that
// draw.
//
// A lane scene loads tiles only once a lane view is attached to it: the
// owner id its tasks serve and the lane data service its provider asks.
// AttachLaneView does that for every lane scene of a framework.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/config/map_core_plugin.h"
#include "map_lane/service/lane_overlay_registry.h"

namespace vitrel {
class Framework;
}

namespace lane {

class ILaneDataService;

inline constexpr char kLanePluginName[] = "lane";
inline constexpr char kLaneLayerName[] = "lane_layer";
inline constexpr char kLaneLoaderName[] = "lane_loader";
// Loader keys of the frame task runner, one per lane scene id.
inline constexpr int32_t kLaneLoaderKeyMain = 115;
inline constexpr int32_t kLaneLoaderKeyLowLevel = 131;

class CZvLanePlugin : public maco::MapCorePlugin {
 public:
  CZvLanePlugin();
  ~CZvLanePlugin() override;

  // A lane render scene for any type (the builder sets its id).
  maco::MapCoreScene* CreateScene(const char* type) override;
  // "lane_layer" of a lane scene: a map-core layer with the given id; none
  // otherwise.
  maco::MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id,
                                      maco::MapCoreScene* scene) override;
  // "lane_source" of a lane scene; none otherwise.
  maco::TileSource* CreateSource(const char* type, maco::MapCoreScene* scene, const char* levels,
                                 const char* indexInfo) override;
  // "lane_loader" of a lane source: a loader of data type 12 whose local
  // provider is the source's; none otherwise.
  maco::TileLoader* CreateLoader(const char* type, const char* id, maco::TileSource* source) override;
  // "lane_layout" of a lane layer: the lane layout node of the layer's id.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, maco::MapCoreLayerBase* layer) override;
};

// Registers the lane class names and a lane plugin under "lane" (a name
// keeps its first plugin); false when the name was taken or the registry is
// null.
bool RegisterLanePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework);

// Attaches a lane view to every lane scene of `framework`: the owner id its
// tasks serve (not 0), and the data service (not owned; it must outlive the
// scenes or be detached with null) becomes the framework's lane service,
// which the sources' providers and the parsers ask. A scene
// culls lane keys only with a lane view; whether it shows lanes stays the
// network state's and the zoom's. With a null service the scenes stop
// loading (their owner id goes back to 0). The number of lane scenes
// attached. The scenes draw the overlays of `overlays` (the view's lane
// overlay registry; none with a null service) in their lane layers.
int32_t AttachLaneView(vitrel::Framework* framework, ILaneDataService* service, uint32_t ownerId,
                       std::shared_ptr<LaneOverlayRegistry> overlays = nullptr);

}  // namespace lane
