// The built-in map-core plugins and their registration by scene type.
#include <stdint.h>
#include <string.h>

#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/index_lonlat_cull_visitor.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/preload_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/base/class_registry.h"
#include "render/framework/framework.h"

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
constexpr const char* kCommonFilterNames[] = {"screen_cull",  "lonlat_cull", "world_cull", "quad_cull",
                                              "preload_cull", "fill_cull",   "sort_cull"};
// The filter name the indoor scene types make.
constexpr char kIndoorFilterName[] = "cull";

// The data type of a scene type's grids; kSourceNoDataType for scene types
// without tiles of their own.
constexpr int32_t kNoSceneDataType = kSourceNoDataType;

struct BuiltinPluginRow {
  const char* name;
  uint32_t operations;
  int32_t dataType;
};

// Registration order of the base map's plugins.
constexpr BuiltinPluginRow kMapCorePlugins[] = {
    {"common", kCommonOperations, kMapDataGeneric},
    {"road", kLayersAndSources, kMapDataRoad},
    {"subway", kLayersAndSources, kMapDataSubway},
    {"standard", kLayersAndSources, kMapDataStandard},
    {"poi", kLayersAndSources, kMapDataPoi},
    {"indoor_parking", kIndoorOperations, kMapDataIndoorParking},
    {"senior_indoor", kIndoorOperations, kMapDataSeniorIndoor},
    {"dom", kLayersAndSources, kMapDataSatellite},
    {"building", kLayersAndSources, kMapDataBuilding},
    {"custom", kMakesLayers, kNoSceneDataType},
};

// Registration order of the view's own scene types.
constexpr BuiltinPluginRow kViewScenePlugins[] = {
    {"vmcross", kSceneOnly, kNoSceneDataType}, {"label", kSceneOnly, kNoSceneDataType},
    {"overlay", kSceneOnly, kNoSceneDataType}, {"dynamic", kSceneOnly, kNoSceneDataType},
    {"env", kMakesLayers, kNoSceneDataType},
};

// Placeholder: the tile source of a built-in scene type. It keeps its scene,
// a grid table of plain grids (no resources, parsers or load tasks: those
// come with the scene types' own sources and grids) and hands its filter the
// scene type's data type with default cull settings.
class BuiltinTileSource : public TileSource {
 public:
  explicit BuiltinTileSource(int32_t dataType) { SetDataType(dataType); }

  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    SetGridTable(MakeGridTable());
    SetGridFactory([](TileSource* source, uint32_t) { return vitrel::MakeSmart<GridBase>(source); });
    return true;
  }

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override {
    SetCullInputs(param, static_cast<uint32_t>(GetDataType()), &settings_);
  }

 private:
  CullSettings settings_;
};

vitrel::RefCounted* NewScreenCull() { return new ScreenCullVisitor(); }
vitrel::RefCounted* NewSortCull() { return new SortCullVisitor(); }
vitrel::RefCounted* NewWorldCull() { return new WorldCullVisitor(); }
vitrel::RefCounted* NewLonLatCull() { return new LonlatCullVisitor(); }
vitrel::RefCounted* NewFillCull() { return new FillCullVisitor(); }
vitrel::RefCounted* NewQuadCull() { return new QuadCullVisitor(); }
vitrel::RefCounted* NewPreloadCull() { return new PreloadCullVisitor(); }
vitrel::RefCounted* NewIndexLonLatCull() { return new IndexLonlatCullVisitor(); }
// Placeholder: the lane-model cull is the base cull visitor (the data-type
// test only) until its own class exists.
vitrel::RefCounted* NewBaseCull() { return new CZvMapBaseCullVisitor(); }

struct SharedFilterRow {
  const char* name;
  vitrel::ClassCreator creator;
};

// The document's shared filters by class name.
constexpr SharedFilterRow kSharedFilters[] = {
    {"screen_cull", &NewScreenCull},  {"world_cull", &NewWorldCull},
    {"lonlat_cull", &NewLonLatCull},  {"sort_cull", &NewSortCull},
    {"quad_cull", &NewQuadCull},      {"preload_cull", &NewPreloadCull},
    {"fill_cull", &NewFillCull},      {"index_lonlat_cull", &NewIndexLonLatCull},
    {"lanemodel_cull", &NewBaseCull},
};

// A new filter of a shared filter class, or null for an unknown name.
vitrel::Visitor* NewSharedFilter(const char* name) {
  for (const SharedFilterRow& row : kSharedFilters) {
    if (strcmp(name, row.name) == 0) return static_cast<vitrel::Visitor*>(row.creator());
  }
  return nullptr;
}

// Placeholder: the plugin of a built-in scene type until the scene type's
// own plugin exists. It makes a map-core scene for its type, its tile source
// (the screen source for "common") with the type's data type, plain map-core
// layers, and the cull filters the document names, of the shared filter
// classes above. No loaders (they need the scene type's providers), no
// layout nodes (the class registry makes those), components or styles.
class BuiltinMapCorePlugin : public MapCorePlugin {
 public:
  BuiltinMapCorePlugin(uint32_t operations, int32_t dataType) : operations_(operations), data_type_(dataType) {}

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
    return new BuiltinTileSource(data_type_);
  }

  vitrel::Visitor* CreateFilter(const char* type) override {
    if (type == nullptr) return nullptr;
    if ((operations_ & kMakesCullFilters) != 0) {
      return strcmp(type, kIndoorFilterName) == 0 ? new CZvMapBaseCullVisitor() : nullptr;
    }
    if ((operations_ & kMakesCommonFilters) == 0) return nullptr;
    for (const char* name : kCommonFilterNames) {
      if (strcmp(type, name) == 0) return NewSharedFilter(type);
    }
    return nullptr;
  }

 private:
  uint32_t operations_;
  int32_t data_type_;
};

template <size_t N>
void RegisterRows(MapCorePluginRegistry* registry, vitrel::Framework* framework, const BuiltinPluginRow (&rows)[N]) {
  if (registry == nullptr) return;
  for (const BuiltinPluginRow& row : rows) {
    // The registry keeps its own reference; a refused plugin goes here.
    vitrel::SmartPtr<BuiltinMapCorePlugin> plugin =
        vitrel::MakeSmart<BuiltinMapCorePlugin>(row.operations, row.dataType);
    registry->Register(framework, row.name, plugin.Get());
  }
}

}  // namespace

void RegisterSharedFilterClasses() {
  // A name registered before keeps its first class.
  for (const SharedFilterRow& row : kSharedFilters) {
    vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(row.name, row.creator);
  }
}

vitrel::SmartPtr<MapCorePlugin> MakeBuiltinMapCorePlugin(const char* name) {
  if (name == nullptr) return nullptr;
  for (const BuiltinPluginRow& row : kMapCorePlugins) {
    if (strcmp(name, row.name) == 0) return vitrel::MakeSmart<BuiltinMapCorePlugin>(row.operations, row.dataType);
  }
  return nullptr;
}

void RegisterMapCorePlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  RegisterSharedFilterClasses();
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
