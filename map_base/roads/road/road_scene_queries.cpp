/*
 * Answers two named questions about the road tiles on view and holds the registry through which
 * they are called by id. Each query pulls a fresh snapshot of the tile group through the source
 * callback, then judges the plain copied entries without touching the grids again. Register must
 * run before the queries, since without a source they answer "not handled".
 */
#include "map_base/roads/road/road_scene_queries.h"

#include <string.h>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/roads/road/road_constants.h"

namespace maco {

namespace {

constexpr char kGridKeysName[] = "Get3DRoadGridKeys";
constexpr char kViewport2DName[] = "CheckViewport2DExist";
// Load states of a loaded grid.
constexpr int32_t kFirstLoadedState = 7;
constexpr int32_t kLastLoadedState = 9;
// CheckViewport2DExist results.
constexpr int32_t kNoneMatch = 0;
constexpr int32_t kSomeMatch = 1;
constexpr int32_t kAllMatch = 2;

bool LoadedState(int32_t state) { return state >= kFirstLoadedState && state <= kLastLoadedState; }

}  // namespace

template <typename Operation>
int32_t SceneOperationRegistry::Register(const std::string& name, Operation operation,
                                         std::unordered_map<int32_t, Operation>* table) {
  // A refused registration uses up no id. Lists and calls share one counter, so an id sits in one
  // table only: on a fresh registry two registrations get 0 and 1, whichever kinds they are.
  if (state != 1) return kNoSceneOperationId;
  const int32_t id = next_id_++;
  // Registering a name again points it to the new id, while the operation under the old id stays
  // runnable.
  names_[name] = id;
  (*table)[id] = std::move(operation);
  return id;
}

int32_t SceneOperationRegistry::RegisterList(const std::string& name, ListOperation operation) {
  return Register(name, std::move(operation), &lists_);
}

int32_t SceneOperationRegistry::RegisterCall(const std::string& name, CallOperation operation) {
  return Register(name, std::move(operation), &calls_);
}

int32_t SceneOperationRegistry::RunList(int32_t id, vitrel::Value* output) const {
  auto it = lists_.find(id);
  return it == lists_.end() ? kSceneOpNotHandled : it->second(output);
}

int32_t SceneOperationRegistry::RunCall(int32_t id, const std::vector<vitrel::Value>& arguments,
                                        vitrel::Value* result) const {
  auto it = calls_.find(id);
  return it == calls_.end() ? kSceneOpNotHandled : it->second(arguments, result);
}

int32_t SceneOperationRegistry::Find(const std::string& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? kNoSceneOperationId : it->second;
}

RoadSceneQueries::~RoadSceneQueries() = default;

int32_t RoadSceneQueries::Register(SceneOperationRegistry* registry, RoadTileGroupSource tile_group) {
  tile_group_ = std::move(tile_group);
  // Without a registry the source is still kept, so both queries work when called directly; the
  // ids keep their earlier values.
  if (!registry) return 1;
  // The operations hold a plain pointer: the registry is the view's and the
  // scene keeps this object for as long as the view runs.
  grid_keys_id_ =
      registry->RegisterList(kGridKeysName, [this](vitrel::Value* output) { return Get3DRoadGridKeys(output); });
  viewport_2d_id_ = registry->RegisterCall(kViewport2DName,
                                           [this](const std::vector<vitrel::Value>& arguments, vitrel::Value* result) {
                                             return CheckViewport2DExist(arguments, result);
                                           });
  return 1;
}

int32_t RoadSceneQueries::Get3DRoadGridKeys(vitrel::Value* output) const {
  if (!output || output->GetKind() != kValueKindList) return kSceneOpNotHandled;
  // The payload of a list holder is the address of its key vector.
  uint64_t word = 0;
  // A payload of any other size leaves the word at 0, which the null test below turns into "not
  // handled".
  if (output->GetSize() == sizeof word && output->Data()) memcpy(&word, output->Data(), sizeof word);
  auto* keys = reinterpret_cast<std::vector<uint64_t>*>(static_cast<uintptr_t>(word));
  if (!keys) return kSceneOpNotHandled;
  std::vector<RoadQueryGrid> grids;
  if (!tile_group_ || !tile_group_(&grids)) return kSceneOpNotHandled;
  for (const RoadQueryGrid& grid : grids) {
    // Matching keys are added behind whatever the caller's vector already holds.
    if (grid.has_resource && grid.three_d && LoadedState(grid.load_state)) keys->push_back(grid.key);
  }
  return kSceneOpHandled;
}

int32_t RoadSceneQueries::CheckViewport2DExist(const std::vector<vitrel::Value>& arguments,
                                               vitrel::Value* result) const {
  if (arguments.empty()) return kSceneOpNoArgument;
  if (arguments.size() > 1) return kSceneOpTooManyArguments;
  std::vector<RoadQueryGrid> grids;
  // The argument count is checked first, so a wrong count is reported even when the result pointer
  // or the tile group is absent.
  if (!result || !tile_group_ || !tile_group_(&grids)) return kSceneOpNotHandled;
  const vitrel::Value& argument = arguments[0];
  const int32_t zoom = argument.GetKind() == vitrel::kValueInt32 ? argument.AsInt32() : 0;
  // Tiles are compared by data level, not by zoom, so zooms that share a level get the same
  // answer.
  const int32_t level = GetDataLevel(static_cast<uint32_t>(kRoadDataType), static_cast<uint32_t>(zoom));
  size_t matching = 0;
  for (const RoadQueryGrid& grid : grids) {
    if (grid.has_resource && LoadedState(grid.load_state) && grid.data_level == level && !grid.excluded_2d &&
        !grid.three_d) {
      ++matching;
    }
  }
  int32_t answer = kNoneMatch;
  // Grids of another level or without a resource count in the total and so prevent a full match: 3
  // matching of 4 gives 1. An empty group gives 2, because 0 equals 0.
  if (matching == grids.size()) {
    answer = kAllMatch;
  } else if (matching > 0) {
    answer = kSomeMatch;
  }
  result->SetInt32(answer);
  return kSceneOpHandled;
}

bool RoadQueryGridsOf(TileGroup* group, std::vector<RoadQueryGrid>* grids) {
  if (!group || !grids) return false;
  // The reference keeps the group alive while the query walks it.
  vitrel::SmartPtr<TileGroup> keep(group);
  group->WithLock([grids](TileGroup::Grids& all) {
    for (const auto& grid : all) {
      RoadQueryGrid entry;
      if (!grid) continue;
      entry.key = grid->GetGuid();
      entry.data_level = GridKeyLevel(entry.key);
      auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
      // The resource pointer is used only under the group's lock; the entry carries copied values
      // out.
      CZvCommonGridResource* resource = common ? common->GetCurrentResource() : nullptr;
      if (resource) {
        entry.has_resource = true;
        entry.load_state = resource->GetState();
        entry.three_d = resource->Is3DRoad();
      }
      // A grid without a resource is still listed, with load state 0, while null slots are skipped
      // and count nowhere.
      grids->push_back(entry);
    }
  });
  return true;
}

}  // namespace maco
