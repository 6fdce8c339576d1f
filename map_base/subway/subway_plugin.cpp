/*
 * Connects the subway scene type to the map core as a plugin. RegisterSubwayPlugin registers the
 * class creators and then a SubwayPlugin, whose Create methods make the scene, layers, source,
 * loader, layout nodes and scene component. Once attached to a subway scene, that component adds a
 * SubwaySceneInterface, through which callers reach the source's tile tables. The interface keeps
 * a plain pointer to the source, so the source must outlive it.
 */
#include "map_base/subway/subway_plugin.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "map_base/areas/polygon/polygon_hooks.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_layers.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "map_base/subway/subway_scene.h"
#include "map_base/subway/subway_source.h"
#include "render/base/class_registry.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// The one type name that CreateLoader accepts.
constexpr char kSubwayLoaderName[] = "loader";
constexpr char kSubwayPluginName[] = "subway";
constexpr char kSubwaySceneClassName[] = "subway";
constexpr char kSubwaySourceAttrName[] = "subway_source_attr";

}  // namespace

// --- SubwaySceneInterface ---

SubwaySceneInterface::SubwaySceneInterface(SubwaySource* source) : source_(source) {}

SubwaySceneInterface::~SubwaySceneInterface() = default;

// A negative count is refused because the cast to unsigned would turn -1 into 4294967295. Zero is
// passed on.
bool SubwaySceneInterface::SetCacheCapacity(int32_t count) {
  GridTable* group = source_ != nullptr ? source_->GetKeyGroup() : nullptr;
  if (group == nullptr || count < 0) return false;
  group->SetCapacity(static_cast<uint32_t>(count));
  return true;
}

// False means there is no source or key group, and the callback is then dropped.
bool SubwaySceneInterface::SetSortCallback(GridTable::FrameFilter callback) {
  GridTable* group = source_ != nullptr ? source_->GetKeyGroup() : nullptr;
  if (group == nullptr) return false;
  group->SetFrameFilter(std::move(callback));
  return true;
}

// Having no visible group is a valid answer of 0 with true; false means that count was not
// written.
bool SubwaySceneInterface::GetGridCount(uint32_t* count) const {
  if (count == nullptr || source_ == nullptr) return false;
  vitrel::SmartPtr<TileGroup> group(source_->GetVisibleGrids());
  *count = group != nullptr ? static_cast<uint32_t>(group->Count()) : 0u;
  return true;
}

// A data type without a table counts as 0 and still gives true. The optional second output is set
// to 0, and on false neither output is touched.
bool SubwaySceneInterface::GetCacheCount(uint32_t* count, uint32_t* other, int32_t data_type) const {
  if (count == nullptr || source_ == nullptr) return false;
  GridTable* group = source_->GetGridTable(static_cast<uint32_t>(data_type));
  *count = group != nullptr ? static_cast<uint32_t>(group->Count()) : 0u;
  if (other != nullptr) *other = 0;
  return true;
}

// --- SubwaySceneComponent ---

SubwaySceneComponent::SubwaySceneComponent() = default;

SubwaySceneComponent::~SubwaySceneComponent() = default;

// A scene of another class or type code is ignored before the base attaches it, so the component
// stays unattached.
void SubwaySceneComponent::AttachScene(vitrel::Scene* scene) {
  auto* subway = dynamic_cast<SubwayScene*>(scene);
  if (subway == nullptr || subway->GetTypeCode() != kSubwaySceneTypeCode) return;
  vitrel::ComponentHost::AttachScene(scene);
  auto* source = dynamic_cast<SubwaySource*>(subway->GetSource());
  // The key lookup keeps a repeated attach from adding a second interface.
  if (source == nullptr || GetComponent(SubwaySceneInterface::kKey) != nullptr) return;
  // A refused interface goes with the pointer here.
  std::unique_ptr<vitrel::Component> subway_interface = std::make_unique<SubwaySceneInterface>(source);
  AddComponent(SubwaySceneInterface::kKey, subway_interface);
}

// --- SubwayPlugin ---

SubwayPlugin::SubwayPlugin() = default;

SubwayPlugin::~SubwayPlugin() = default;

// The id is drawn on the first call and stays the same for the rest of the process. The language
// makes this first initialisation thread-safe.
int32_t SubwayPlugin::ComponentTypeId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

// The type name is not used: any request gives a new subway scene.
MapCoreScene* SubwayPlugin::CreateScene(const char* type) {
  (void)type;
  auto* scene = new SubwayScene();
  scene->SetId(kSubwaySceneTypeCode);
  return scene;
}

// The id comes as configuration text and is converted to a number for the layer.
MapCoreLayerBase* SubwayPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                            MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  return CreateSubwayLayer(type, GetFramework(), ConfigTextToInt(id));
}

TileSource* SubwayPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                       const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new SubwaySource();
}

void SubwayPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kSubwayTraceId, kSubwayTraceName);
}

// Any type other than the loader name gives null; the null test must come first because strcmp
// needs a valid string.
TileLoader* SubwayPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kSubwayLoaderName) != 0) return nullptr;
  TileLoader* loader =
      MakeTileLoader(GetFramework(), kSubwayLoaderKey, {kSubwayDataType, true}, {{kSubwayIndexDataType}});
  // Subway tiles and index tiles form separate batches and tasks.
  loader->SetResourceTypeFunction([](vitrel::GraphicsResource* resource) -> int32_t {
    // The function captures nothing, so it does not depend on the plugin's lifetime. A resource
    // that is neither an index nor a tile, or is null, is grouped with the subway tiles.
    if (auto* index = dynamic_cast<IndexBaseResource*>(resource)) return index->GetDataType();
    if (auto* tile = dynamic_cast<CZvCommonGridResource*>(resource)) return tile->GetDataType();
    return kSubwayDataType;
  });
  return loader;
}

// An unknown type gives null, which is passed on; only a real node gets its id.
vitrel::LayoutNode* SubwayPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  (void)layer;
  SubwayLayoutNodeBase* node = CreateSubwayLayoutNode(type, GetFramework());
  if (node != nullptr) node->SetId(ConfigTextToInt(id));
  return node;
}

// The component is returned unattached; it does its work when AttachScene is called.
vitrel::ComponentHost* SubwayPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = ComponentTypeId();
  return new SubwaySceneComponent();
}

// Registration may be asked for once per framework, but the class registry is shared, so the
// creators are registered a single time. The layout-node call is used here for a scene and a
// source attribute as well.
void RegisterSubwayClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    vitrel::ClassRegistry* registry = vitrel::ClassRegistry::Get();
    registry->RegisterLayoutNodeCreator(kSubwaySceneClassName,
                                        []() -> vitrel::RefCounted* { return new SubwayScene(); });
    registry->RegisterLayoutNodeCreator(kSubwaySourceAttrName,
                                        []() -> vitrel::RefCounted* { return new TileSourceAttr(); });
  });
}

// The classes and polygon hooks are set up even when there is no registry and the result is false.
bool RegisterSubwayPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  RegisterSubwayClasses();
  // The station areas are drawn by the polygon rules.
  InstallPolygonHooks();
  if (registry == nullptr) return false;
  // The local reference ends with this function, so the plugin lives on only through a reference
  // held by the registry.
  auto plugin = vitrel::MakeSmart<SubwayPlugin>();
  return registry->Register(framework, kSubwayPluginName, plugin.Get());
}

}  // namespace maco
