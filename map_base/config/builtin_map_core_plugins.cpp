// The built-in map-core plugins and their registration by scene type.
#include <stdint.h>

#include "map_base/config/map_config_builder.h"
#include "map_base/config/map_config_text.h"
#include "map_base/config/map_core_layer.h"
#include "map_base/config/map_core_plugin.h"
#include "map_base/config/map_core_scene.h"
#include "map_base/grid/tile_source.h"

namespace maco {

namespace {

// The operations a built-in plugin of a scene type provides.
enum BuiltinOperation : uint32_t {
  kMakesLayers = 1u << 0,
  kMakesSources = 1u << 1,
};

constexpr uint32_t kSceneOnly = 0;
constexpr uint32_t kLayersAndSources = kMakesLayers | kMakesSources;

struct BuiltinPluginRow {
  const char* name;
  uint32_t operations;
};

// Registration order of the base map's plugins.
constexpr BuiltinPluginRow kMapCorePlugins[] = {
    {"common", kLayersAndSources},        {"road", kLayersAndSources},     {"subway", kLayersAndSources},
    {"standard", kLayersAndSources},      {"poi", kLayersAndSources},      {"indoor_parking", kLayersAndSources},
    {"senior_indoor", kLayersAndSources}, {"dom", kLayersAndSources},      {"building", kLayersAndSources},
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
// own plugin exists. It makes a map-core scene for its type, a tile source
// and plain map-core layers; no loaders (they need the scene type's data
// type and providers), no filters yet (the cull visitors are not in this
// library's reach yet), no layout nodes (the class registry makes those),
// components or styles.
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
    if ((operations_ & kMakesSources) == 0) return nullptr;
    return new BuiltinTileSource();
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
