// The world tile tree of sources that index their data by world tiles: a
// root that covers the world and sub-nodes created on demand, each holding
// the resource of its key.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "render/base/ref_counted.h"
#include "render/framework/resource_node.h"
#include "render/math/math.h"

namespace maco {

class TileSource;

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
  // Advances the current resource one step, then every child's.
  void Update();
  // Installs the resource that holds the node's tile.
  void AttachResource(vitrel::GraphicsResource* resource) { SetResource(resource); }

  const vitrel::AABBox3d& GetBounds() const { return bounds_; }
  int32_t GetDataType() const { return data_type_; }
  size_t GetChildCount() const { return children_.size(); }

 private:
  // State 7 becomes 9; a resource in state 0 goes to the loader.
  void Advance(vitrel::GraphicsResource* resource);

  std::unordered_map<uint64_t, vitrel::SmartPtr<WorldTileNode>> children_;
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
