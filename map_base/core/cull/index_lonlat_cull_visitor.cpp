/*
 * Culls a view's longitude/latitude covering and filters its keys through a tree of index nodes. A
 * rebuild takes the covering, walks the index from its root to collect the key tables of the
 * entries in view, then fills the tile group, which puts each key to the filter. The filter reads
 * the tables, mode and completeness flag that the walk left in the members, so the walk must come
 * before the fill.
 */
#include "map_base/core/cull/index_lonlat_cull_visitor.h"

#include <deque>
#include <unordered_set>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/world_tile_tree.h"
#include "render/base/state_machine.h"
#include "render/math/camera.h"

namespace maco {

namespace {

constexpr int kFrustumCorners = 8;
// A key can name its ancestor this many levels up at most (the level is a
// 5-bit field).
constexpr int32_t kMaxLevelShift = 31;

WorldIndexResource* IndexResourceOf(const vitrel::SmartPtr<vitrel::GraphicsResource>& resource) {
  return dynamic_cast<WorldIndexResource*>(resource.Get());
}

bool TableHolds(const IndexKeyTable& table, int32_t level, GridKey key) {
  const auto it = table.find(level);
  return it != table.end() && it->second.count(key) != 0;
}

}  // namespace

bool IndexLonlatCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (!CZvMapBaseCullVisitor::DoVisit(param)) return false;
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (CullMapStateFrames(param) <= kMapChangedFramesMax || group->Count() == 0) {
    const KeyGroup* keys = CullLonlatView(param);
    RebuildIndexView(param);
    // Without keys the fill is skipped, and since the fill is what empties the group, the old
    // grids stay in it.
    if (keys != nullptr && !keys->empty()) FillTileGroup(param, *keys);
  } else {
    RecordKeptGroup(param, group);
  }
  return true;
}

void IndexLonlatCullVisitor::RebuildIndexView(vitrel::VisitorParameter* param) {
  TileSource* source = GetCullSource(param);
  WorldTileTree* tree = source != nullptr ? source->GetWorldTree() : nullptr;
  if (tree == nullptr) return;
  // Set to false before the early return below, so a root that is not ready sends the filter to
  // the size test.
  index_complete_ = false;
  key_sets_.clear();
  entry_levels_.clear();
  // Released after the key sets are cleared, because those point into these resources.
  held_.clear();
  WorldTileNode* root = tree->GetRootIfReady();
  if (root == nullptr) return;
  const WorldIndexResource* root_index = IndexResourceOf(root->GetResource());
  // The root's mode alone decides for the entries of all nodes.
  exclusion_ = root_index != nullptr && root_index->IsExclusion();
  index_complete_ = WalkIndex(param, root);
}

bool IndexLonlatCullVisitor::WalkIndex(vitrel::VisitorParameter* param, WorldTileNode* root) {
  vitrel::Camera* camera = param->GetCamera();
  const vitrel::StateMachine* states = GetCullStates(param);
  // Without a camera nothing can be seen: the index stays incomplete.
  if (camera == nullptr || states == nullptr) return false;

  // The query volume: the camera's frustum, and the box of its corners
  // between the near plane and the family's far distance.
  camera->UpdateMatrices();
  const vitrel::Frustum& frustum = camera->GetFrustum();
  const float far_distance = states->GetFloat(GetViewFloatStateId(GetCullDataType(param)));
  vitrel::Vector3f corners[kFrustumCorners];
  camera->GetFrustumCorners(corners, camera->GetNear(), far_distance);
  const vitrel::Vector3d origin = camera->GetOrigin();
  vitrel::AABBox3d query;
  for (const vitrel::Vector3f& corner : corners) {
    // The corners are float offsets from the camera's origin; adding them in double keeps
    // precision at large world coordinates.
    query.ExpandByPoint(vitrel::Vector3d(origin.x + corner.x, origin.y + corner.y, origin.z + corner.z));
  }

  bool complete = true;
  std::deque<vitrel::SmartPtr<WorldTileNode>> queue;
  // Several entries can name the same finer node; this set lets it be walked once.
  std::unordered_set<const WorldTileNode*> queued;
  queue.emplace_back(root);
  queued.insert(root);
  std::vector<const WorldIndexItem*> items;
  while (!queue.empty()) {
    const vitrel::SmartPtr<WorldTileNode> node = queue.front();
    queue.pop_front();
    const vitrel::SmartPtr<vitrel::GraphicsResource> resource = node->GetResource();
    const WorldIndexResource* index = IndexResourceOf(resource);
    const WorldIndexOctree* octree = index != nullptr ? index->GetOctree() : nullptr;
    if (octree == nullptr) continue;
    held_.push_back(resource);
    items.clear();
    octree->QueryFrustum(frustum, query, items);
    for (const WorldIndexItem* item : items) {
      const WorldIndexEntry* entry = item->entry;
      if (entry == nullptr) continue;
      if (entry->childKey > 0) {
        const vitrel::SmartPtr<WorldTileNode> child =
            node->FindOrCreateChild(static_cast<uint64_t>(entry->childKey), item->box);
        if (!child) {
          // The walk goes on after a missing child, so one pass asks for the other missing nodes
          // too.
          complete = false;
        } else if (queued.insert(child.Get()).second) {
          queue.push_back(child);
        }
      }
      key_sets_.push_back(&entry->keys);
      entry_levels_.push_back(entry->level);
    }
  }
  return complete;
}

bool IndexLonlatCullVisitor::IsKeyFilteredOut(vitrel::VisitorParameter* param, GridKey key) {
  if (!index_complete_) return IsTileTooSmall(param, key);
  const int32_t level = GridKeyLevel(key);
  const int32_t x = WrapGridKeyX(key);
  const int32_t y = GridKeyY(key);
  // The tables are searched with keys that carry no data type or style level, so both are dropped
  // here.
  const GridKey bare = MakeGridKey(level, x, y);
  for (size_t i = 0; i < key_sets_.size(); ++i) {
    const int32_t entry_level = entry_levels_[i];
    bool hit = false;
    if (entry_level < level) {
      const int32_t shift = level - entry_level;
      if (entry_level >= 0 && shift <= kMaxLevelShift) {
        // The shift gives the ancestor's tile: column 13, row 6 at level 5 against an entry of
        // level 3 shifts by 2 and looks up column 3, row 1.
        hit = TableHolds(*key_sets_[i], entry_level, MakeGridKey(entry_level, x >> shift, y >> shift));
      }
    } else {
      hit = TableHolds(*key_sets_[i], level, bare);
    }
    if (hit) return exclusion_;
  }
  // No entry lists the key: inclusion mode drops it, exclusion mode keeps it. With no entries in
  // view, inclusion mode therefore drops every key.
  return !exclusion_;
}

}  // namespace maco
