/*
 * Builds the objects of a POI scene and answers the operations sent to it. The plugin hands out
 * the scene, layer, source, loader and component; the source then supplies grids, parsers and
 * tasks for one data type and decides which tiles are wanted. Scene operations and the component's
 * interface both act on the grid table and the visible group of the scene's current source. They
 * look these up at each call, since the source can be absent.
 */
#include "map_base/poi/poi_plugin.h"

#include <string.h>

#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/poi/poi_constants.h"
#include "map_base/poi/poi_grid.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/technique.h"

namespace maco {

namespace {

vitrel::RefCounted* NewPoiScene() { return new PoiScene(); }
vitrel::RefCounted* NewPoiSourceAttr() { return new TileSourceAttr(); }

// The table of cached POI grids, or null without a source. Callers test the result, so an
// operation that arrives before a source exists does nothing to the cache.
GridTable* PoiKeyGroupOf(TileSource* source) {
  return source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kPoiDataType)) : nullptr;
}

// Unsigned, to compare directly with the 16-bit bounds unpacked from the style level operation.
uint32_t PoiStyleLevelOf(uint64_t key) { return static_cast<uint32_t>(GridKeyStyleLevel(key)); }

}  // namespace

// ---------------------------------------------------------------------------
// PoiScene

PoiScene::~PoiScene() = default;

// A repeated call returns before anything is touched, so the state object and the switches set on
// it survive.
bool PoiScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  framework_ = framework;
  state_ = vitrel::MakeSmart<PoiSceneState>();
  return true;
}

int32_t PoiScene::GetTypeCode() const { return kPoiSceneTypeCode; }

// The argument is untyped and op alone decides how it is read: bool for enable and the spr switch,
// uint32_t for style levels, uint64_t for a data update and int32_t for the cache count. A sender
// must pass a pointer to exactly that type. Operations that need an argument ignore null. Before
// Initialize there is no state and the table is skipped, but the base still gets the operation.
void PoiScene::UpdateState(int32_t op, void* argument) {
  if (state_ != nullptr) {
    TileSource* source = GetSource();
    switch (op) {
      case kPoiOpEnable:
        if (argument != nullptr) state_->SetEnabled(*static_cast<bool*>(argument));
        break;
      case kPoiOpClearGpuCache:
      case kPoiOpClearGpuCacheByStatus:
      case kPoiOpClearCache:
        if (GridTable* group = PoiKeyGroupOf(source)) group->Clear();
        break;
      case kPoiOpStyleLevels:
        if (argument != nullptr) {
          const uint32_t value = *static_cast<uint32_t*>(argument);
          // Two inclusive bounds share one word, the lower one in the high half. Example:
          // 0x00030005 drops the grids of style levels 3 to 5. With the lower bound above the
          // upper one, nothing matches.
          const uint32_t low = value >> 16;
          const uint32_t high = value & 0xFFFFu;
          if (GridTable* group = PoiKeyGroupOf(source)) {
            group->RemoveIf([low, high](vitrel::ResourceNode* grid) {
              auto* common = dynamic_cast<CZvCommonGrid*>(grid);
              if (common == nullptr) return false;
              const uint32_t level = PoiStyleLevelOf(common->GetGuid());
              return level >= low && level <= high;
            });
          }
        }
        break;
      case kPoiOpDataUpdate:
        if (argument != nullptr) {
          const uint64_t key = *static_cast<uint64_t*>(argument);
          const uint64_t type = GridKeyDataType(key);
          // Leaves only the switch: an update for other data types keeps the cache, and the base
          // class is still told about it below.
          if ((type & kPoiDataUpdateTypeBits) == 0) break;
          // The style bits are masked off and the type is set to POI, so one updated tile removes
          // its cached grids in whatever style they were built.
          const uint64_t wanted = GridKeyWithDataType(key & kGridKeyStyleFreeMask, kPoiDataType);
          if (GridTable* group = PoiKeyGroupOf(source)) {
            group->RemoveIf([wanted](vitrel::ResourceNode* grid) {
              auto* common = dynamic_cast<CZvCommonGrid*>(grid);
              return common != nullptr && CommonFunc::IsEqualNoStyleKey(common, wanted);
            });
          }
        }
        break;
      case kPoiOpResetVisibleGrid:
        if (TileGroup* group = VisibleGridsOf(source)) group->Clear();
        break;
      case kPoiOpResetAll:
        if (TileGroup* group = VisibleGridsOf(source)) group->Clear();
        if (GridTable* group = PoiKeyGroupOf(source)) group->Clear();
        break;
      case kPoiOpSetCacheCount:
        if (argument != nullptr) {
          const int32_t capacity = *static_cast<int32_t*>(argument);
          GridTable* group = PoiKeyGroupOf(source);
          // A negative count is ignored; cast to unsigned it would become a huge capacity. Zero is
          // passed on.
          if (group != nullptr && capacity >= 0) group->SetCapacity(static_cast<uint32_t>(capacity));
        }
        break;
      case kPoiOpSprSwitch:
        if (argument != nullptr) state_->pending = *static_cast<bool*>(argument);
        break;
      default:
        break;
    }
  }
  MapCoreScene::UpdateState(op, argument);
}

// ---------------------------------------------------------------------------
// PoiSource

PoiSource::PoiSource() { SetDataType(kPoiDataType); }

PoiSource::~PoiSource() = default;

// Sets the scene first, as the framework lookup further down may depend on it. The factories only
// store how to make a grid or parser; nothing is created here. A missing data access manager is
// not an error: the request setup is skipped and the result is still true.
bool PoiSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  SetGridFactory(
      [](TileSource* source, uint32_t) -> vitrel::SmartPtr<GridBase> { return vitrel::MakeSmart<PoiGrid>(source); });
  SetParserFactory([](uint32_t) -> vitrel::SmartPtr<vitrel::Parser> { return vitrel::MakeSmart<PoiTileParser>(); });
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    access->SetRequestConfig(static_cast<uint32_t>(kPoiDataType), kPoiRequestA, kPoiRequestB, kPoiRequestC);
  }
  return true;
}

void PoiSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  const float zoom = GetVisibleArea(param).styleZoom;
  // The zoom is cut to its whole part, so 17.8 asks for the level of zoom 17. Zero, negative and
  // NaN zooms all become 0, which also keeps a negative float out of the unsigned cast. The level
  // must be in the settings before SetCullInputs receives them.
  settings_.dataLevel =
      GetDataLevel(static_cast<uint32_t>(kPoiDataType), zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u);
  SetCullInputs(param, static_cast<uint32_t>(kPoiDataType), &settings_);
}

bool PoiSource::Update(vitrel::VisitorParameter* param) {
  // A batch version the data service reported since the last frame becomes
  // the attributes' version of the POI type.
  RefreshBatchDataVersion(this, kPoiDataType);
  TileSource::Update(param);
  vitrel::Framework* framework = GetFramework();
  // The flag is read but not cleared here, so the capacity is adjusted again on each update while
  // it stays true.
  if (framework != nullptr && framework->GetStateMachine()->GetBool(kPoiBoolReestimateCapacity)) {
    AdjustCapacity(kPoiCapacityFactor);
  }
  return true;
}

zrc::AsyncTask* PoiSource::CreateLoadTask(uint32_t data_type) {
  (void)data_type;
  return new TileLoadTask(kPoiDataType, GetFramework(), kPoiTaskType, 0);
}

zrc::AsyncTask* PoiSource::CreateExpandTask(uint32_t data_type) {
  (void)data_type;
  return new TileExpandTask(GetFramework(), kPoiDataType, kPoiExpandCategory, kPoiExpandPriority,
                            static_cast<int32_t>(kPoiTaskType));
}

// Stops at the first visible key, so the cost is highest when none of them is in view.
bool PoiSource::IsAnyKeyVisible(const std::vector<uint64_t>& keys) const {
  for (uint64_t key : keys) {
    if (IsKeyInCommonView(GetFramework(), key, static_cast<uint32_t>(kPoiDataType))) return true;
  }
  return false;
}

// A null grid counts as wanted, so only a real grid whose key lies outside the view is turned
// down.
bool PoiSource::IsWanted(GridBase* grid) {
  return grid == nullptr || IsKeyInCommonView(GetFramework(), grid->GetGuid(), static_cast<uint32_t>(kPoiDataType));
}

// ---------------------------------------------------------------------------
// Layer, interface, component

int32_t PoiLayer::GetTypeCode() const { return kPoiLayerTypeCode; }

// The smart pointer keeps the scene alive as long as the interface exists. The methods use it
// without a null test, so the scene passed in must not be null; AttachScene checks that.
PoiSceneInterface::PoiSceneInterface(PoiScene* scene) : scene_(scene) {}

PoiSceneInterface::~PoiSceneInterface() {}

void PoiSceneInterface::SetCacheCapacity(int32_t capacity) {
  GridTable* table = PoiKeyGroupOf(scene_->GetSource());
  if (table != nullptr && capacity >= 0) table->SetCapacity(static_cast<uint32_t>(capacity));
}

int32_t PoiSceneInterface::GetGridCount() const {
  TileGroup* group = VisibleGridsOf(scene_->GetSource());
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

void PoiSceneInterface::GetCacheCount(int32_t* count, int32_t* other) const {
  GridTable* table = PoiKeyGroupOf(scene_->GetSource());
  // Either output may be null when the caller does not need it. Without a table the count is 0,
  // the same as for an empty cache.
  if (count != nullptr) *count = table != nullptr ? static_cast<int32_t>(table->Count()) : 0;
  if (other != nullptr) *other = 0;
}

void PoiSceneComponent::AttachScene(vitrel::Scene* scene) {
  auto* poi = dynamic_cast<PoiScene*>(scene);
  // Tested before the base call, so a scene of another kind leaves the host unattached and without
  // an interface.
  if (poi == nullptr || poi->GetTypeCode() != kPoiSceneTypeCode) return;
  ComponentHost::AttachScene(scene);
  std::unique_ptr<vitrel::Component> interface = std::make_unique<PoiSceneInterface>(poi);
  // A refused interface goes with the pointer here.
  AddComponent(PoiSceneInterface::kKey, interface);
}

// ---------------------------------------------------------------------------
// PoiPlugin

int32_t PoiPlugin::ComponentTypeId() {
  // From the engine's one id counter, like every component kind's id.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

PoiPlugin::~PoiPlugin() {}

MapCoreScene* PoiPlugin::CreateScene(const char* type) {
  (void)type;
  return new PoiScene();
}

MapCoreLayerBase* PoiPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  // The null test has to come first, because strcmp must not be given null. Unlike CreateScene and
  // CreateSource, which ignore the type, this returns null for a foreign type and callers must
  // expect that.
  if (type == nullptr || strcmp(type, kPoiName) != 0) return nullptr;
  auto* layer = new PoiLayer(GetFramework());
  layer->SetId(ConfigTextToInt(id));
  return layer;
}

TileSource* PoiPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  return new PoiSource();
}

void PoiPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kPoiTraceId, kPoiTraceName);
}

TileLoader* PoiPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kPoiName) != 0) return nullptr;
  return MakeTileLoader(GetFramework(), kPoiLoaderKey, {kPoiDataType, true});
}

vitrel::ComponentHost* PoiPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  // The id is optional, while the component is created in either case.
  if (componentId != nullptr) *componentId = ComponentTypeId();
  return new PoiSceneComponent();
}

void RegisterPoiClasses() {
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(kPoiName, &NewPoiScene);
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(kPoiSourceAttrName, &NewPoiSourceAttr);
}

bool RegisterPoiPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  // Runs before the registry test, so the two class names are registered even when the function
  // then returns false.
  RegisterPoiClasses();
  if (registry == nullptr) return false;
  // The local pointer holds a reference during the call, so a plugin that the registry does not
  // keep is released on return.
  vitrel::SmartPtr<PoiPlugin> plugin = vitrel::MakeSmart<PoiPlugin>();
  return registry->Register(framework, kPoiName, plugin.Get());
}

bool RegisterPoiPlugin(MapConfigBuilder* builder) {
  if (builder == nullptr) return false;
  return RegisterPoiPlugin(builder->GetPluginRegistry(), builder->GetFramework());
}

}  // namespace maco
