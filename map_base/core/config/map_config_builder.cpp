#include "map_base/core/config/map_config_builder.h"

#include "map_base/core/config/map_config_ids.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/shared_filter_table.h"
#include "map_base/core/config/view_component_context.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_record.h"
#include "render/base/class_registry.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// The log tag of the loader set-up.
constexpr char kBuilderLogTagLoad[] = "load";
// The log tag of the scenes.
constexpr char kBuilderLogTagMaps[] = "maps";

}  // namespace

vitrel::RefCounted* CreateByClassName(const char* name) {
  if (name == nullptr) return nullptr;
  return vitrel::ClassRegistry::Get()->Create(name).Detach();
}

namespace {

// An object made by class name as T, adopting the creation reference; a
// registered object of another class is let go.
template <class T>
vitrel::SmartPtr<T> CreateAs(const char* name) {
  vitrel::RefCounted* object = CreateByClassName(name);
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) {
    if (object != nullptr) object->Release();
    return vitrel::SmartPtr<T>();
  }
  return vitrel::SmartPtr<T>::Adopt(typed);
}

// Inserts unless the key is there (the first entry stays).
template <class Map, class Value>
void RecordOnce(Map* table, const char* id, Value* value) {
  if (id == nullptr || value == nullptr) return;
  table->emplace(id, vitrel::SmartPtr<Value>(value));
}

template <class Map>
auto FindRecorded(const Map& table, const char* id) -> decltype(table.begin()->second.Get()) {
  if (id == nullptr) return nullptr;
  auto found = table.find(id);
  return found != table.end() ? found->second.Get() : nullptr;
}

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// The view's core user parameters (its cull services), or null.
CoreUserParameter* CoreParameterOf(vitrel::Framework* framework) {
  return dynamic_cast<CoreUserParameter*>(GetCullServices(framework));
}

LightStyleControler* LightStyleControlerOf(vitrel::Framework* framework) {
  CoreUserParameter* core = CoreParameterOf(framework);
  return core != nullptr ? core->GetRenderEffects().GetLightStyleControler() : nullptr;
}

}  // namespace

MapConfigBuilder::MapConfigBuilder(vitrel::Framework* framework, bool createComponentTable,
                                   MapCorePluginRegistry* registry)
    : framework_(framework), createComponentTable_(createComponentTable), registry_(registry) {
  if (registry_ == nullptr) {
    ownRegistry_ = std::make_unique<MapCorePluginRegistry>();
    registry_ = ownRegistry_.get();
  }
  loaders_.max_load_factor(1.0f);
  filters_.max_load_factor(1.0f);
  layouts_.max_load_factor(1.0f);
  layers_.max_load_factor(1.0f);
}

MapConfigBuilder::~MapConfigBuilder() {
  // The objects were handed to their owners; the tables only let go of them.
  layers_.clear();
  layouts_.clear();
  filters_.clear();
  loaders_.clear();
  currentPlugin_ = nullptr;
  componentTable_ = nullptr;
}

void MapConfigBuilder::SetLightConfig(bool enabled) {
  lightConfig_ = enabled;
  if (!enabled) return;
  vitrel::StateMachine* states = StatesOf(framework_);
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, kBoolStateLightConfig)) {
    states->SetBool(kBoolStateLightConfig, true);
  }
}

// ---------------------------------------------------------------------------
// Component table

void MapConfigBuilder::SetupComponentTable() {
  if (!createComponentTable_) return;
  // The view component context, shared with the views of the same
  // configuration through integer state 21. The map-core user parameters
  // take it at once (under the view's engine id, as the light components
  // find it), so that the components made while the document is read reach
  // it through them; a table they hold already stays.
  componentTable_ = ObtainViewComponentContext(framework_);
  CoreUserParameter* user = CoreParameterOf(framework_);
  if (user != nullptr && componentTable_ && user->GetPointLights().GetComponentTable() == nullptr) {
    user->GetPointLights().SetComponentTable(user->GetEngineId(), componentTable_.Get());
  }
}

// ---------------------------------------------------------------------------
// Scenes

MapCoreScene* MapConfigBuilder::CreateScene(const char* type, const char* id) {
  currentPlugin_ = registry_->Find(type);
  // A scene type nobody registers is skipped: one line per type and build.
  if (!currentPlugin_ && skippedSceneTypes_.insert(type != nullptr ? type : "").second) {
    VITREL_LOGI(kBuilderLogTagMaps, "[this=%p]scene type \"%s\" has no plugin: its scenes are skipped",
                static_cast<void*>(this), type != nullptr ? type : "");
  }
  MapCoreScene* scene = currentPlugin_ ? currentPlugin_->CreateScene(type) : nullptr;
  if (scene != nullptr) {
    if (id != nullptr) scene->SetId(ConfigTextToInt(id));
    scene->Initialize(framework_);
    vitrel::SceneManager* manager = framework_ != nullptr ? framework_->GetSceneManager() : nullptr;
    if (manager != nullptr) manager->AddScene(scene, nullptr);
  }
  // Layer ids are scoped to one scene.
  layers_.clear();
  return scene;
}

void MapConfigBuilder::ReleaseScene(MapCoreScene* scene) {
  if (scene != nullptr) scene->Release();
}

void MapConfigBuilder::AddSceneReferences(MapCoreScene* scene, const char* ids) {
  if (scene == nullptr) return;
  ForEachConfigListInt(ids, [scene](int32_t id) { scene->AddReferencedScene(id); });
}

// ---------------------------------------------------------------------------
// Sources

TileSource* MapConfigBuilder::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                           const char* indexInfo) {
  if (!currentPlugin_ || scene == nullptr) return nullptr;
  vitrel::SmartPtr<TileSource> source =
      vitrel::SmartPtr<TileSource>::Adopt(currentPlugin_->CreateSource(type, scene, levels, indexInfo));
  if (!source) return nullptr;
  source->Initialize(scene);
  source->SetDataLevels(levels);
  source->SetIndexInfo(indexInfo);
  source->SetId(scene->GetId());
  currentPlugin_->SetupSource(type, source.Get());
  // A tile source keeps the grids that left the view in its plugin's cache.
  if (TileCache* cache = currentPlugin_->GetTileCache()) source->SetTileCache(vitrel::SmartPtr<TileCache>(cache));
  scene->SetSource(source.Get());
  // The scene holds the source now.
  return source.Get();
}

vitrel::RefCounted* MapConfigBuilder::CreateSourceAttribute(const char* type, TileSource* source) {
  if (source == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::SourceAttr> attribute = CreateAs<vitrel::SourceAttr>(type);
  if (!attribute) return nullptr;
  source->SetAttribute(attribute.Get());
  return attribute.Get();
}

void MapConfigBuilder::SetSourceAttributeUrl(vitrel::RefCounted* attribute, const char* host, const char* param) {
  auto* record = dynamic_cast<vitrel::SourceAttr*>(attribute);
  if (record == nullptr) return;
  if (host != nullptr) record->SetHost(host);
  if (param != nullptr) record->SetParam(param);
}

void MapConfigBuilder::SetSourceAttributeRequest(vitrel::RefCounted* attribute, const char* batch, const char* groupId,
                                                 const char* businessId) {
  auto* record = dynamic_cast<TileSourceAttr*>(attribute);
  if (record == nullptr) return;
  if (batch != nullptr) record->SetBatch(ConfigTextToInt(batch));
  if (groupId != nullptr) record->SetGroupId(ConfigTextToInt(groupId));
  if (businessId != nullptr) record->SetBusinessId(ConfigTextToInt(businessId));
}

vitrel::Visitor* MapConfigBuilder::CreateFilter(const char* type, const char* id, const char* ref, TileSource* source) {
  if (id == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Visitor> filter;
  if (type != nullptr) {
    if (currentPlugin_) filter = vitrel::SmartPtr<vitrel::Visitor>::Adopt(currentPlugin_->CreateFilter(type));
    if (filter) {
      RecordOnce(&filters_, id, filter.Get());
      if (source != nullptr) source->SetFilter(filter.Get());
    }
  } else {
    filter = FindRecorded(filters_, id);
    // A shared filter the view recorded (the document's table holds it too
    // while the build runs).
    if (!filter) filter = SharedFilterTable::Get()->Find(framework_, id);
    // Without a source there is nothing to attach to.
    if (source != nullptr) source->SetFilter(filter.Get());
  }
  LinkFilterReferences(ref, filter.Get());
  // Null when nobody kept the filter (no source and the id was taken).
  const bool kept = source != nullptr || FindRecorded(filters_, id) == filter.Get();
  return kept ? filter.Get() : nullptr;
}

TileLoader* MapConfigBuilder::CreateLoader(const char* type, const char* id, TileSource* source) {
  if (id == nullptr) return nullptr;
  if (type == nullptr) {
    TileLoader* found = FindRecorded(loaders_, id);
    if (found != nullptr && source != nullptr) source->SetLoader(found);
    return found;
  }
  if (!currentPlugin_) return nullptr;
  vitrel::SmartPtr<TileLoader> loader =
      vitrel::SmartPtr<TileLoader>::Adopt(currentPlugin_->CreateLoader(type, id, source));
  if (!loader) return nullptr;
  // The view's frame task runner runs every registered loader's step.
  zrc::AsyncTaskProxyTable* proxies = framework_ != nullptr ? framework_->GetTaskProxyTable() : nullptr;
  if (proxies != nullptr) {
    if (vitrel::SmartPtr<zrc::FrameTaskRunner> runner =
            proxies->getProxyOf<zrc::FrameTaskRunner>(zrc::kTaskProxyLoaders)) {
      // The runner keeps one loader per key: a refused loader's step never
      // runs and the resources it queues would wait for good.
      if (runner->Register(loader->GetType(), loader.Get()) == zrc::kFrameTaskRefused) {
        VITREL_LOGW(kBuilderLogTagLoad, "[this=%p]loader \"%s\" (id %s, data type %d) refused: key %d is taken",
                    static_cast<void*>(this), type, id, loader->GetDataType(), loader->GetType());
      }
    }
  }
  if (source != nullptr) source->SetLoader(loader.Get());
  RecordOnce(&loaders_, id, loader.Get());
  return loader.Get();
}

// ---------------------------------------------------------------------------
// Shared filters

vitrel::Visitor* MapConfigBuilder::CreateGlobalFilter(const char* type, const char* id, const char* ref) {
  if (id == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Visitor> filter = CreateAs<vitrel::Visitor>(type);
  if (filter) {
    // The engine-wide table keeps the view's shared filters after the build;
    // the document's table finds them by id while it runs.
    SharedFilterTable::Get()->Record(framework_, id, filter.Get());
    RecordOnce(&filters_, id, filter.Get());
  }
  LinkFilterReferences(ref, filter.Get());
  // The filters table holds it (or nothing does, when the id was taken).
  return FindRecorded(filters_, id) == filter.Get() ? filter.Get() : nullptr;
}

void MapConfigBuilder::LinkFilterReferences(const char* ref, vitrel::Visitor* filter) {
  if (ref == nullptr || filter == nullptr) return;
  ForEachConfigListItem(ref, [this, filter](const char* id) {
    vitrel::Visitor* child = FindRecorded(filters_, id);
    // A filter never becomes its own child.
    if (child != nullptr && child != filter) filter->AddChild(child);
  });
}

// ---------------------------------------------------------------------------
// Layers

MapCoreLayerBase* MapConfigBuilder::CreateLayer(const char* layerInfo, const char* type, const char* id,
                                                MapCoreScene* scene) {
  if (!currentPlugin_ || scene == nullptr || id == nullptr) return nullptr;
  vitrel::SmartPtr<MapCoreLayerBase> layer =
      vitrel::SmartPtr<MapCoreLayerBase>::Adopt(currentPlugin_->CreateLayer(type, layerInfo, id, scene));
  // A scene keeps map-core layers only.
  auto* sceneLayer = dynamic_cast<MapCoreLayer*>(layer.Get());
  if (sceneLayer == nullptr) return nullptr;
  RecordOnce(&layers_, id, layer.Get());
  scene->AddLayer(sceneLayer);
  return layer.Get();
}

void MapConfigBuilder::SetLayerSource(MapCoreLayerBase* layer, TileSource* source) {
  if (layer != nullptr) layer->SetSource(source);
}

void MapConfigBuilder::SetLayerFlags(MapCoreLayerBase* layer, bool preZ, bool depth) {
  if (layer == nullptr) return;
  if (preZ) layer->SetPreZ(true);
  if (depth) layer->SetDepthOnly(true);
}

vitrel::Visitor* MapConfigBuilder::CreateLayerFilter(const char* type, const char* id, const char* ref,
                                                     MapCoreLayerBase* layer) {
  if (id == nullptr || layer == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Visitor> filter;
  if (type != nullptr) {
    if (currentPlugin_) filter = vitrel::SmartPtr<vitrel::Visitor>::Adopt(currentPlugin_->CreateFilter(type));
    if (filter) {
      RecordOnce(&filters_, id, filter.Get());
      layer->SetFilter(filter.Get());
    }
  } else {
    filter = FindRecorded(filters_, id);
    layer->SetFilter(filter.Get());
  }
  LinkFilterReferences(ref, filter.Get());
  // The layer holds it.
  return filter.Get();
}

MapCoreLayerBase* MapConfigBuilder::SetLayerReference(const char* id, MapCoreLayerBase* layer) {
  if (layer == nullptr) return nullptr;
  auto* referenced = dynamic_cast<MapCoreLayer*>(FindRecorded(layers_, id));
  // The layer refuses itself and references that would close a ring.
  if (referenced == nullptr || !layer->SetReferenceLayer(referenced)) return nullptr;
  return referenced;
}

vitrel::LayoutNode* MapConfigBuilder::CreateLayerLayout(const char* type, const char* id, MapCoreLayerBase* layer) {
  if (id == nullptr || layer == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::LayoutNode> node;
  if (currentPlugin_)
    node = vitrel::SmartPtr<vitrel::LayoutNode>::Adopt(currentPlugin_->CreateLayoutNode(type, id, layer));
  if (!node) node = CreateAs<vitrel::LayoutNode>(type);
  if (!node) return nullptr;
  node->SetId(ConfigTextToInt(id));
  // Layers lay their grids out through map-core layout nodes; a node of
  // another class still stands in the layout tree under its id.
  if (auto* mapNode = dynamic_cast<MapCoreLayoutNode*>(node.Get())) layer->SetLayoutNode(mapNode);
  RecordOnce(&layouts_, id, node.Get());
  return node.Get();
}

namespace {

MapConfigStylePairs WithOcclusionPairs(const MapConfigStylePairs& pairs) {
  // The document's style element has no ambient-occlusion child, so the
  // occlusion switches follow the shadow switches. The occlusion stage sees
  // only the depth of renderers that produce it: what casts a shadow (the
  // buildings' walls) and what takes one (the ground, the areas and the
  // roads) both produce, so that the ground at a wall's foot has depth next
  // to the wall's; what takes a shadow also takes the occlusion. Without
  // these no renderer produces or receives occlusion and the occlusion stage
  // never runs, whatever the frame asks for. The pipeline counts them only
  // in frames that ask for ambient occlusion.
  bool has_occlusion = false;
  bool produce = false;
  bool receive = false;
  bool has_shadow = false;
  for (const auto& pair : pairs) {
    has_occlusion = has_occlusion || pair.first == kStyleAoProduce || pair.first == kStyleAoReceive;
    if (pair.first == kStyleShadowProduce || pair.first == kStyleShadowReceive) {
      has_shadow = true;
      const bool on = pair.second == "true";
      produce = produce || on;
      if (pair.first == kStyleShadowReceive) receive = on;
    }
  }
  MapConfigStylePairs out = pairs;
  if (has_occlusion || !has_shadow) return out;
  out.emplace_back(kStyleAoProduce, produce ? "true" : "false");
  out.emplace_back(kStyleAoReceive, receive ? "true" : "false");
  return out;
}

}  // namespace

bool MapConfigBuilder::ApplyLayerStyle(const MapConfigStylePairs& pairs, MapCoreLayerBase* layer) {
  if (layer == nullptr) return false;
  vitrel::SmartPtr<vitrel::RefCounted> style;
  if (currentPlugin_) {
    style = vitrel::SmartPtr<vitrel::RefCounted>::Adopt(
        currentPlugin_->CreateStyle(kLightShadowStyleName, WithOcclusionPairs(pairs)));
  }
  // The record answers the style for every level from 3 to 20; a null style
  // leaves it empty but registered all the same.
  vitrel::SmartPtr<UniformStyleRecord> record = vitrel::MakeSmart<UniformStyleRecord>();
  record->SetMinLevel(kStyleDefaultMinLevel);
  record->SetMaxLevel(kStyleDefaultMaxLevel);
  if (style) record->AddStyle(static_cast<uint16_t>(kStyleDefaultMinLevel), style.Get());
  record->SetId(vitrel::NextUniqueId());
  if (LightStyleControler* controler = LightStyleControlerOf(framework_)) {
    controler->AddRecordForKind(layer->GetId(), record.Get());
  }
  layer->SetStyleId(layer->GetId());
  layer->SetLightStyleRecord(record.Get());
  return true;
}

void MapConfigBuilder::FinishLayer(MapCoreLayerBase* layer, MapCoreScene* scene) {
  if (layer != nullptr) layer->OnConfigured(scene);
}

// ---------------------------------------------------------------------------
// Layout tree

vitrel::LayoutNode* MapConfigBuilder::CreateLayoutNode(const char* type, const char* id, const char* order,
                                                       const char* thread, const char* dispatch,
                                                       const char* excuteGroup, const char* sortType,
                                                       vitrel::LayoutNode* parent) {
  (void)thread;
  vitrel::LayoutTree* tree = framework_ != nullptr ? framework_->GetLayoutTree() : nullptr;
  if (tree == nullptr || id == nullptr) return nullptr;
  const int32_t nodeId = ConfigTextToInt(id);
  // A node the tree already holds is used unchanged.
  if (vitrel::SmartPtr<vitrel::LayoutNode> existing = tree->FindNode(nodeId)) return existing.Get();

  vitrel::SmartPtr<vitrel::LayoutNode> node;
  if (type != nullptr) {
    node = CreateAs<vitrel::LayoutNode>(type);
    if (node) node->SetId(nodeId);
  } else {
    node = FindRecorded(layouts_, id);
  }
  if (!node) return nullptr;
  if (order != nullptr) node->SetOrder(static_cast<float>(ConfigTextToDouble(order)));
  if (dispatch != nullptr) node->SetDispatch(ConfigTextToInt(dispatch) != 0);
  if (excuteGroup != nullptr) node->SetExecuteGroup(static_cast<uint32_t>(ConfigTextToInt(excuteGroup)));
  if (ConfigTextEquals(sortType, kSortTypeOpaqueFirst)) node->SetCollectMode(vitrel::LayoutNode::kCollectSorted);
  if (tree->AddNode(node.Get(), parent) == vitrel::kInvalidIndex) return nullptr;
  // The tree holds the node now.
  return node.Get();
}

// ---------------------------------------------------------------------------
// Components

vitrel::ComponentHost* MapConfigBuilder::CreateComponent(const char* type, MapCoreScene* scene) {
  if (!currentPlugin_) return nullptr;
  int32_t componentId = vitrel::kInvalidIndex;
  vitrel::SmartPtr<vitrel::ComponentHost> component =
      vitrel::SmartPtr<vitrel::ComponentHost>::Adopt(currentPlugin_->CreateComponent(type, &componentId));
  if (!component) return nullptr;
  component->AttachScene(scene);
  // Without a component table (no "view" before the scene) the component
  // has nowhere to live and goes.
  if (!componentTable_ || !componentTable_->Add(componentId, component.Get())) return nullptr;
  return component.Get();
}

// ---------------------------------------------------------------------------
// Light configuration

void MapConfigBuilder::SetEnvironmentColors(const char* ambientColor, const char* ambientEnergy, const char* bgColor,
                                            const char* bgEnergy) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_))
      .SetEnvironmentColors(ambientColor, ambientEnergy, bgColor, bgEnergy);
}

void MapConfigBuilder::SetReflection(const char* multiplier, const char* distance, const char* minPercent,
                                     const char* height) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetReflection(multiplier, distance, minPercent, height);
}

void MapConfigBuilder::SetIbl(const char* enable, const char* ambientContrib) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetIbl(enable, ambientContrib);
}

void MapConfigBuilder::SetSky(const char* enable, const char* skyType) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetSky(enable, skyType);
}

void MapConfigBuilder::SetShadow(const char* mapSize, const char* depthBias, const char* normalBias,
                                 const char* distance) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetShadow(mapSize, depthBias, normalBias, distance);
}

void MapConfigBuilder::SetFragmentLightDistance(const char* distance) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetFragmentLightDistance(distance);
}

void MapConfigBuilder::SetFogColors(const char* fog, const char* sun) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetFogColors(fog, sun);
}

void MapConfigBuilder::SetDepthFog(const char* enable, const char* begin, const char* end, const char* density,
                                   const char* curve) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetDepthFog(enable, begin, end, density, curve);
}

void MapConfigBuilder::SetTransmitFog(const char* enable, const char* curve) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetTransmitFog(enable, curve);
}

void MapConfigBuilder::SetHeightFog(const char* enable, const char* min, const char* max, const char* curve) {
  EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).SetHeightFog(enable, min, max, curve);
}

bool MapConfigBuilder::AddLight(const MapConfigLightAttributes& attributes) {
  return EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).AddLight(attributes);
}

void MapConfigBuilder::ApplyEffect(const char* type, const char* prez, const char* bloom) {
  const int32_t initEffect = EnvironmentSettingsWriter(LightConfigTargetOf(framework_)).ApplyEffect(type, prez, bloom);
  if (CoreUserParameter* core = CoreParameterOf(framework_)) core->SetInitRenderEffect(initEffect);
}

}  // namespace maco
