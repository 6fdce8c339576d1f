// The built-in map-core plugins and their registration by scene type.
#include <stdint.h>
#include <string.h>

#include "map_base/config/map_config_builder.h"
#include "map_base/config/map_config_text.h"
#include "map_base/config/map_core_layer.h"
#include "map_base/config/map_core_plugin.h"
#include "map_base/config/map_core_scene.h"
#include "map_base/cull/base_cull_visitor.h"
#include "map_base/cull/screen_source.h"
#include "map_base/cull/sort_cull_visitor.h"
#include "map_base/grid/tile_source.h"

namespace maco {

namespace {

// The operations a built-in plugin of a scene type provides.
enum BuiltinOperation : uint32_t {
  kMakesLayers = 1u << 0,
  kMakesSources = 1u << 1,
  kMakesScreenSources = 1u << 2,
  kMakesCommonFilters = 1u << 3,
  kMakesCullFilters = 1u << 4,
};

constexpr uint32_t kSceneOnly = 0;
constexpr uint32_t kLayersAndSources = kMakesLayers | kMakesSources;
constexpr uint32_t kCommonOperations = kMakesLayers | kMakesScreenSources | kMakesCommonFilters;
constexpr uint32_t kIndoorOperations = kMakesLayers | kMakesSources | kMakesCullFilters;

// The filter names the common scene type makes.
constexpr const char* kCommonFilterNames[] = {"screen_cull", "lonlat_cull",  "world_cull", "quad_cull",
                                              "preload_cull", "fill_cull", "sort_cull"};
// The filter name the indoor scene types make.
constexpr char kIndoorFilterName[] = "cull";

struct BuiltinPluginRow {
  const char* name;
  uint32_t operations;
};

// Registration order of the base map's plugins.
constexpr BuiltinPluginRow kMapCorePlugins[] = {
    {"common", kCommonOperations},        {"road", kLayersAndSources},     {"subway", kLayersAndSources},
    {"standard", kLayersAndSources},      {"poi", kLayersAndSources},      {"indoor_parking", kIndoorOperations},
    {"senior_indoor", kIndoorOperations}, {"dom", kLayersAndSources},      {"building", kLayersAndSources},
    {"custom", kMakesLayers},
};

// Registration order of the view's own scene types.
constexpr BuiltinPluginRow kViewScenePlugins[] = {
    {"vmcross", kSceneOnly}, {"label", kSceneOnly}, {"overlay", kSceneOnly},
    {"dynamic", kSceneOnly}, {"env", kMakesLayers},
};

// Placeholder: the tile source of a built-in scene type. It keeps its scene
// and culls through the source base; the per-type grids, parsers and load
// tasks come with the scene types' own sources.
class BuiltinTileSource : public TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// Placeholder: the plugin of a built-in scene type until the scene type's
// own plugin exists. It makes a map-core scene for its type, its tile source
// (the screen source for "common"), plain map-core layers, and the cull
// filters the document names: the screen and sort culls as themselves, the
// other culls as the base cull visitor until their own classes exist. No
// loaders (they need the scene type's data type and providers), no layout
// nodes (the class registry makes those), components or styles.
class BuiltinMapCorePlugin : public MapCorePlugin {
 public:
  explicit BuiltinMapCorePlugin(uint32_t operations) : operations_(operations) {}

  MapCoreScene* CreateScene(const char*) override { return new MapCoreScene(); }

  MapCoreLayerBase* CreateLayer(const char*, const char*, const char* id, MapCoreScene*) override {
    if ((operations_ & kMakesLayers) == 0) return nullptr;
    auto* layer = new MapCoreLayer(GetFramework());
    layer->SetId(ConfigTextToInt(id));
    return layer;
  }

  TileSource* CreateSource(const char*, MapCoreScene*, const char*, const char*) override {
    if ((operations_ & kMakesScreenSources) != 0) return new ScreenSource();
    if ((operations_ & kMakesSources) == 0) return nullptr;
    return new BuiltinTileSource();
  }

  vitrel::Visitor* CreateFilter(const char* type) override {
    if (type == nullptr) return nullptr;
    if ((operations_ & kMakesCullFilters) != 0) {
      return strcmp(type, kIndoorFilterName) == 0 ? new CZvMapBaseCullVisitor() : nullptr;
    }
    if ((operations_ & kMakesCommonFilters) == 0) return nullptr;
    if (strcmp(type, "screen_cull") == 0) return new ScreenCullVisitor();
    if (strcmp(type, "sort_cull") == 0) return new SortCullVisitor();
    for (const char* name : kCommonFilterNames) {
      if (strcmp(type, name) == 0) return new CZvMapBaseCullVisitor();
    }
    return nullptr;
  }

 private:
  uint32_t operations_;
};

template <size_t N>
void RegisterRows(MapCorePluginRegistry* registry, vitrel::Framework* framework, const BuiltinPluginRow (&rows)[N]) {
  if (registry == nullptr) return;
  for (const BuiltinPluginRow& row : rows) {
    // The registry keeps its own reference; a refused plugin goes here.
    vitrel::SmartPtr<BuiltinMapCorePlugin> plugin = vitrel::MakeSmart<BuiltinMapCorePlugin>(row.operations);
    registry->Register(framework, row.name, plugin.Get());
  }
}

}  // namespace

void RegisterMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  RegisterRows(registry, framework, kMapCorePlugins);
}

void RegisterMapCorePlugins(MapConfigBuilder* builder) {
  if (builder == nullptr) return;
  RegisterMapCorePlugins(builder->GetPluginRegistry(), builder->GetFramework());
}

void RegisterViewScenePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  RegisterRows(registry, framework, kViewScenePlugins);
}

void RegisterViewScenePlugins(MapConfigBuilder* builder) {
  if (builder == nullptr) return;
  RegisterViewScenePlugins(builder->GetPluginRegistry(), builder->GetFramework());
}

}  // namespace maco
