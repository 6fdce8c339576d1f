// The spatial index of an indexed source (detailed indoor maps, car parks):
// the root index tile and the finer index tiles its entries name, each an
// IndexResource that the index parser fills with index nodes.
//
// A node whose child index id is positive names the finer index tile of its
// area; every other node is a leaf: the box of one tile of the source's
// data, keyed by its node id (or, for an occupancy block, by the keys it
// lists at its own level).
//
// The walk visits the root and, breadth first, every finer tile that an
// entry in the view volume names. A finer tile that is missing or not yet
// loaded leaves the walk incomplete; a missing one is made through the
// factory so that the source's loader fetches it, and the next walk finds it.
//
// A loaded tile whose data went out of date (IndexResource::IsExpired: the
// data service's batch version moved past the tile's) is asked for again
// in a fresh resource; the walk keeps reading the old one until the fresh
// one is loaded and takes its place. A resource being filled is never read.
//
// Threads: the logic thread (the walk, Update, the finer tiles' creation);
// the resources are filled on the index task's worker and handed back by
// their state.
#pragma once

#include <stdint.h>

#include <functional>
#include <unordered_map>
#include <vector>

#include "map_base/core/index/index_node.h"
#include "map_base/core/index/index_octree.h"
#include "map_base/core/index/index_resource.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class VisitorParameter;
}  // namespace vitrel

namespace maco {

class IndexTree {
 public:
  // Makes the resource of a finer index tile (`key`, the box of the entry
  // that names it); null: the tile cannot be had.
  using ResourceFactory = std::function<vitrel::SmartPtr<IndexResource>(uint64_t key, const vitrel::AABBox3d& box)>;

  IndexTree() = default;
  ~IndexTree();
  IndexTree(const IndexTree&) = delete;
  IndexTree& operator=(const IndexTree&) = delete;

  // The root index tile (null: none; the walk then collects nothing).
  void SetRoot(IndexResource* root) {
    root_ = root;
    root_replacement_ = nullptr;
  }
  IndexResource* GetRoot() const { return root_.Get(); }
  void SetFactory(ResourceFactory factory) { factory_ = std::move(factory); }
  // Keeps `resource` as the finer tile of `key`, replacing an earlier one.
  void AddChild(uint64_t key, IndexResource* resource);
  // The finer tile of `key` (loaded or not); null when there is none.
  IndexResource* FindChild(uint64_t key) const;
  size_t ChildCount() const { return children_.size(); }
  // Drops the finer tiles (the root stays).
  void ClearChildren() {
    children_.clear();
    replacements_.clear();
  }

  // Advances the root and every finer tile one step (a parsed tile becomes
  // complete; one that needs data goes to its source's loader), starts the
  // replacement of expired tiles (through the factory) and puts loaded
  // replacements in place.
  void Update(vitrel::VisitorParameter* param);
  // The replacement being loaded for the tile of `key` (the root's key for
  // the root); null when none.
  IndexResource* FindReplacement(uint64_t key) const;

  // The leaves of the loaded tiles whose boxes meet `volume`, in walk order,
  // appended to `leaves`; they stay valid while the tree keeps their tiles.
  // True when the root and every finer tile an entry needed were loaded.
  // Without a loaded root nothing is collected and the walk is incomplete.
  bool Walk(const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* leaves);

 private:
  // One step of `tile` of `key` and of its replacement `pending`: answers
  // the tile to keep.
  vitrel::SmartPtr<IndexResource> Step(const vitrel::SmartPtr<IndexResource>& tile, uint64_t key,
                                       vitrel::SmartPtr<IndexResource>* pending, vitrel::VisitorParameter* param);

  vitrel::SmartPtr<IndexResource> root_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<IndexResource>> children_;
  // Fresh resources of expired tiles: the root's, the finer tiles' by key.
  vitrel::SmartPtr<IndexResource> root_replacement_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<IndexResource>> replacements_;
  ResourceFactory factory_;
  // Reused by every walk.
  std::vector<const IndexResource*> queue_;
  std::vector<const IndexNode*> found_;
  std::vector<const IndexOctreeNode*> stack_;
};

// Whether two boxes overlap (touching counts).
bool IndexBoxesMeet(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b);
// The index nodes of the octree whose boxes meet `volume`, appended to
// `out`; subtrees whose content box misses the volume are passed over.
void QueryIndexOctree(const IndexOctree& octree, const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* out);
// The same with the caller's scratch stack (no allocation once it has grown).
void QueryIndexOctree(const IndexOctree& octree, const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* out,
                      std::vector<const IndexOctreeNode*>* scratch);
// The data keys of the leaves, each once, in order: a leaf's node id when
// it has one (not 0), else the keys it lists at its own level.
void CollectIndexLeafKeys(const std::vector<const IndexNode*>& leaves, std::vector<uint64_t>* keys);

}  // namespace maco
