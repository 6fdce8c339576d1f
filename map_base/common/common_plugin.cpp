/*
 * Turns the type names of a map document into new objects, which callers get as raw pointers.
 * Layers, filters and layout nodes are chosen by exact name and an unknown name gives null, while
 * the scene, source and component factories ignore their type. CreateComponent reports the
 * process-wide component id with the host it builds, and FindOcclusionTester later searches the
 * view's component table under that same id. RegisterCommonPlugin enters the plugin under the name
 * "common".
 */
#include "map_base/common/common_plugin.h"

#include <string.h>

#include <memory>

#include "map_base/common/common_collision.h"
#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/preload_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/core/node/common_component_host.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/framework/scenes/component_table.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// A null type matches no name, so the factories fall through to null; strcmp itself must not be
// given a null pointer.
bool Is(const char* type, const char* name) { return type != nullptr && strcmp(type, name) == 0; }

}  // namespace

CommonPlugin::~CommonPlugin() = default;

MapCoreScene* CommonPlugin::CreateScene(const char* type) {
  (void)type;
  return new CommonScene();
}

MapCoreLayerBase* CommonPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                            MapCoreScene* scene) {
  (void)layerInfo;
  (void)id;
  (void)scene;
  MapCoreLayer* layer = nullptr;
  int32_t layerId = 0;
  if (Is(type, "mask")) {
    layer = new MaskLayer(GetFramework());
    layerId = kMaskLayerId;
  } else if (Is(type, "dynamic_mask")) {
    layer = new DynamicMaskLayer(GetFramework());
    layerId = kDynamicMaskLayerId;
  } else if (Is(type, "back")) {
    layer = new BackLayer(GetFramework());
    layerId = kBackLayerId;
  } else {
    return nullptr;
  }
  // CommonScene::GetMaskInfo looks its layer up by kMaskLayerId, so a mask layer given another id
  // here would no longer be found there.
  layer->SetId(layerId);
  return layer;
}

TileSource* CommonPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                       const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new ScreenSource();
}

void CommonPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kCommonTraceId, kCommonTraceName);
}

vitrel::Visitor* CommonPlugin::CreateFilter(const char* type) {
  if (Is(type, "screen_cull")) return new ScreenCullVisitor();
  if (Is(type, "lonlat_cull")) return new LonlatCullVisitor();
  if (Is(type, "world_cull")) return new WorldCullVisitor();
  if (Is(type, "quad_cull")) return new QuadCullVisitor();
  if (Is(type, "preload_cull")) return new PreloadCullVisitor();
  if (Is(type, "fill_cull")) return new FillCullVisitor();
  if (Is(type, "sort_cull")) return new SortCullVisitor();
  return nullptr;
}

// "dynamic_mask" is a layer type but not a node type, so asking for a node of that name gives
// null.
vitrel::LayoutNode* CommonPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  (void)id;
  (void)layer;
  if (Is(type, "mask")) return new MaskLayoutNode();
  if (Is(type, "back")) return new BackLayoutNode(GetFramework());
  return nullptr;
}

vitrel::ComponentHost* CommonPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetCommonComponentId();
  auto* host = new CommonComponentHost();
  // The collision dispatch of the view's scene kinds lives in this host.
  std::unique_ptr<vitrel::Component> collision = std::make_unique<CommonCollisionImp>(GetFramework());
  host->AddComponent(GetCommonCollisionKey(), collision);
  return host;
}

int32_t GetCommonComponentId() {
  // The first call draws the id and later calls repeat it, even when threads race for the first.
  // The number depends on how many ids were drawn before, so it must not be stored between runs.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

SceneComponent* FindOcclusionTester(const vitrel::Framework* framework) {
  // Each step may end in null: services that are null or of another class fail the cast, and the
  // table is then never asked.
  auto* core = dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
  vitrel::ComponentTable* table = core != nullptr ? core->GetPointLights().GetComponentTable() : nullptr;
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(GetCommonComponentId());
  // The local reference to the host ends on return, so the pointer handed out does not keep the
  // component alive.
  return host ? dynamic_cast<SceneComponent*>(host->GetComponent(DepthReadbackComponent::kKey)) : nullptr;
}

bool RegisterCommonPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  if (registry == nullptr) return false;
  vitrel::SmartPtr<CommonPlugin> plugin = vitrel::MakeSmart<CommonPlugin>();
  return registry->Register(framework, "common", plugin.Get());
}

}  // namespace maco
