#include "map_base/core/grid/world_tile_tree.h"

#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_defaults.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {
// Maximum load factor of a node's children map.
constexpr float kChildrenMaxLoadFactor = 1.0f;

vitrel::AABBox3d RootBounds() {
  return vitrel::AABBox3d(vitrel::Vector3d(0, 0, 0),
                          vitrel::Vector3d(kWorldExtent, kWorldExtent, kWorldHeightScale * kWorldRootHeightFactor));
}
}  // namespace

WorldTileNode::WorldTileNode(TileSource* source, int32_t data_type, uint64_t key, const vitrel::AABBox3d& bounds)
    : source_(source), data_type_(data_type), bounds_(bounds) {
  SetGuid(key);
  children_.max_load_factor(kChildrenMaxLoadFactor);
}

WorldTileNode::~WorldTileNode() { children_.clear(); }

bool WorldTileNode::IsReady() const {
  vitrel::GraphicsResource* resource = CurrentResource();
  return resource != nullptr && resource->GetState() > kWorldNodeReadyAbove;
}

vitrel::SmartPtr<WorldTileNode> WorldTileNode::FindOrCreateChild(uint64_t key, const vitrel::AABBox3d& bounds) {
  auto it = children_.find(key);
  if (it == children_.end()) {
    children_.emplace(key, vitrel::MakeSmart<WorldTileNode>(source_, data_type_, key, bounds));
    return nullptr;
  }
  return it->second->IsReady() ? it->second : nullptr;
}

vitrel::SmartPtr<WorldTileNode> WorldTileNode::FindChild(uint64_t key) const {
  auto it = children_.find(key);
  return it != children_.end() ? it->second : nullptr;
}

void WorldTileNode::Advance(vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  if (resource->GetState() == vitrel::kTileExpanded) {
    resource->SetState(vitrel::kTileComplete);
    return;
  }
  if (resource->GetState() != vitrel::kTileNeedsData) return;
  TileLoader* loader = source_ ? source_->GetLoader() : nullptr;
  if (loader != nullptr) loader->RequestData(resource);
}

void WorldTileNode::Update() {
  // Placeholder: only the current resource advances. The refresh of a
  // complete tile through a pending resource and the version check of
  // state 4 against the loader's data cache are not here yet.
  Advance(CurrentResource());
  for (auto& child : children_) child.second->Update();
}

WorldTileTree::WorldTileTree(TileSource* source, int32_t data_type) : source_(source), data_type_(data_type) {
  ResetRoot();
}

WorldTileTree::~WorldTileTree() = default;

WorldTileNode* WorldTileTree::GetRootIfReady() const { return root_ && root_->IsReady() ? root_.Get() : nullptr; }

void WorldTileTree::ResetRoot() {
  root_ = vitrel::MakeSmart<WorldTileNode>(source_, data_type_, kWorldRootKey, RootBounds());
}

void WorldTileTree::Update() {
  if (root_) root_->Update();
}

}  // namespace maco
