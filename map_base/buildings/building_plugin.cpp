/*
 * Registers a plugin with the map core and serves as the factory that the core then asks, by type
 * string, for building scenes, layers, sources, loaders, components and layout nodes. Registration
 * also installs a contributor that fills the creator tables for the building data type. Those
 * tables come back into play at layout time: the tile layout node looks up the framework's
 * style-object creator, keeps the effect it makes, and passes it with a committer to the layer,
 * which does the actual layout. The layer must be configured with its scene first to take over the
 * scene's state.
 */
#include "map_base/buildings/building_plugin.h"

#include <string.h>

#include <mutex>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/areas/effect/light_param_block.h"
#include "map_base/buildings/building_color_pick_node.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_interface.h"
#include "map_base/buildings/building_render_effects.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/buildings/chapter/building_mesh_parser.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/plugins/map_core_creators.h"
#include "qtk/clock.h"
#include "render/base/class_registry.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

// Adopts the one reference a creator hands back.
template <class T>
vitrel::SmartPtr<vitrel::RefCounted> AdoptedCreation(T* made) {
  // Adopt takes over the reference the object was created with instead of adding one; a plain
  // SmartPtr construction here would leave one reference too many and the object would never be
  // freed.
  return vitrel::SmartPtr<vitrel::RefCounted>::Adopt(made);
}

}  // namespace

// --- BuildingSceneLayer ---

BuildingSceneLayer::BuildingSceneLayer(vitrel::Framework* framework, vitrel::RenderSystem* render_system,
                                       bool allow_32bit_indexes)
    : BuildingLayer(framework, render_system, allow_32bit_indexes) {}

BuildingSceneLayer::~BuildingSceneLayer() = default;

// A scene of another class, or a null one, fails the cast and leaves the layer's state untouched;
// configuration still succeeds. The default style is made only when the layer has none, so a style
// set earlier survives this call.
bool BuildingSceneLayer::OnConfigured(MapCoreScene* scene) {
  if (auto* building = dynamic_cast<BuildingScene*>(scene)) SetSceneState(building->GetState());
  if (GetStyle() == nullptr) SetStyle(MakeBuildingLayerStyle(GetFramework(), DefaultBuildingStyleTable()).Get());
  return true;
}

// --- BuildingTileLayoutNode ---

BuildingTileLayoutNode::BuildingTileLayoutNode(vitrel::Framework* framework, BuildingLayer* layer)
    : framework_(framework), layer_(layer) {}

BuildingTileLayoutNode::~BuildingTileLayoutNode() = default;

// DetachLayer nulls the layer pointer when the layer goes away, so a layout call that comes after
// it ends at the first check.
void BuildingTileLayoutNode::LayoutGrids(vitrel::LayoutParameter* lp) {
  if (layer_ == nullptr || lp == nullptr) return;
  // The depth pre-pass layer lays nothing out of its own: the pipeline's
  // depth-normal pre-pass draws the pre-z colour layer's building items
  // itself (they carry the pre-pass bit, and the occlusion bit of their
  // light style), and the same items laid out again would be drawn twice
  // in the colour pass.
  if (layer_->IsDepthOnly()) return;
  vitrel::StateMachine* states = FrameworkStates(framework_);
  const int32_t family = states != nullptr ? states->GetInt(kIntStateCreatorFamily) : 0;
  // The effect is kept between layouts and remade only when the family changes. The stored family
  // starts at -1, so a first call with family 0 makes an effect, further calls with 0 reuse it,
  // and a change to 1 makes another. An attempt that yields no effect leaves the pointer null, so
  // the next layout tries again.
  if (!effect_ || family != effect_family_) {
    vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(FindComponentTable(framework_));
    vitrel::SmartPtr<vitrel::RefCounted> made =
        creator ? creator->CreateEffect(kBuildingDataType, kBuildingCreationKind, 0) : nullptr;
    // The cast gives null when the creator made some other kind of object. The new pointer takes
    // its own reference, because `made` drops its one at the end of this block.
    effect_ = vitrel::SmartPtr<RenderEffectBase>(dynamic_cast<RenderEffectBase*>(made.Get()));
    effect_family_ = family;
  }
  if (!effect_) return;
  vitrel::RenderObjectCommiter committer(lp);
  layer_->Layout(lp, effect_.Get(), &committer);
}

// --- BuildingPlugin ---

BuildingPlugin::BuildingPlugin() = default;

BuildingPlugin::~BuildingPlugin() = default;

MapCoreScene* BuildingPlugin::CreateScene(const char* type) {
  (void)type;
  return new BuildingScene();
}

// Both accepted names give the same class; nothing here tells the depth layer from the colour
// layer. The null test has to come before strcmp, which must not be given a null pointer.
MapCoreLayerBase* BuildingPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                              MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  if (type == nullptr || (strcmp(type, kBuildingLayerName) != 0 && strcmp(type, kBuildingDepthLayerName) != 0)) {
    return nullptr;
  }
  vitrel::Framework* framework = GetFramework();
  // The owner's tiles use 32-bit indexes where the render system draws
  // them (the grid tiles ask through the source once the render system is
  // known).
  vitrel::RenderSystem* render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  // Without a framework or a render system the wide-index test gives false, so the layer keeps to
  // 16-bit indexes.
  auto* layer = new BuildingSceneLayer(framework, nullptr, RenderSystemDrawsWideIndexes(render_system));
  layer->SetId(ConfigTextToInt(id));
  return layer;
}

TileSource* BuildingPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                         const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new BuildingSource();
}

void BuildingPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kBuildingTraceId, kBuildingTraceName);
}

TileLoader* BuildingPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kBuildingLoaderName) != 0) return nullptr;
  return MakeTileLoader(GetFramework(), kBuildingLoaderKey, {kBuildingTileDataType}, {{kBuildingIndexDataType}});
}

// The id is written only when the caller passes somewhere to put it; the host is made either way.
vitrel::ComponentHost* BuildingPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetBuildingComponentId();
  return new BuildingComponentHost();
}

vitrel::LayoutNode* BuildingPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  // The cast gives null both for a null layer and for a layer of another class, so the single
  // check below covers both before a node borrows the pointer.
  auto* building = dynamic_cast<BuildingLayer*>(layer);
  if (type == nullptr || building == nullptr) return nullptr;
  if (strcmp(type, kBuildingColorPickNodeName) == 0) {
    auto* pick = new BuildingColorPickLayoutNode(GetFramework(), building);
    pick->SetId(ConfigTextToInt(id));
    return pick;
  }
  if (strcmp(type, kBuildingTileNodeName) != 0) return nullptr;
  auto* node = new BuildingTileLayoutNode(GetFramework(), building);
  node->SetId(ConfigTextToInt(id));
  return node;
}

// --- style and creators ---

vitrel::SmartPtr<BuildingRenderStyle> MakeBuildingLayerStyle(vitrel::Framework* framework,
                                                             const BuildingStyleTable& table) {
  // The style object starts without table values; UpdateFromTable fills it before it is handed
  // out.
  auto style = vitrel::MakeSmart<BuildingRenderStyle>();
  style->UpdateFromTable(framework, table);
  return style;
}

// Each entry is assigned under the building data type, so running this again on the same tables
// replaces the creators and adds no duplicates. The lambdas capture nothing and so stay valid
// however long the tables live.
void AddBuildingCreators(MapCoreCreatorTables* tables, vitrel::Framework* framework) {
  (void)framework;
  if (tables == nullptr) return;
  // The creation kind is passed on, so the factory decides which kinds give an object; the
  // parameter buffer and style creators below ignore their arguments.
  tables->parsers[kBuildingDataType] = [](int32_t, int32_t kind, int32_t) {
    return AdoptedCreation(CreateBuildingMeshParser(kind));
  };
  tables->effects_a[kBuildingDataType] = [](int32_t, int32_t kind, int32_t) {
    return AdoptedCreation(CreateBuildingRenderEffect(kind));
  };
  tables->effects_b[kBuildingDataType] = [](int32_t, int32_t kind, int32_t) {
    return AdoptedCreation(CreateBuildingLightRenderEffect(kind));
  };
  tables->param_buffers[kBuildingDataType] = [](int32_t, int32_t, int32_t) {
    return AdoptedCreation(CreateLightParamBuffer());
  };
  tables->styles[kBuildingDataType] = [](vitrel::Framework*, const LayoutStyleRecord*, int32_t) {
    return AdoptedCreation(CreateBuildingRenderStyle());
  };
}

void InstallBuildingCreators() { InstallMapCoreCreatorContributor(&AddBuildingCreators); }

// Installing the contributor comes before the registry check, so a call with a null registry
// returns false but still leaves the creators installed.
bool RegisterBuildingPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  static std::once_flag once;
  // The scene class is entered into the process-wide class registry once, however many frameworks
  // register the plugin; a concurrent caller waits here until that first registration is done. The
  // plugin itself is made anew on each call that has a registry.
  std::call_once(once, [] {
    vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(
        kBuildingSceneClassName, []() -> vitrel::RefCounted* { return new BuildingScene(); });
  });
  InstallBuildingCreators();
  if (registry == nullptr) return false;
  auto plugin = vitrel::MakeSmart<BuildingPlugin>();
  return registry->Register(framework, kBuildingPluginName, plugin.Get());
}

}  // namespace maco
