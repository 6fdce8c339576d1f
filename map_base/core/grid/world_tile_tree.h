// The world tile tree of sources that index their data by world tiles: a
// root that covers the world and sub-nodes created on demand, each holding
// the resource of its key.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>

#include "render/base/ref_counted.h"
#include "render/framework/resource_node.h"
#include "render/math/math.h"

namespace maco {

class TileSource;

// The resource of a world tile node: a tile resource with the data-cache
// version it was built from, its refresh flag (set when its tile is to be
// fetched anew) and its own refresh test. A node's resource of another kind
// advances but never refreshes.
class WorldTileResource : public vitrel::GraphicsResource {
 public:
  WorldTileResource() = default;
  ~WorldTileResource() override {}

  // The data-cache version (wall-clock milliseconds of the cache's last
  // report) the resource's data came from.
  uint64_t GetVersion() const { return version_.load(std::memory_order_acquire); }
  void SetVersion(uint64_t version) { version_.store(version, std::memory_order_release); }
  bool GetRefreshFlag() const { return refresh_.load(std::memory_order_acquire); }
  void SetRefreshFlag(bool refresh) { refresh_.store(refresh, std::memory_order_release); }
  // Whether the resource's data is to be fetched anew; never here.
  virtual bool NeedsRefresh() const { return false; }
  // The replacement of a node's current resource while it loads.
  bool IsPending() const { return pending_.load(std::memory_order_acquire); }
  void SetPending(bool pending) { pending_.store(pending, std::memory_order_release); }

 private:
  std::atomic<uint64_t> version_{0};
  std::atomic<bool> refresh_{false};
  std::atomic<bool> pending_{false};
};

class WorldTileNode : public vitrel::ResourceNode {
 public:
  WorldTileNode(TileSource* source, int32_t data_type, uint64_t key, const vitrel::AABBox3d& bounds);
  // Releases the children, then the resources.
  ~WorldTileNode() override;

  // Ready once the current resource is past state 6.
  bool IsReady() const override;
  // An existing child of `key` when it is ready, else null. A missing child
  // is created (with `bounds`, this node's source and data type) and null is
  // answered.
  vitrel::SmartPtr<WorldTileNode> FindOrCreateChild(uint64_t key, const vitrel::AABBox3d& bounds);
  // The child of `key`, ready or not; null when there is none.
  vitrel::SmartPtr<WorldTileNode> FindChild(uint64_t key) const;
  // One update: the current resource advances one step; a complete one
  // whose refresh flag or test says so gets a pending resource of the same
  // key, data type and bounds (the source's world resource factory), which
  // starts from the current one's version in state 4 when the flag was set;
  // the pending resource advances one step and, once complete, replaces the
  // current one (the children go). Then every child updates the same way.
  void Update();
  // Installs the resource that holds the node's tile.
  void AttachResource(vitrel::GraphicsResource* resource) { SetResource(resource); }

  // The resource loading to replace the current one, or null.
  vitrel::GraphicsResource* GetPendingResource() const { return pending_.Get(); }
  const vitrel::AABBox3d& GetBounds() const { return bounds_; }
  int32_t GetDataType() const { return data_type_; }
  size_t GetChildCount() const { return children_.size(); }

 private:
  // State 7 becomes 9 (nothing else then); in state 4 a version older than
  // the loader's data cache of the node's data type puts the resource into
  // state 0; a resource (now) in state 0 goes to the loader.
  void Advance(vitrel::GraphicsResource* resource);
  // Makes the pending resource when the current one asks for a refresh.
  void StartRefresh();

  std::unordered_map<uint64_t, vitrel::SmartPtr<WorldTileNode>> children_;
  vitrel::SmartPtr<vitrel::GraphicsResource> pending_;
  TileSource* source_;
  int32_t data_type_;
  vitrel::AABBox3d bounds_;
};

class WorldTileTree {
 public:
  WorldTileTree(TileSource* source, int32_t data_type);
  ~WorldTileTree();
  WorldTileTree(const WorldTileTree&) = delete;
  WorldTileTree& operator=(const WorldTileTree&) = delete;

  // The root when ready, else null (no reference is taken).
  WorldTileNode* GetRootIfReady() const;
  WorldTileNode* GetRoot() const { return root_.Get(); }
  // Replaces the root by a new one built as at creation.
  void ResetRoot();
  // Updates the root (and through it every node) once.
  void Update();

 private:
  TileSource* source_;
  int32_t data_type_;
  vitrel::SmartPtr<WorldTileNode> root_;
};

}  // namespace maco
