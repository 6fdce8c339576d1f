// An index node: one entry of a tile's index (Part of the tile index
// format): a 3D box in world units, the grid keys that hold data by level,
// the id of a finer index tile and the id of the indexed object.
//
// Nodes are made and filled by the index parser on a worker thread and then
// only read; they are reference counted because the octree elements of an
// index resource hold them.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_base/core/index/index_constants.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace maco {

class IndexNode : public vitrel::RefCounted {
 public:
  using LevelMap = std::unordered_map<int32_t, std::vector<uint64_t>>;

  IndexNode() { level_map_.max_load_factor(kIndexNodeLevelMapLoadFactor); }
  ~IndexNode() override = default;
  IndexNode(const IndexNode&) = delete;
  IndexNode& operator=(const IndexNode&) = delete;

  int64_t GetChildIndexId() const { return child_index_id_; }
  void SetChildIndexId(int64_t id) { child_index_id_ = id; }
  // Appends `key` under `level` (duplicates are kept).
  void AddKey(int32_t level, uint64_t key) { level_map_[level].push_back(key); }
  const LevelMap& GetLevelMap() const { return level_map_; }
  int32_t GetLevel() const { return level_; }
  void SetLevel(int32_t level) { level_ = level; }
  // Starts empty (minimum at the largest float, maximum at its negative).
  const vitrel::AABBox3d& GetBox() const { return box_; }
  void SetBox(const vitrel::AABBox3d& box) { box_ = box; }
  int64_t GetNodeId() const { return node_id_; }
  void SetNodeId(int64_t id) { node_id_ = id; }

 private:
  int64_t child_index_id_ = 0;
  LevelMap level_map_;
  int32_t level_ = kIndexNodeDefaultLevel;
  vitrel::AABBox3d box_;
  int64_t node_id_ = 0;
};

}  // namespace maco
