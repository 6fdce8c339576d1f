// The road scene's two named queries: "Get3DRoadGridKeys" lists the grid
// keys of the road tiles loaded with 3D geometry, "CheckViewport2DExist"
// tells whether the road tiles of a zoom's data level are loaded in 2D.
// Also the coarse-tile test of the traffic, standard and pick code.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/base/value.h"

namespace maco {

// Id of an operation that is not registered.
inline constexpr int32_t kNoSceneOperationId = 2147483647;
// Answers of a scene operation.
inline constexpr int32_t kSceneOpHandled = 0;
inline constexpr int32_t kSceneOpNotHandled = 1;
inline constexpr int32_t kSceneOpTooManyArguments = 6;
inline constexpr int32_t kSceneOpNoArgument = 7;
// Value kind of a list holder (its payload points to a std::vector<uint64_t>).
inline constexpr uint32_t kValueKindList = 11;

// The registry of named scene operations of one view: list operations
// (output value) and call operations (argument list, result value). Ids are
// per registry. Registration needs the registry running.
class SceneOperationRegistry {
 public:
  using ListOperation = std::function<int32_t(vitrel::Value* output)>;
  using CallOperation = std::function<int32_t(const std::vector<vitrel::Value>& arguments, vitrel::Value* result)>;

  // The id of the registered name, or kNoSceneOperationId when the registry
  // is not running.
  int32_t RegisterList(const std::string& name, ListOperation operation);
  int32_t RegisterCall(const std::string& name, CallOperation operation);
  // Runs an operation by id; kSceneOpNotHandled for an unknown id.
  int32_t RunList(int32_t id, vitrel::Value* output) const;
  int32_t RunCall(int32_t id, const std::vector<vitrel::Value>& arguments, vitrel::Value* result) const;
  // The id of a name, or kNoSceneOperationId.
  int32_t Find(const std::string& name) const;

  // 1 when registrations are accepted.
  int32_t state = 1;

 private:
  // Files `operation` under a new id and `name` in `table`; none outside
  // state 1.
  template <typename Operation>
  int32_t Register(const std::string& name, Operation operation, std::unordered_map<int32_t, Operation>* table);

  int32_t next_id_ = 0;
  std::unordered_map<std::string, int32_t> names_;
  std::unordered_map<int32_t, ListOperation> lists_;
  std::unordered_map<int32_t, CallOperation> calls_;
};

// A grid of the road scene's tile group as the queries read it.
struct RoadQueryGrid {
  bool has_resource = false;
  int32_t load_state = 0;
  int32_t data_level = 0;
  bool three_d = false;
  bool excluded_2d = false;
  uint64_t key = 0;
};

// The road scene's tile group: fills `grids` (in group order) and answers
// true, or false when the scene has no tile group.
using RoadTileGroupSource = std::function<bool(std::vector<RoadQueryGrid>* grids)>;

class TileGroup;

// The query view of the grids of a tile group, in order: each grid's key and
// its current resource's load state, data level (the key's level) and 3D
// byte. False for a null group.
bool RoadQueryGridsOf(TileGroup* group, std::vector<RoadQueryGrid>* grids);

class RoadSceneQueries : public vitrel::RefCounted {
 public:
  RoadSceneQueries() = default;
  ~RoadSceneQueries() override;

  // Keeps the tile group source and registers both operations; the ids are
  // kept in this object. Returns 1.
  int32_t Register(SceneOperationRegistry* registry, RoadTileGroupSource tile_group);

  // Output must be a list holder with a payload, else 1; appends the keys
  // of the 3D grids in load states 7 to 9; 0. Without a tile group: 1.
  int32_t Get3DRoadGridKeys(vitrel::Value* output) const;
  // One argument (a zoom, kind 5; else 0): result 2 when every grid
  // matches, 1 for some, 0 for none; 7 without argument, 6 for more. Without
  // a tile group: 1.
  int32_t CheckViewport2DExist(const std::vector<vitrel::Value>& arguments, vitrel::Value* result) const;

  int32_t GridKeysId() const { return grid_keys_id_; }
  int32_t Viewport2DId() const { return viewport_2d_id_; }

 private:
  RoadTileGroupSource tile_group_;
  int32_t grid_keys_id_ = kNoSceneOperationId;
  int32_t viewport_2d_id_ = kNoSceneOperationId;
};

}  // namespace maco
