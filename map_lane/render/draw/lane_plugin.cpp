/*
 * Builds the lane objects that a map configuration names, then connects the finished scenes to a
 * view's lane data. Apart from scene creation, each factory method checks both the type name and
 * the concrete class of the parent it is given, and answers null on a mismatch. The pieces
 * therefore chain: a scene yields layers and a source, the source yields the loader, and a layer
 * yields its layout node. AttachLaneView comes after that: it finds the scenes by id, so scenes
 * created later are not attached by an earlier call.
 */
#include "map_lane/render/draw/lane_plugin.h"

#include <string.h>

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_lane/render/draw/lane_layout_node.h"
#include "map_lane/render/grid/lane_data_source.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace lane {

CZvLanePlugin::CZvLanePlugin() = default;

CZvLanePlugin::~CZvLanePlugin() = default;

maco::MapCoreScene* CZvLanePlugin::CreateScene(const char* type) {
  (void)type;
  return new CZvLaneRenderScene();
}

maco::MapCoreLayerBase* CZvLanePlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                                   maco::MapCoreScene* scene) {
  (void)layerInfo;
  auto* lanes = dynamic_cast<CZvLaneRenderScene*>(scene);
  if (type == nullptr || strcmp(type, kLaneLayerName) != 0 || lanes == nullptr) return nullptr;
  const int32_t layerId = id != nullptr ? maco::ConfigTextToInt(id) : kLaneLayerFirst;
  if (layerId < kLaneLayerFirst || layerId > kLaneLayerLast) {
    LANE_RENDER_LOG(kLaneSceneTag, "lane layer id %d outside %d..%d", layerId, kLaneLayerFirst, kLaneLayerLast);
    return nullptr;
  }
  auto* layer = new CZvLaneLayer(GetFramework(), lanes);
  // CreateLayoutNode reads this id back to choose the node's pass, so it must be set before the
  // layer is handed out.
  layer->SetId(layerId);
  return layer;
}

maco::TileSource* CZvLanePlugin::CreateSource(const char* type, maco::MapCoreScene* scene, const char* levels,
                                              const char* indexInfo) {
  (void)levels;
  (void)indexInfo;
  if (type == nullptr || strcmp(type, kLaneSourceClassName) != 0 ||
      dynamic_cast<CZvLaneRenderScene*>(scene) == nullptr) {
    return nullptr;
  }
  return new CZvLaneRenderDataSource();
}

maco::TileLoader* CZvLanePlugin::CreateLoader(const char* type, const char* id, maco::TileSource* source) {
  (void)id;
  auto* lanes = dynamic_cast<CZvLaneRenderDataSource*>(source);
  if (type == nullptr || strcmp(type, kLaneLoaderName) != 0 || lanes == nullptr ||
      lanes->GetDataProvider() == nullptr) {
    return nullptr;
  }
  auto loader = vitrel::MakeSmart<maco::TileLoader>(static_cast<int32_t>(kLaneDataTypeMain));
  const CZvLaneRenderScene* scene = lanes->GetLaneScene();
  // A source that has no lane scene yet gets the main scene's loader key.
  const bool lowLevel = scene != nullptr && scene->GetId() == kLaneSceneIdLowLevel;
  loader->SetType(lowLevel ? kLaneLoaderKeyLowLevel : kLaneLoaderKeyMain);
  loader->AddLocalProvider(lanes->GetDataProvider());
  // The caller receives the creation reference.
  return loader.Detach();
}

vitrel::LayoutNode* CZvLanePlugin::CreateLayoutNode(const char* type, const char* id, maco::MapCoreLayerBase* layer) {
  auto* lanes = dynamic_cast<CZvLaneLayer*>(layer);
  if (type == nullptr || strcmp(type, kLaneLayoutNodeName) != 0 || lanes == nullptr) return nullptr;
  auto* node = new CZvLaneLayoutNode(GetFramework(), lanes->GetLaneScene(), lanes->GetId());
  // The configured id names the node only; its pass and overlay target come from the layer's id
  // given to the constructor.
  if (id != nullptr) node->SetId(maco::ConfigTextToInt(id));
  return node;
}

bool RegisterLanePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  // Runs before the null check, so the lane class names are registered even when the call returns
  // false.
  RegisterLaneRenderClasses();
  if (registry == nullptr) return false;
  auto plugin = vitrel::MakeSmart<CZvLanePlugin>();
  return registry->Register(framework, kLanePluginName, plugin.Get());
}

int32_t AttachLaneView(vitrel::Framework* framework, ILaneDataService* service, uint32_t ownerId,
                       std::shared_ptr<LaneOverlayRegistry> overlays) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  // A service with owner id 0 is refused before the framework's service is touched, while a null
  // service may come with any owner id, since it means detaching.
  if (scenes == nullptr || (service != nullptr && ownerId == 0)) return 0;
  // The lane tile loads and the parser find the lane data through the
  // framework they run for.
  SetFrameworkLaneService(framework, service);
  int32_t attached = 0;
  for (const int32_t id : {kLaneSceneIdMain, kLaneSceneIdLowLevel}) {
    vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(id);
    auto* scene = dynamic_cast<CZvLaneRenderScene*>(found.Get());
    if (scene == nullptr) continue;
    auto* source = dynamic_cast<CZvLaneRenderDataSource*>(scene->GetSource());
    if (source == nullptr || source->GetDataProvider() == nullptr) continue;
    const uint32_t owner = service != nullptr ? ownerId : 0;
    // The attached-scene table follows the owner id of a started scene.
    const bool restart = scene->IsStarted();
    // The scene shuts down under its old owner id and starts again only once the new id and
    // registry are set. A scene that was not running just keeps the new values.
    if (restart) scene->OnShut();
    scene->SetOwnerId(owner);
    scene->SetLaneOverlayRegistry(service != nullptr ? overlays : nullptr);
    if (restart) scene->OnStart();
    ++attached;
  }
  return attached;
}

}  // namespace lane
