/*
 * Creates the parts of the standard map scene on request: scene, source, loader, layers, styles
 * and a scene component, with layout nodes passed on to the installed hook. When the component is
 * attached to a matching scene, it adds an interface that reports grid counts and readiness from
 * the scene's source, then adds, binds and starts a render-layer node. The registration function
 * makes the scene and the source attributes available by name through the class registry.
 */
#include "map_base/areas/standard/standard_plugin.h"

#include <stdlib.h>
#include <string.h>

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/areas/standard/standard_layers.h"
#include "map_base/areas/standard/standard_scene.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "render/base/class_registry.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/render_layer.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr char kStandardLoaderName[] = "standard";
constexpr char kPolygonStyleName[] = "Polygon";
constexpr char kColorAttribute[] = "color";
constexpr int kHexBase = 16;

vitrel::RefCounted* NewStandardScene() { return new StandardScene(); }
vitrel::RefCounted* NewStandardSourceAttr() { return new TileSourceAttr(); }

// Parses hexadecimal colour text ("FF0000FF", "0xFF0000FF"); false for
// empty text, text with other characters or a value above 32 bits.
bool ParseHexColor(const std::string& text, uint32_t* color) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 16 accepts an optional 0x prefix. Text too long for 64 bits yields the largest 64-bit
  // value, which the range test below rejects, so errno need not be read.
  const unsigned long long value = strtoull(text.c_str(), &end, kHexBase);
  // "FF0000FF" is consumed to its end and passes. "FF00GG" stops at the first G, and "1FF0000FF"
  // exceeds 32 bits, so both fail and leave *color untouched.
  if (end == text.c_str() || *end != '\0' || value > 0xFFFFFFFFull) return false;
  *color = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// StandardSceneInterface

StandardSceneInterface::StandardSceneInterface(StandardScene* scene) : scene_(scene) {}

StandardSceneInterface::~StandardSceneInterface() {}

void StandardSceneInterface::SetCacheCapacity(int32_t capacity) {
  TileSource* source = scene_->GetSource();
  GridTable* table = source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kStandardDataType)) : nullptr;
  // A negative capacity is ignored instead of cast, since -1 would become 4294967295 and in effect
  // lift the limit.
  if (table != nullptr && capacity >= 0) table->SetCapacity(static_cast<uint32_t>(capacity));
}

int32_t StandardSceneInterface::GetGridCount() const {
  TileGroup* group = VisibleGridsOf(scene_->GetSource());
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

void StandardSceneInterface::GetCacheCount(int32_t* count, int32_t* other) const {
  TileSource* source = scene_->GetSource();
  GridTable* table = source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kStandardDataType)) : nullptr;
  if (count != nullptr) *count = table != nullptr ? static_cast<int32_t>(table->Count()) : 0;
  // The second count has no source here and is reported as 0, so that the caller never reads an
  // unset value.
  if (other != nullptr) *other = 0;
}

bool StandardSceneInterface::AreAllGridsReady() const {
  TileGroup* group = VisibleGridsOf(scene_->GetSource());
  // No visible grids counts as not ready, so a view whose tiles have not been chosen yet is not
  // reported as finished.
  if (group == nullptr || group->Count() == 0) return false;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (grid == nullptr) return false;
    if (grid->GetCompleteResource() != nullptr) continue;
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
    // A grid without a complete resource still passes if its current one has settled in the
    // no-data state; otherwise one empty tile would keep the answer false. For example, a complete
    // grid and a no-data grid together give true, and adding a third that is still expanding in
    // state 5 gives false.
    if (resource == nullptr || resource->GetState() != vitrel::kTileNoData) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// StandardSceneComponent

void StandardSceneComponent::AttachScene(vitrel::Scene* scene) {
  auto* standard = dynamic_cast<StandardScene*>(scene);
  // Both the class and the type code must match. The test comes before the base call, so a scene
  // that is turned down leaves this component unattached.
  if (standard == nullptr || standard->GetTypeCode() != kStandardSceneTypeCode) return;
  ComponentHost::AttachScene(scene);
  // The interface keeps a plain pointer to the scene and uses it without a null test, so it must
  // not be used after the scene is gone.
  std::unique_ptr<vitrel::Component> interface = std::make_unique<StandardSceneInterface>(standard);
  // A refused interface goes with the pointer here.
  AddComponent(StandardSceneInterface::kKey, interface);
  // The scene's render-layer node: started once the view's table takes it.
  vitrel::Framework* framework = standard->GetFramework();
  vitrel::RenderLayerTable* table = framework != nullptr ? framework->GetRenderLayerTable() : nullptr;
  // The interface is already added at this point, so without a table the scene can still be
  // queried but gets no render-layer node.
  if (table == nullptr) return;
  vitrel::SmartPtr<vitrel::RenderLayerNode> node = vitrel::MakeSmart<vitrel::RenderLayerNode>();
  // On refusal the local smart pointer gives up its reference at the return, and the node is never
  // bound or started.
  if (table->Add(kStandardRenderLayerIndex, node.Get()) == vitrel::kRenderLayerRefused) return;
  node->Bind(standard);
  node->Start();
}

// ---------------------------------------------------------------------------
// StandardPlugin

int32_t StandardPlugin::ComponentTypeId() {
  // Drawn from the engine's one id counter, as every component kind of the
  // view's component table is: an id of a counter of its own took the slot
  // of another kind's (the effect creators').
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  // The number is drawn on the first call and then stays fixed for the process. It depends on how
  // many ids were drawn before, so it must not be stored or compared between runs.
  return id;
}

StandardPlugin::~StandardPlugin() {}

MapCoreScene* StandardPlugin::CreateScene(const char* type) {
  (void)type;
  return new StandardScene();
}

MapCoreLayerBase* StandardPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                              MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  StandardLayer* layer = CreateStandardLayer(type, GetFramework());
  // An unknown type name has produced null by now and is returned as such; the id text is
  // converted only for a layer that exists.
  if (layer != nullptr) layer->SetId(ConfigTextToInt(id));
  return layer;
}

TileSource* StandardPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                         const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new StandardSource();
}

void StandardPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kStandardTraceId, kStandardTraceName);
}

TileLoader* StandardPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  // The loader name is compared exactly, whereas the scene, source and component requests ignore
  // their type text.
  if (type == nullptr || strcmp(type, kStandardLoaderName) != 0) return nullptr;
  return MakeTileLoader(GetFramework(), vitrel::Loader::kNoType, {kStandardDataType}, {{kStandardSprDataType}});
}

vitrel::LayoutNode* StandardPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  return MakeStandardLayoutNode(type, id, layer);
}

vitrel::ComponentHost* StandardPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  // The id output is optional. Every call returns a new component, but all of them report the same
  // id.
  if (componentId != nullptr) *componentId = ComponentTypeId();
  return new StandardSceneComponent();
}

vitrel::RefCounted* StandardPlugin::CreateStyle(const char* name, const MapConfigStylePairs& pairs) {
  // The base plugin is asked first, so a style it makes wins even under the name that is handled
  // below.
  if (vitrel::RefCounted* base = MapCorePlugin::CreateStyle(name, pairs)) return base;
  if (name == nullptr || strcmp(name, kPolygonStyleName) != 0) return nullptr;
  auto* style = new StandardPolygonStyle();
  for (const auto& pair : pairs) {
    uint32_t color = 0;
    // Pairs with other keys or unreadable colours are skipped, and the last readable colour wins:
    // "FF0000FF" followed by "red" keeps 0xFF0000FF. With no readable colour the style keeps the
    // value it was constructed with.
    if (pair.first == kColorAttribute && ParseHexColor(pair.second, &color)) style->color = color;
  }
  return style;
}

void RegisterStandardClasses() {
  // Must run before anything asks the registry for these two names. The registry is given plain
  // function pointers, which is why the creators are free functions without captured state.
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator("standard", &NewStandardScene);
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator("standard_source_attr", &NewStandardSourceAttr);
}

}  // namespace maco
