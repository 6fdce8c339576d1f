/*
 * Supplies the road parts that the map core asks a plugin for by type or name. Scenes, layers and
 * layout nodes come from process-wide factories kept behind one lock, while the source, loader,
 * component host and line styles are made here. CreateScene stamps the scene with the road id, and
 * RoadSceneComponent::AttachScene later checks that id before it adds the scene interface and a
 * render-layer node. The interface answers cache and readiness questions straight from the road
 * source.
 */
#include "map_base/roads/road/road_plugin.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/roads/road/road_source.h"
#include "render/base/class_registry.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/render_layer.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr char kRoadNormalStyleName[] = "RoadNormalStyleLayer";
constexpr char kRoadZLevelStyleName[] = "RoadZLevelStyleLayer";
constexpr char kLoaderTypeName[] = "loader";
constexpr char kRoadPluginName[] = "road";
constexpr char kRoadSourceAttrName[] = "road_source_attr";
constexpr int kHexBase = 16;

// The lock guards the three functions below. The setters and the Create methods of RoadPlugin both
// take it.
struct RoadPluginFactorySet {
  std::mutex lock;
  RoadPlugin::SceneFactory scene;
  RoadPlugin::LayerFactory layer;
  RoadPlugin::LayoutNodeFactory layout_node;
};

// Allocated once and never deleted, so the factories stay usable while other static objects are
// being destroyed at exit.
RoadPluginFactorySet& RoadPluginFactories() {
  static RoadPluginFactorySet* factories = new RoadPluginFactorySet();
  return *factories;
}

// Accepts the text only when strtof consumes all of it: "2.5" gives 2.5, while "2.5px" and an
// empty text are refused. On a refusal `out` keeps its value.
bool ParseRoadStyleFloat(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtof sets errno on a range error but does not reset it on success, so a leftover value would
  // make a good number fail.
  errno = 0;
  const float value = strtof(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *out = value;
  return true;
}

// Reads up to 32 bits of hexadecimal ARGB: "0xFF336699" and "FF336699" give the same colour, and
// "336699" gives alpha 0 because the top byte is missing. On a refusal `out` is not written.
bool ParseRoadStyleColor(const std::string& text, float out[4]) {
  const char* begin = text.c_str();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) begin += 2;
  // strtoull would accept a sign and wrap a negative number round, so a sign is refused here, as
  // is an empty text.
  if (*begin == '\0' || *begin == '-' || *begin == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = strtoull(begin, &end, kHexBase);
  // unsigned long long has at least 64 bits, so a number with too many digits shows up as a value
  // above 0xFFFFFFFF instead of being cut to its low 32 bits.
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
  veld::ColorARGBToFloat4(static_cast<uint32_t>(value), out);
  return true;
}

}  // namespace

// --- RoadLineStyle ---

RoadLineStyle::RoadLineStyle() = default;

RoadLineStyle::~RoadLineStyle() = default;

void RoadLineStyle::Parse(const MapConfigStylePairs& pairs) {
  // The helpers write on success alone, so a value that fails leaves the field at its default or
  // at what an earlier pair gave it.
  for (const auto& pair : pairs) {
    if (pair.first == "innerWidth") {
      ParseRoadStyleFloat(pair.second, &inner_width);
    } else if (pair.first == "outerWidth") {
      ParseRoadStyleFloat(pair.second, &outer_width);
    } else if (pair.first == "innerColor") {
      ParseRoadStyleColor(pair.second, inner_color);
    } else if (pair.first == "outerColor") {
      ParseRoadStyleColor(pair.second, outer_color);
    }
  }
}

// --- RoadSceneInterface ---

RoadSceneInterface::RoadSceneInterface(RoadSource* source) : source_(source) {}

RoadSceneInterface::~RoadSceneInterface() = default;

bool RoadSceneInterface::SetCacheCapacity(uint32_t count) {
  GridTable* group = source_ != nullptr ? source_->GetKeyGroup(kRoadDataType) : nullptr;
  if (group == nullptr) return false;
  group->SetCapacity(count);
  return true;
}

// Answers false, with no change made, when there is no source or the source has no traffic key
// group.
bool RoadSceneInterface::SetTrafficCacheCapacity(uint32_t count) {
  GridTable* group = source_ != nullptr ? source_->GetTrafficKeyGroup() : nullptr;
  if (group == nullptr) return false;
  group->SetCapacity(count);
  return true;
}

bool RoadSceneInterface::SetSortCallback(int32_t data_type, GridTable::FrameFilter callback) {
  GridTable* group = source_ != nullptr ? source_->GetKeyGroup(data_type) : nullptr;
  if (group == nullptr) return false;
  group->SetFrameFilter(std::move(callback));
  return true;
}

bool RoadSceneInterface::GetGridCount(uint32_t* count) const {
  if (count == nullptr || source_ == nullptr) return false;
  *count = static_cast<uint32_t>(source_->GetVisibleGrids()->Count());
  return true;
}

// A data type without a key group is no error: the count becomes 0 and the answer is true. False
// means that `count` or the source is null.
bool RoadSceneInterface::GetCacheCount(uint32_t* count, uint32_t* other, int32_t data_type) const {
  if (count == nullptr || source_ == nullptr) return false;
  GridTable* group = source_->GetKeyGroup(data_type);
  *count = group != nullptr ? static_cast<uint32_t>(group->Count()) : 0u;
  if (other != nullptr) *other = 0;
  return true;
}

uint32_t RoadSceneInterface::GetDataVersion(int32_t data_type) const {
  TileSourceAttr* attributes = source_ != nullptr ? source_->GetSourceAttr() : nullptr;
  return attributes != nullptr ? attributes->GetDataVersion(data_type) : 0;
}

// One grid is enough to make the answer false: a grid that is not a common grid, has no current
// resource yet, or is in a state other than complete or no-data. A tile without data counts as
// ready because nothing more will be drawn for it.
bool RoadSceneInterface::AreAllGridsReady() const {
  if (source_ == nullptr) return false;
  TileGroup* group = source_->GetVisibleGrids();
  const size_t count = group->Count();
  if (count == 0) return false;
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
    if (resource == nullptr) return false;
    const int32_t state = resource->GetState();
    if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
  }
  return true;
}

// --- RoadSceneComponent ---

int32_t RoadSceneComponent::ComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

RoadSceneComponent::RoadSceneComponent() = default;

RoadSceneComponent::~RoadSceneComponent() = default;

void RoadSceneComponent::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* map_scene = dynamic_cast<MapCoreScene*>(scene);
  if (map_scene == nullptr || map_scene->GetId() != kRoadSceneId) return;
  auto* source = dynamic_cast<RoadSource*>(map_scene->GetSource());
  // Also the guard against a second attach: once the interface is present the method leaves here,
  // so no second render-layer node is made either.
  if (source == nullptr || GetComponent(RoadSceneInterface::kKey) != nullptr) return;
  std::unique_ptr<vitrel::Component> road_interface = std::make_unique<RoadSceneInterface>(source);
  AddComponent(RoadSceneInterface::kKey, road_interface);
  // The road scene's render-layer node, at the road slot of the view's
  // table, bound to the scene and started: the road layers' queues reach
  // the frame through it.
  vitrel::Framework* framework = map_scene->GetFramework();
  vitrel::RenderLayerTable* table = framework != nullptr ? framework->GetRenderLayerTable() : nullptr;
  // Without a framework or table the interface added above stays, so other controllers can still
  // reach the source.
  if (table == nullptr) return;
  vitrel::SmartPtr<vitrel::RenderLayerNode> node = vitrel::MakeSmart<vitrel::RenderLayerNode>();
  // The slot is claimed before Bind and Start. A refused node is neither bound nor started and
  // goes away with its smart pointer.
  if (table->Add(vitrel::kRenderLayerSlotRoad, node.Get()) == vitrel::kRenderLayerRefused) return;
  node->Bind(map_scene);
  node->Start();
}

// --- RoadPlugin ---

RoadPlugin::RoadPlugin() = default;

RoadPlugin::~RoadPlugin() = default;

void RoadPlugin::SetSceneFactory(SceneFactory factory) {
  std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
  RoadPluginFactories().scene = std::move(factory);
}

void RoadPlugin::SetLayerFactory(LayerFactory factory) {
  std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
  RoadPluginFactories().layer = std::move(factory);
}

void RoadPlugin::SetLayoutNodeFactory(LayoutNodeFactory factory) {
  std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
  RoadPluginFactories().layout_node = std::move(factory);
}

// The factory is copied under the lock and called after the lock is released. std::mutex is not
// recursive, so a factory that itself called a setter or a Create method would otherwise block.
// Without a factory the answer is null.
MapCoreScene* RoadPlugin::CreateScene(const char* type) {
  SceneFactory factory;
  {
    std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
    factory = RoadPluginFactories().scene;
  }
  MapCoreScene* scene = factory ? factory(type) : nullptr;
  // AttachScene compares this id with kRoadSceneId; a scene without it gets no road interface and
  // no render-layer node.
  if (scene != nullptr) scene->SetId(kRoadSceneId);
  return scene;
}

// Works like CreateScene, with a copy under the lock and the call outside it, but leaves the
// layer's id and settings to the factory.
MapCoreLayerBase* RoadPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                          MapCoreScene* scene) {
  LayerFactory factory;
  {
    std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
    factory = RoadPluginFactories().layer;
  }
  return factory ? factory(type, layerInfo, id, scene) : nullptr;
}

TileSource* RoadPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new RoadSource();
}

void RoadPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kRoadTraceId, kRoadTraceName);
}

TileLoader* RoadPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  // Any type other than "loader", null included, gets no loader.
  if (type == nullptr || strcmp(type, kLoaderTypeName) != 0) return nullptr;
  // Traffic arrives with the road tiles; its cache makes no grid data.
  return MakeTileLoader(GetFramework(), kRoadLoaderKey, {kRoadDataType, true},
                        {{kRoadSprDataType, true}, {kRoadTrafficDataType, true, false}});
}

vitrel::LayoutNode* RoadPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  LayoutNodeFactory factory;
  {
    std::lock_guard<std::mutex> lock(RoadPluginFactories().lock);
    factory = RoadPluginFactories().layout_node;
  }
  return factory ? factory(type, id, layer) : nullptr;
}

vitrel::ComponentHost* RoadPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = RoadSceneComponent::ComponentId();
  return new RoadSceneComponent();
}

vitrel::RefCounted* RoadPlugin::CreateStyle(const char* name, const MapConfigStylePairs& pairs) {
  // The base is asked first and its style wins, even for the two road style names tested below.
  // The base also receives a null name, as the null check comes after this call.
  if (vitrel::RefCounted* style = MapCorePlugin::CreateStyle(name, pairs)) return style;
  if (name == nullptr) return nullptr;
  if (strcmp(name, kRoadNormalStyleName) != 0 && strcmp(name, kRoadZLevelStyleName) != 0) return nullptr;
  auto* style = new RoadLineStyle();
  style->Parse(pairs);
  return style;
}

// call_once lets several threads or views register at the same time while the creator is added a
// single time per process.
void RegisterRoadClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(
        kRoadSourceAttrName, []() -> vitrel::RefCounted* { return new TileSourceAttr(); });
  });
}

bool RegisterRoadPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  // Done before the null check, so a call without a registry still registers the classes although
  // it answers false.
  RegisterRoadClasses();
  if (registry == nullptr) return false;
  auto plugin = vitrel::MakeSmart<RoadPlugin>();
  return registry->Register(framework, kRoadPluginName, plugin.Get());
}

}  // namespace maco
