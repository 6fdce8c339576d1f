/*
 * Builds the scenes, layers, sources, loaders and cull visitors of the detailed indoor and car
 * park plugins, and runs the detailed indoor cull. Both plugins use the same helpers and differ by
 * the tables passed in. Each cull turns index entries into tile groups, filters their buildings by
 * visibility, then picks the floor grids to draw; the source keeps groups and buildings between
 * frames, the scene keeps the floor grids. ReadyCheck updates those groups and can force the next
 * cull to run afresh. A plugin's scene has to be created before its filter, which takes the scene
 * pointer at construction.
 */
#include "map_base/indoor/indoor_plugins.h"

#include <inttypes.h>
#include <string.h>

#include <limits>

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/index/indexed_async_task.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_layers.h"
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_group.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace maco {

namespace {

constexpr char kIndoorCullTag[] = "indoor";
constexpr char kIndoorLoaderName[] = "loader";
constexpr char kIndoorFilterName[] = "cull";
constexpr char kIndoorLayoutName[] = "layout";

struct IndoorLayerName {
  const char* name;
  int32_t type_code;
  int32_t kind;
};

// The detailed indoor plugin's layer names, then the car park plugin's.
constexpr IndoorLayerName kSeniorIndoorLayers[] = {
    {"floor", kIndoorFloorLayerType, kIndoorContentAreas},
    {"shop", kIndoorShopLayerType, kIndoorContentShops},
    {"side", kIndoorSideLayerType, kIndoorContentSides},
    {"roof", kIndoorRoofLayerType, kIndoorContentRoofs},
};
constexpr IndoorLayerName kIndoorParkingLayers[] = {
    {"layer_floor", kIndoorFloorLayerType, kIndoorContentAreas},
    {"layer_road", kIndoorRoadLayerType, kIndoorContentRoads},
    {"layer_shop", kIndoorShopLayerType, kIndoorContentShops},
    {"layer_side", kIndoorSideLayerType, kIndoorContentSides},
    {"layer_roof", kIndoorRoofLayerType, kIndoorContentRoofs},
};

// Walks the plugin's name table for an exact match and gives null for a null or unlisted name. The
// table size comes from the array type, so a new row needs no count, but a new kind needs its own
// case below.
template <size_t N>
MapCoreLayerBase* MakeIndoorLayer(const IndoorLayerName (&names)[N], const char* type, const char* id,
                                  vitrel::Framework* framework) {
  if (type == nullptr) return nullptr;
  for (const IndoorLayerName& entry : names) {
    if (strcmp(type, entry.name) != 0) continue;
    IndoorLayerBase* layer = nullptr;
    switch (entry.kind) {
      case kIndoorContentAreas:
        layer = new IndoorFloorLayer(framework);
        break;
      case kIndoorContentRoads:
        layer = new IndoorRoadLayer(framework);
        break;
      case kIndoorContentShops:
        layer = new IndoorShopLayer(framework);
        break;
      case kIndoorContentSides:
        layer = new IndoorSideLayer(framework);
        break;
      // Every kind without a case of its own ends here as a roof layer, which is how the roof rows
      // of both tables are served.
      default:
        layer = new IndoorRoofLayer(framework);
        break;
    }
    layer->SetTypeCode(entry.type_code);
    layer->SetId(ConfigTextToInt(id));
    return layer;
  }
  return nullptr;
}

// The parser of an indoor data type with the scene's context.
vitrel::SmartPtr<vitrel::Parser> MakeIndoorParser(IndoorViewLinks* view, vitrel::Framework* framework,
                                                  int32_t scene_type, bool parking_flag) {
  auto parser = vitrel::MakeSmart<SeniorIndoorParser>(parking_flag);
  IndoorParseContext context;
  context.framework = framework;
  context.style_manager = view != nullptr ? view->Styles() : nullptr;
  context.labels = view != nullptr ? view->PoiLabels() : nullptr;
  // Both switches count as on when there is no view. Their values are read once, when the parser
  // is made, so this context does not follow a later change.
  context.switch_a_on = view == nullptr || view->DisplaySwitchOn(kIndoorDisplaySwitchA);
  context.switch_b_on = view == nullptr || view->DisplaySwitchOn(kIndoorDisplaySwitchB);
  context.scene_type = scene_type;
  parser->SetContext(context);
  return parser;
}

// The local provider of the indoor loaders: besides the grid resources of
// the data tiles it loads the index tiles of the source's spatial index
// (which belong to no grid) with their source's index load task.
class IndoorLocalDataProvider : public LocalDataProvider {
 public:
  using LocalDataProvider::LocalDataProvider;
  vitrel::SmartPtr<TileLoadTaskBase> MakeLoadTask(vitrel::GraphicsResource* first) const override {
    auto* index = dynamic_cast<IndexBaseResource*>(first);
    if (index == nullptr) return LocalDataProvider::MakeLoadTask(first);
    TileSource* source = index->GetOwnerSource();
    if (source == nullptr) return nullptr;
    // AdoptRef takes over the creation reference of the new task, so a task of another class, for
    // which the cast below yields null, is released when made goes out of scope.
    vitrel::SmartPtr<zrc::AsyncTask> made(source->CreateLoadTask(static_cast<uint32_t>(index->GetDataType())),
                                          vitrel::AdoptRef());
    return vitrel::SmartPtr<TileLoadTaskBase>(dynamic_cast<TileLoadTaskBase*>(made.Get()));
  }
};

// The tile loader both plugins make: the main data type's online and local
// providers and the second (index) type's online provider; each request
// queues under its resource's own data type. `local_mode` is the local
// provider's read mode. The index provider's online switch is off: it
// makes no grid record of an index tile the data service reports (no grid
// would take it); index tiles are read from the store by their own load
// task, which the local provider makes.
TileLoader* MakeIndoorLoader(int32_t main_type, int32_t second_type, int32_t loader_type, vitrel::Framework* framework,
                             int32_t local_mode) {
  auto loader = vitrel::MakeSmart<TileLoader>(main_type);
  loader->SetType(loader_type);
  // A resource that is not a CZvCommonGridResource queues under the main data type.
  loader->SetResourceTypeFunction([main_type](vitrel::GraphicsResource* resource) -> int32_t {
    if (auto* tile = dynamic_cast<CZvCommonGridResource*>(resource)) return tile->GetDataType();
    return main_type;
  });
  loader->AddProvider(vitrel::MakeSmart<HttpDataObserver>(main_type, loader.Get(), framework).Get());
  auto local = vitrel::MakeSmart<IndoorLocalDataProvider>(main_type, loader.Get(), framework);
  local->SetReadMode(local_mode);
  loader->AddLocalProvider(local.Get());
  auto index = vitrel::MakeSmart<HttpDataObserver>(second_type, loader.Get(), framework);
  index->SetMakeGridData(false);
  loader->AddProvider(second_type, index.Get());
  // The caller receives the creation reference.
  return loader.Detach();
}

// A group that asks its source's loader cache for the retry rule.
vitrel::SmartPtr<GridBase> MakeIndoorGroup(TileSource* owner, int32_t data_type) {
  auto group = vitrel::MakeSmart<SeniorIndoorGroup>(owner);
  // The loader and its cache are looked up at every query instead of being captured, so a group
  // made before the source has a loader still finds it later. The owner is held as a plain pointer
  // and has to outlive the queries.
  auto cache = [owner, data_type]() -> HttpDataObserver* {
    TileLoader* loader = owner != nullptr ? owner->GetLoader() : nullptr;
    return loader != nullptr ? loader->GetDataCache(data_type) : nullptr;
  };
  group->SetCacheVersionQuery([cache]() -> uint64_t {
    HttpDataObserver* observer = cache();
    return observer != nullptr ? observer->GetVersion() : 0;
  });
  group->SetCacheHoldsQuery([cache](uint64_t key) {
    HttpDataObserver* observer = cache();
    return observer != nullptr && observer->Holds(key);
  });
  return group;
}

// The data types of an indoor source: the scene type it serves, its data
// and index types, and the further types it reads as data (kIndoorNoType:
// none), a preload type whose parser reads preloaded tiles and an extra
// type; with `groups_for_every_type` it makes tile groups for every type
// it is asked for, else for its data types only.
constexpr int32_t kIndoorNoType = -1;
struct IndoorSourceTypes {
  int32_t scene_type;
  int32_t data_type;
  int32_t index_type;
  int32_t preload_type;
  int32_t extra_type;
  bool groups_for_every_type;
};
constexpr IndoorSourceTypes kSeniorSourceTypes{kIndoorDetailSceneType, kIndoorDetailDataType, kIndoorDetailIndexType,
                                               kIndoorNoType,          kIndoorNoType,         true};
constexpr IndoorSourceTypes kParkingSourceTypes{kIndoorParkingSceneType, kIndoorParkingDataType,
                                                kIndoorParkingIndexType, kIndoorParkingPreloadType,
                                                kIndoorParkingExtraType, false};

bool IsType(int32_t type, uint32_t data_type) {
  // kIndoorNoType is tested first because -1 cast to uint32_t is 4294967295, which a request with
  // that data type would otherwise match.
  return type != kIndoorNoType && data_type == static_cast<uint32_t>(type);
}

bool IsDataTypeOf(const IndoorSourceTypes& types, uint32_t data_type) {
  return IsType(types.data_type, data_type) || IsType(types.preload_type, data_type) ||
         IsType(types.extra_type, data_type);
}

// An indoor source of `types` with its parser, task and group factories;
// it culls only while the view has its style, and an indoor scene takes it.
TileSource* MakeIndoorSource(IndoorViewLinks* view, vitrel::Framework* framework, MapCoreScene* scene,
                             const IndoorSourceTypes& types) {
  auto* source = new SeniorIndoorSource(types.scene_type, types.data_type, types.index_type);
  // The factories copy types but hold view and framework as plain pointers, so both have to stay
  // alive as long as the source can make parsers. Only the preload type turns the parser's flag
  // on.
  source->SetParserFactory([view, framework, types](uint32_t data_type) -> vitrel::SmartPtr<vitrel::Parser> {
    if (IsDataTypeOf(types, data_type)) {
      return MakeIndoorParser(view, framework, types.scene_type, IsType(types.preload_type, data_type));
    }
    if (IsType(types.index_type, data_type)) return vitrel::MakeSmart<IndexedParser>();
    return nullptr;
  });
  source->SetTaskFactory([types](vitrel::Framework* fw, uint32_t data_type) -> zrc::AsyncTask* {
    // Preload and extra tiles are also loaded by a task made with the main data type, not with the
    // type asked for.
    if (IsDataTypeOf(types, data_type)) return new SeniorIndoorDataAsyncTask(types.data_type, fw);
    if (IsType(types.index_type, data_type)) return new IndexedAsyncTask(types.index_type, fw, kIndoorIndexTaskValue);
    return nullptr;
  });
  source->SetGridFactory([types](TileSource* owner, uint32_t data_type) -> vitrel::SmartPtr<GridBase> {
    // With groups_for_every_type set, as for the detailed source, even the index type gets a
    // group; the car park source gives null for it.
    if (!types.groups_for_every_type && !IsDataTypeOf(types, data_type)) return nullptr;
    return MakeIndoorGroup(owner, static_cast<int32_t>(data_type));
  });
  // The view is asked at every query, so a style manager it gains later is seen.
  source->SetStyleManagerQuery([view]() -> StyleManager* { return view != nullptr ? view->Styles() : nullptr; });
  if (auto* indoor = dynamic_cast<SeniorIndoorScene*>(scene)) indoor->SetIndoorSource(source);
  return source;
}

}  // namespace

// --- SeniorIndoorCullVisitor ---

SeniorIndoorCullVisitor::SeniorIndoorCullVisitor(SeniorIndoorScene* scene) : scene_(scene) {
  SetId(kSeniorIndoorCullType);
}

SeniorIndoorCullVisitor::~SeniorIndoorCullVisitor() = default;

// Reuses the last result while the scene is still, otherwise empties it and runs the index walk,
// the building pass and the floor pass in that order. It returns true on every path; an unfinished
// walk is told by complete instead.
bool SeniorIndoorCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  (void)param;
  SeniorIndoorSource* source = scene_ != nullptr ? scene_->IndoorSource() : nullptr;
  if (source == nullptr || scene_->GetManager() == nullptr) return true;
  SeniorIndoorSource::CullResult& result = *source->GetCullResult();
  vitrel::StateMachine* states = scene_->States();
  const int32_t frames = states != nullptr ? states->GetInt(kIndoorParamFramesSinceChange) : 0;
  // The old result is kept only when the scene has been still long enough and the last cull found
  // groups, buildings and floor grids, walked the whole index and still has all_groups_ready set.
  // An empty or partial result is culled again, so tiles arriving later are picked up without any
  // movement.
  if (frames >= kIndoorReuseMinFrames && result.groups->Count() != 0 && !result.visible_buildings.empty() &&
      scene_->FloorGrids()->Count() != 0 && result.all_groups_ready && complete) {
    return true;
  }
  // Groups, buildings and floor grids are cleared together, since the passes below only append and
  // would otherwise leave entries of the last view in place.
  result.groups->Clear();
  result.visible_buildings.clear();
  scene_->FloorGrids()->Clear();

  complete = true;
  entries_.clear();
  // An installed walk replaces the source's index walk. After a failed walk the passes still run
  // on the entries it found, and clearing complete makes the next visit walk again.
  const bool walked = index_walk_ ? index_walk_(&entries_) : WalkSourceIndex(&entries_);
  if (!walked) complete = false;
  DoVisitForIndoor(entries_);
  FloorSelectionPass();
  result.complete = complete;
  return true;
}

bool SeniorIndoorCullVisitor::WalkSourceIndex(std::vector<IndoorIndexEntry>* entries) {
  SeniorIndoorSource* source = scene_->IndoorSource();
  IndexTree* index = source == nullptr ? nullptr : source->SpatialIndex();
  double rect[4] = {0.0, 0.0, 0.0, 0.0};
  // Without an index or a view rectangle there are no entries and the answer is false, which
  // DoVisit takes as an incomplete cull.
  if (index == nullptr || entries == nullptr || !scene_->ViewRect(rect)) return false;
  // Every height: the rectangle is the view's ground.
  const vitrel::AABBox3d volume(vitrel::Vector3d(rect[0], rect[1], -std::numeric_limits<double>::max()),
                                vitrel::Vector3d(rect[2], rect[3], std::numeric_limits<double>::max()));
  leaves_.clear();
  const bool done = index->Walk(volume, &leaves_);
  for (const IndexNode* leaf : leaves_) {
    // Leaves are expanded one at a time so that each key is paired with the box of the leaf it
    // came from: leaves with 3 and 2 keys give 5 entries, the first three with one box and the
    // last two with the other.
    one_leaf_.assign(1, leaf);
    leaf_keys_.clear();
    CollectIndexLeafKeys(one_leaf_, &leaf_keys_);
    for (uint64_t key : leaf_keys_) entries->push_back(IndoorIndexEntry{key, leaf->GetBox()});
  }
  return done;
}

// Finds or makes the tile group of each entry and adds it to the cull result, then filters the
// buildings. It relies on DoVisit having checked the source and the manager, both of which it uses
// without a test.
void SeniorIndoorCullVisitor::DoVisitForIndoor(const std::vector<IndoorIndexEntry>& entries) {
  VITREL_LOGI(kIndoorCullTag, "senior indoor cull %d", static_cast<int32_t>(entries.size()));
  SeniorIndoorSource* source = scene_->IndoorSource();
  TileGroup* tiles = source->TileGroupFor(kIndoorDetailDataType);
  // Read once before the loop, so every group of this cull gets the same refresh flag.
  const bool refresh = !scene_->GetManager()->GetRefreshList().empty();
  SeniorIndoorSource::CullResult& result = *source->GetCullResult();
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndoorIndexEntry& entry = entries[i];
    VITREL_LOGI(kIndoorCullTag, "senior indoor cull %d - %" PRId64, static_cast<int32_t>(i),
                static_cast<int64_t>(entry.key));
    vitrel::SmartPtr<CZvCommonGrid> grid(FindGroupGrid(tiles, entry.key));
    if (!grid && tiles != nullptr) {
      vitrel::SmartPtr<GridBase> made = source->CreateGrid(static_cast<uint32_t>(kIndoorDetailDataType));
      grid = vitrel::SmartPtr<CZvCommonGrid>(dynamic_cast<CZvCommonGrid*>(made.Get()));
      if (!grid) continue;
      // Key, type and bounds are set only on a new group. The key has to be in place before the
      // group is appended, because later culls look the group up by it instead of making another.
      grid->SetGuid(entry.key);
      grid->SetDataType(kIndoorDetailDataType);
      if (auto* group = dynamic_cast<SeniorIndoorGroup*>(grid.Get())) group->bounds = entry.bounds;
      tiles->Append(grid.Get());
    }
    if (!grid) continue;
    if (auto* group = dynamic_cast<SeniorIndoorGroup*>(grid.Get())) group->SetRefreshFlag(refresh);
    result.groups->Append(grid.Get());
  }
  VisibleBuildingPass();
}

// Tells whether the car park scene takes this building's place. It does not when that scene is
// missing or hidden or the building is not enabled there, and it does when the building's car park
// is shown; otherwise the building's ground is tested against the parking areas.
bool SeniorIndoorCullVisitor::ParkingCovers(const IndoorOverallBuilding& building) {
  IndoorParkingScene* parking = parking_scene_ ? parking_scene_() : nullptr;
  if (parking == nullptr || !parking->IsShown()) return false;
  IndoorParkingManager* manager = parking->GetParkingManager();
  if (manager == nullptr || !manager->IsBuildingShowEnabled(building.info.building_id)) return false;
  if (manager->IsParkingShown(building.info.building_id)) return true;
  const int32_t rect[4] = {
      static_cast<int32_t>(building.bounds.minimum.x), static_cast<int32_t>(building.bounds.minimum.y),
      static_cast<int32_t>(building.bounds.maximum.x), static_cast<int32_t>(building.bounds.maximum.y)};
  // Two values make a point, so 10 values are 5 points. From kIndoorPolygonMinPoints, 4, the
  // polygon goes along with one point fewer than stored, here 4; with 3 points only the rectangle
  // is tested.
  const size_t points = building.outline.size() / 2;
  const bool polygon = points >= kIndoorPolygonMinPoints;
  return !manager->IsClearOfParkingAreas(rect, polygon ? building.outline.data() : nullptr,
                                         polygon ? static_cast<int32_t>(points - 1) : 0);
}

void SeniorIndoorCullVisitor::VisibleBuildingPass() {
  SeniorIndoorSource::CullResult& result = *scene_->IndoorSource()->GetCullResult();
  const float zoom = scene_->CameraZoom();
  // Set to true on each new cull; ReadyCheck afterwards only clears it.
  result.all_groups_ready = true;
  visible_keys_.clear();
  IndoorVisibilityInput input;
  // Each switch needs both the visitor's own flag and the scene's.
  input.switch_a_on = switch_a_on && scene_->DisplaySwitchOn(kIndoorDisplaySwitchA);
  input.switch_b_on = switch_b_on && scene_->DisplaySwitchOn(kIndoorDisplaySwitchB);
  input.refresh_list = &scene_->GetManager()->GetRefreshList();
  input.zoom = zoom;
  // Without a view test of its own a building is in view when its ground
  // meets the view's ground rectangle.
  double rect[4] = {0.0, 0.0, 0.0, 0.0};
  // When neither a view test nor a view rectangle is available, in_view answers false for every
  // building.
  const bool has_rect = !view_test_ && scene_->ViewRect(rect);
  auto in_view = [this, has_rect, &rect](const vitrel::AABBox3d& bounds) {
    if (view_test_) return view_test_(bounds);
    // Touching edges count as in view: bounds that end at x = 200 still meet a view that starts at
    // x = 200.
    return has_rect && bounds.minimum.x <= rect[2] && bounds.maximum.x >= rect[0] && bounds.minimum.y <= rect[3] &&
           bounds.maximum.y >= rect[1];
  };
  const size_t count = result.groups->Count();
  for (size_t i = 0; i < count; ++i) {
    CZvCommonGrid* grid = nullptr;
    SeniorIndoorGridResource* resource = result.ReadyResource(i, &grid);
    if (resource == nullptr) continue;
    for (auto& entry : resource->Buildings()) {
      IndoorOverallBuilding* building = entry.second.Get();
      if (building == nullptr) continue;
      input.parking_covers = ParkingCovers(*building);
      input.in_view = in_view(building->bounds);
      if (!IsIndoorBuildingVisible(*building, input)) continue;
      // The two lists grow in step, so entry b of visible_keys_ is the tile key of building b;
      // FloorSelectionPass depends on that.
      result.visible_buildings.push_back(entry.second);
      visible_keys_.push_back(grid->GetKey());
    }
  }
}

// Settles the current floor of each building that can open and collects the floor grids to draw.
// It has to follow VisibleBuildingPass, whose two lists it reads.
void SeniorIndoorCullVisitor::FloorSelectionPass() {
  IndoorBuildingManager* manager = scene_->GetManager();
  const float zoom = scene_->CameraZoom();
  const auto& visible = scene_->IndoorSource()->GetCullResult()->visible_buildings;
  for (size_t b = 0; b < visible.size(); ++b) {
    IndoorOverallBuilding* building = visible[b].Get();
    // Below its show zoom a building keeps the current_floor it had and adds no floor grids.
    if (building->info.show_zoom > zoom) continue;
    SeniorIndoorFloorResource* resource = FirstFloorResource(*building);
    // Starts as no floor, so the default floor stays in place when the manager makes no choice.
    // With a default of 1 and 3 chosen, the building takes floor 3 and its tile is marked as
    // changed; with 1 chosen nothing is marked.
    int16_t chosen = kIndoorNoFloor;
    manager->GetShowFloorIndex(resource, building->info.building_id, &chosen);
    building->info.current_floor = building->info.default_floor;
    if (chosen != kIndoorNoFloor) {
      building->info.current_floor = chosen;
      if (chosen != building->info.default_floor) {
        manager->MarkFloorChanged(b < visible_keys_.size() ? visible_keys_[b] : 0);
      }
    }
    for (const IndoorFloorGridEntry& entry : building->floor_grids) {
      auto* floor = dynamic_cast<SeniorIndoorFloorGrid*>(entry.grid.Get());
      // Tests against chosen, not current_floor, so IsIndoorFloorDrawn also sees the case in which
      // no floor was picked.
      if (floor != nullptr && IsIndoorFloorDrawn(chosen, floor->floor_index)) scene_->FloorGrids()->Append(floor);
    }
  }
}

// Works on the groups the last cull left in the result and makes none itself, so it belongs after
// DoVisit.
bool SeniorIndoorCullVisitor::ReadyCheck(vitrel::VisitorParameter* param) {
  SeniorIndoorSource* source = scene_ != nullptr ? scene_->IndoorSource() : nullptr;
  if (source == nullptr || scene_->GetManager() == nullptr) return true;
  SeniorIndoorSource::CullResult& result = *source->GetCullResult();
  const size_t count = result.groups->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> base = result.groups->GetAt(i);
    auto* group = dynamic_cast<SeniorIndoorGroup*>(base.Get());
    if (group == nullptr) continue;
    // Set before Update, so a floor change that FloorSelectionPass marked under this tile key is
    // already on the group when it updates.
    group->SetVariantFlag(scene_->GetManager()->IsFloorChanged(group->GetKey()));
    group->Update(param);
    // Clearing the flag bars the reuse path of DoVisit, so the next visit culls again and reads
    // the group's resource anew.
    if (group->Swapped()) result.all_groups_ready = false;
    // A loaded tile lays its main POIs out; its buildings count as shown.
    SeniorIndoorGridResource* resource = group->IndoorResource();
    // IsIndoorStateReady accepts load states 7 to 9, so a resource that is only parsed, state 5,
    // is not laid out yet.
    if (resource != nullptr && IsIndoorStateReady(resource->GetState())) resource->Layout(param);
  }
  return true;
}

// --- IndoorPluginBase ---

IndoorPluginBase::~IndoorPluginBase() = default;

vitrel::LayoutNode* IndoorPluginBase::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  (void)layer;
  if (type == nullptr || strcmp(type, kIndoorLayoutName) != 0) return nullptr;
  auto* node = new IndoorLayoutNode(GetFramework());
  node->SetId(ConfigTextToInt(id));
  return node;
}

// --- SeniorIndoorPlugin ---

SeniorIndoorPlugin::~SeniorIndoorPlugin() = default;

MapCoreScene* SeniorIndoorPlugin::CreateScene(const char* type) {
  (void)type;
  if (view_ == nullptr) return nullptr;
  // Also kept in scene_ because CreateFilter hands it to the cull visitor; a filter made before
  // any scene gets null, and its visits then do nothing.
  scene_ = new SeniorIndoorScene(view_, kIndoorDetailSceneType);
  return scene_;
}

MapCoreLayerBase* SeniorIndoorPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                                  MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  return MakeIndoorLayer(kSeniorIndoorLayers, type, id, GetFramework());
}

TileSource* SeniorIndoorPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                             const char* indexInfo) {
  (void)type;
  (void)levels;
  (void)indexInfo;
  return MakeIndoorSource(view_, GetFramework(), scene, kSeniorSourceTypes);
}

void SeniorIndoorPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kSeniorIndoorTraceId, kSeniorIndoorTraceName);
}

TileLoader* SeniorIndoorPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kIndoorLoaderName) != 0) return nullptr;
  return MakeIndoorLoader(kIndoorDetailDataType, kIndoorDetailIndexType, kSeniorIndoorLoaderType, GetFramework(),
                          kLocalReadAsParameter);
}

vitrel::Visitor* SeniorIndoorPlugin::CreateFilter(const char* type) {
  if (type == nullptr || strcmp(type, kIndoorFilterName) != 0) return nullptr;
  auto* visitor = new SeniorIndoorCullVisitor(scene_);
  vitrel::Framework* framework = GetFramework();
  // Looks the car park scene up on each call, so that scene may be created after this filter.
  // While none is found, ParkingCovers answers false.
  visitor->SetParkingSceneQuery([framework]() -> IndoorParkingScene* {
    vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
    vitrel::SmartPtr<vitrel::Scene> found = scenes != nullptr ? scenes->FindScene(kIndoorParkingSceneType) : nullptr;
    return dynamic_cast<IndoorParkingScene*>(found.Get());
  });
  return visitor;
}

vitrel::ComponentHost* SeniorIndoorPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetSeniorIndoorComponentId();
  return new SeniorIndoorComponentHost();
}

// --- IndoorParkingPlugin ---

IndoorParkingPlugin::~IndoorParkingPlugin() = default;

MapCoreScene* IndoorParkingPlugin::CreateScene(const char* type) {
  (void)type;
  if (view_ == nullptr) return nullptr;
  auto* scene = new IndoorParkingScene(view_);
  // A scene made after SetServerBaseUrl gets the stored address here; one that already exists gets
  // it through the link.
  scene->SetParkingServerUrl(server_url_);
  // One link object is made with the first scene and given to later ones too. CreateFilter and
  // SetServerBaseUrl reach the scene through it.
  if (!link_) link_ = vitrel::MakeSmart<IndoorParkingSceneLink>();
  scene->SetPluginLink(link_);
  return scene;
}

void IndoorParkingPlugin::SetServerBaseUrl(const std::string& url) {
  server_url_ = url;
  if (link_ && link_->scene != nullptr) link_->scene->SetParkingServerUrl(url);
}

MapCoreLayerBase* IndoorParkingPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                                   MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  return MakeIndoorLayer(kIndoorParkingLayers, type, id, GetFramework());
}

TileSource* IndoorParkingPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                              const char* indexInfo) {
  (void)type;
  (void)levels;
  (void)indexInfo;
  return MakeIndoorSource(view_, GetFramework(), scene, kParkingSourceTypes);
}

void IndoorParkingPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kIndoorParkingTraceId, kIndoorParkingTraceName);
}

TileLoader* IndoorParkingPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kIndoorLoaderName) != 0) return nullptr;
  // Car parks read local and online data while their offline switch is on,
  // only the stored data otherwise.
  vitrel::StateMachine* states = GetFramework() != nullptr ? GetFramework()->GetStateMachine() : nullptr;
  // The id is checked before it is read, so a state table without this entry counts as off. The
  // switch is read only while the loader is being made, and the read mode is set from it once.
  const bool offline = states != nullptr &&
                       states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateIndoorParkingOffline) &&
                       states->GetBool(vitrel::kBoolStateIndoorParkingOffline);
  return MakeIndoorLoader(kIndoorParkingDataType, kIndoorParkingIndexType, kIndoorParkingLoaderType, GetFramework(),
                          offline ? kLocalReadLocalAndOnline : kLocalReadLocalOnly);
}

vitrel::Visitor* IndoorParkingPlugin::CreateFilter(const char* type) {
  if (type == nullptr || strcmp(type, kIndoorFilterName) != 0) return nullptr;
  // The scene is taken from the link at this moment; without a link the visitor gets null.
  return new IndoorParkingCullVisitor(link_ ? link_->scene : nullptr);
}

vitrel::ComponentHost* IndoorParkingPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetIndoorParkingComponentId();
  return new IndoorParkingComponentHost();
}

bool RegisterIndoorPlugins(MapCorePluginRegistry* registry, vitrel::Framework* framework, IndoorViewLinks* view) {
  if (registry == nullptr) return false;
  auto parking = vitrel::MakeSmart<IndoorParkingPlugin>(view);
  auto senior = vitrel::MakeSmart<SeniorIndoorPlugin>(view);
  // Both calls are made before their results are joined, so a failed first registration does not
  // stop the second, and false can also mean that one of the two plugins is in place.
  const bool parking_added = registry->Register(framework, kIndoorParkingPluginName, parking.Get());
  const bool senior_added = registry->Register(framework, kSeniorIndoorPluginName, senior.Get());
  return parking_added && senior_added;
}

}  // namespace maco
