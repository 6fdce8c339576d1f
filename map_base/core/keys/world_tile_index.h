// The spatial index that the world tile nodes of an indexed source hold
// (world_tile_tree.h): where tiles of data that exists only in parts of the
// world (subway lines, detailed buildings) are.
//
// A node's resource holds an octree of index items. Each item has a box
// (world units) and names an index entry: the grid keys the entry lists,
// by level, and, when the area has more detail, the key of a finer index
// node. The root's resource also says whether the listed keys are the ones
// to show (inclusion) or the ones to leave out (exclusion).
//
// Building the index from the index tiles is the loader's part; the types
// here only hold it and answer queries. Threads: the view's logic thread
// (the world tile tree is updated there).
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "render/framework/graphics_resource.h"
#include "render/math/math.h"

namespace maco {

// The bare grid keys (column, row, level) an index entry lists, by level.
using IndexKeySet = std::unordered_set<GridKey>;
using IndexKeyTable = std::unordered_map<int32_t, IndexKeySet>;

struct WorldIndexEntry {
  // The grid key of the finer index node of the entry's area; none when 0
  // or less (read as a signed value).
  int64_t childKey = 0;
  IndexKeyTable keys;
  int32_t level = 0;
};

struct WorldIndexItem {
  vitrel::AABBox3d box;
  const WorldIndexEntry* entry = nullptr;
};

// Results of FrustumBoxTest.
inline constexpr int32_t kBoxOutside = 0;
inline constexpr int32_t kBoxIntersects = 1;
inline constexpr int32_t kBoxInside = 2;
// kBoxOutside when the box lies wholly behind one of the frustum's planes,
// kBoxInside when it lies in front of all six, else kBoxIntersects.
int32_t FrustumBoxTest(const vitrel::Frustum& frustum, const vitrel::AABBox3d& box);
// Whether two boxes overlap (touching counts).
bool BoxesOverlap(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b);
// Whether the ray from `origin` along `direction` meets the box (slab
// method; a direction component within kRayParallelEpsilon of 0 is parallel
// to its slabs).
inline constexpr double kRayParallelEpsilon = 1e-8;
bool RayMeetsBox(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction, const vitrel::AABBox3d& box);

class WorldIndexOctree {
 public:
  static constexpr int32_t kChildCount = 8;

  explicit WorldIndexOctree(const vitrel::AABBox3d& box) : box_(box) {}
  WorldIndexOctree(const WorldIndexOctree&) = delete;
  WorldIndexOctree& operator=(const WorldIndexOctree&) = delete;

  // Stores the item in the deepest node, at most `maxDepth` levels down,
  // whose octant holds its whole box (children are made as needed) and
  // counts it in every node on the way. Items outside the root's box stay
  // at the root.
  void Insert(const WorldIndexItem& item, int32_t maxDepth);

  // Every item of the subtree whose box overlaps `queryBox` and is inside or
  // crosses the frustum, appended to `out`; subtrees whose box misses the
  // query box are passed over. Nothing when the tree holds no items.
  void QueryFrustum(const vitrel::Frustum& frustum, const vitrel::AABBox3d& queryBox,
                    std::vector<const WorldIndexItem*>& out) const;
  // Every item of the subtree whose box the ray meets; subtrees whose box
  // it misses are passed over.
  void QueryRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                std::vector<const WorldIndexItem*>& out) const;

  const vitrel::AABBox3d& GetBox() const { return box_; }
  // Items of the whole subtree.
  uint32_t GetItemCount() const { return item_count_; }
  const std::vector<WorldIndexItem>& GetItems() const { return items_; }
  // Octant i (bit 0 the upper x half, bit 1 y, bit 2 z); null when absent.
  const WorldIndexOctree* GetChild(int32_t i) const { return children_[i].get(); }

 private:
  // The box of octant i.
  vitrel::AABBox3d OctantBox(int32_t i) const;

  vitrel::AABBox3d box_;
  uint32_t item_count_ = 0;
  std::vector<WorldIndexItem> items_;
  std::unique_ptr<WorldIndexOctree> children_[kChildCount];
};

// The resource of one world tile node of an index: its entries (owned), the
// octree over their items and, for the root, the exclusion flag.
class WorldIndexResource : public vitrel::GraphicsResource {
 public:
  WorldIndexResource() = default;
  ~WorldIndexResource() override = default;

  // Takes the entry; the pointer stays valid while the resource lives.
  const WorldIndexEntry* AddEntry(std::unique_ptr<WorldIndexEntry> entry);
  void SetOctree(std::unique_ptr<WorldIndexOctree> octree) { octree_ = std::move(octree); }
  const WorldIndexOctree* GetOctree() const { return octree_.get(); }
  WorldIndexOctree* GetOctree() { return octree_.get(); }
  // Listed keys are the ones to leave out.
  bool IsExclusion() const { return exclusion_; }
  void SetExclusion(bool exclusion) { exclusion_ = exclusion; }

 private:
  std::vector<std::unique_ptr<WorldIndexEntry>> entries_;
  std::unique_ptr<WorldIndexOctree> octree_;
  bool exclusion_ = false;
};

}  // namespace maco
