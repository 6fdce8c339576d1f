/*
 * Loads and refreshes the resources of a tree of world tiles, one step per Update. The tree passes
 * each update to its root, and every node advances its own resource before its children. A refresh
 * loads a second, pending resource beside the current one, which stays installed until the new one
 * is complete. Nodes reach the loader, its data cache and the resource factory through the source
 * they point to.
 */
#include "map_base/core/grid/world_tile_tree.h"

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_defaults.h"
#include "map_base/core/grid/tile_source_links.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {
// Maximum load factor of a node's children map.
constexpr float kChildrenMaxLoadFactor = 1.0f;

// The box starts at the origin and is 6.698324 * 1000 = 6698.324 units high.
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

// Members are destroyed in reverse order of declaration, which would release pending_ before the
// children; clearing here puts the children first.
WorldTileNode::~WorldTileNode() { children_.clear(); }

bool WorldTileNode::IsReady() const {
  vitrel::GraphicsResource* resource = CurrentResource();
  return resource != nullptr && resource->GetState() > kWorldNodeReadyAbove;
}

vitrel::SmartPtr<WorldTileNode> WorldTileNode::FindOrCreateChild(uint64_t key, const vitrel::AABBox3d& bounds) {
  auto it = children_.find(key);
  if (it == children_.end()) {
    children_.emplace(key, vitrel::MakeSmart<WorldTileNode>(source_, data_type_, key, bounds));
    // A new child holds no resource yet and so cannot be ready.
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
  TileLoader* loader = source_ ? SourceLoader(source_) : nullptr;
  if (resource->GetState() == vitrel::kTileRequested) {
    // The data cache has newer data than the resource was built from.
    HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(data_type_) : nullptr;
    auto* world = dynamic_cast<WorldTileResource*>(resource);
    // Version 100 against a cache at 100 keeps waiting; at 101 the state changes and the request
    // below goes out in the same call.
    if (cache != nullptr && world != nullptr && world->GetVersion() < cache->GetVersion()) {
      resource->SetState(vitrel::kTileNeedsData);
    }
  }
  if (resource->GetState() != vitrel::kTileNeedsData) return;
  if (loader != nullptr) loader->RequestData(resource);
}

void WorldTileNode::StartRefresh() {
  auto* current = dynamic_cast<WorldTileResource*>(CurrentResource());
  // Only a complete resource is refreshed, so one still loading is never doubled.
  if (current == nullptr || current->GetState() != vitrel::kTileComplete) return;
  const bool flagged = current->GetRefreshFlag();
  if (!flagged && !current->NeedsRefresh()) return;
  pending_ = source_ != nullptr ? SourceWorldResource(source_, GetGuid(), data_type_, bounds_) : nullptr;
  auto* pending = dynamic_cast<WorldTileResource*>(pending_.Get());
  if (pending == nullptr) {
    // The current resource keeps its flag, so the next Update tries again.
    pending_ = nullptr;
    return;
  }
  pending->SetPending(true);
  if (flagged) {
    // Taking over the current version makes Advance wait until the cache reports something newer
    // than what is already shown. Without the flag, the pending resource keeps the version and
    // state the factory gave it.
    pending->SetVersion(current->GetVersion());
    pending->SetState(vitrel::kTileRequested);
  }
}

void WorldTileNode::Update() {
  Advance(CurrentResource());
  if (!pending_) StartRefresh();
  if (pending_) {
    Advance(pending_.Get());
    // Advance may have completed it just above, in which case the swap happens in this same
    // update.
    if (pending_->GetState() == vitrel::kTileComplete) {
      if (auto* pending = dynamic_cast<WorldTileResource*>(pending_.Get())) pending->SetPending(false);
      // The old resource and the children built on it go.
      SetResource(pending_.Get());
      pending_ = nullptr;
      // Emptied before the loop below, so after a swap no child is updated until new ones are
      // created.
      children_.clear();
    }
  }
  for (auto& child : children_) child.second->Update();
}

WorldTileTree::WorldTileTree(TileSource* source, int32_t data_type) : source_(source), data_type_(data_type) {
  ResetRoot();
}

WorldTileTree::~WorldTileTree() = default;

WorldTileNode* WorldTileTree::GetRootIfReady() const { return root_ && root_->IsReady() ? root_.Get() : nullptr; }

void WorldTileTree::ResetRoot() {
  // Drops the tree's reference to the old root, so a plain pointer from GetRoot or GetRootIfReady
  // should not be kept across this call.
  root_ = vitrel::MakeSmart<WorldTileNode>(source_, data_type_, kWorldRootKey, RootBounds());
}

void WorldTileTree::Update() {
  if (root_) root_->Update();
}

}  // namespace maco
