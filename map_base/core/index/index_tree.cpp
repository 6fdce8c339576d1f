/*
 * Keeps a root index tile and the finer tiles it leads to, and gathers the index nodes that meet a
 * view volume. Update advances loading and swaps in replacements, while Walk reads only ready
 * tiles and makes the finer ones it lacks, so the two are meant to be called again and again until
 * a walk is complete. The octree query does the search within one tile, and CollectIndexLeafKeys
 * turns the nodes found into data keys.
 */
#include "map_base/core/index/index_tree.h"

#include <algorithm>
#include <unordered_set>

#include "map_base/core/index/index_octree.h"

namespace maco {

IndexTree::~IndexTree() = default;

void IndexTree::AddChild(uint64_t key, IndexResource* resource) {
  // A replacement still loading belongs to the earlier tile; left in place, it would later push
  // out the resource set here.
  replacements_.erase(key);
  if (resource == nullptr) {
    children_.erase(key);
    return;
  }
  children_[key] = resource;
}

IndexResource* IndexTree::FindChild(uint64_t key) const {
  const auto it = children_.find(key);
  return it != children_.end() ? it->second.Get() : nullptr;
}

IndexResource* IndexTree::FindReplacement(uint64_t key) const {
  if (root_ && key == root_->GetGridKey() && root_replacement_) return root_replacement_.Get();
  const auto it = replacements_.find(key);
  return it != replacements_.end() ? it->second.Get() : nullptr;
}

// Answers the old tile until the pending one is ready, then the pending one, and empties the slot.
// A swapped-in tile has its expiry tested from the next step on.
vitrel::SmartPtr<IndexResource> IndexTree::Step(const vitrel::SmartPtr<IndexResource>& tile, uint64_t key,
                                                vitrel::SmartPtr<IndexResource>* pending,
                                                vitrel::VisitorParameter* param) {
  if (!tile) return tile;
  tile->Update(param);
  if (*pending) {
    (*pending)->Update(param);
    if (!(*pending)->IsReady()) return tile;
    // This copy holds a reference, so that emptying the slot does not release the fresh resource.
    vitrel::SmartPtr<IndexResource> fresh = *pending;
    *pending = nullptr;
    return fresh;
  }
  // Reached only with no replacement pending, so a tile has at most one at a time. If the factory
  // gives null, the next step asks again.
  if (tile->IsReady() && factory_ && tile->IsExpired()) {
    *pending = factory_(key, tile->GetOctree().GetWorldBox());
    if (*pending) {
      (*pending)->SetReplacement(true);
      (*pending)->Update(param);
    }
  }
  return tile;
}

void IndexTree::Update(vitrel::VisitorParameter* param) {
  if (root_) root_ = Step(root_, root_->GetGridKey(), &root_replacement_, param);
  for (auto& child : children_) {
    // Makes an empty slot when there is none, for Step to fill; the erase below removes it again
    // if it stays empty. Only replacements_ changes size here, so the loop over children_ stays
    // valid.
    vitrel::SmartPtr<IndexResource>& pending = replacements_[child.first];
    child.second = Step(child.second, child.first, &pending, param);
    if (!pending) replacements_.erase(child.first);
  }
}

// Leaves from the ready tiles are appended even when the answer is false, so a caller can use a
// partial result.
bool IndexTree::Walk(const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* leaves) {
  if (leaves == nullptr || !root_ || !root_->IsReady()) return false;
  bool complete = true;
  queue_.clear();
  queue_.push_back(root_.Get());
  // The queue only grows during the walk; `next` is its front.
  for (size_t next = 0; next < queue_.size(); ++next) {
    found_.clear();
    QueryIndexOctree(queue_[next]->GetOctree(), volume, &found_, &stack_);
    for (const IndexNode* node : found_) {
      if (node->GetChildIndexId() <= 0) {
        leaves->push_back(node);
        continue;
      }
      const uint64_t key = static_cast<uint64_t>(node->GetChildIndexId());
      IndexResource* child = FindChild(key);
      if (child == nullptr && factory_) {
        vitrel::SmartPtr<IndexResource> made = factory_(key, node->GetBox());
        // `child` stays null on purpose: the new tile has no data yet, so this walk is incomplete
        // and a later one finds it in the map. The queue points at the resources and not at map
        // entries, so growing the map does not disturb it.
        if (made) children_[key] = made;
      }
      if (child == nullptr || !child->IsReady()) {
        complete = false;
        continue;
      }
      // An index that names one tile twice (or a cycle) visits it once.
      if (std::find(queue_.begin(), queue_.end(), child) == queue_.end()) queue_.push_back(child);
    }
  }
  return complete;
}

bool IndexBoxesMeet(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b) {
  // Boxes spanning 0 to 5 and 5 to 9 on x meet there, but they must also meet on y and z.
  return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
         b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

void QueryIndexOctree(const IndexOctree& octree, const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* out) {
  std::vector<const IndexOctreeNode*> stack;
  QueryIndexOctree(octree, volume, out, &stack);
}

void QueryIndexOctree(const IndexOctree& octree, const vitrel::AABBox3d& volume, std::vector<const IndexNode*>* out,
                      std::vector<const IndexOctreeNode*>* scratch) {
  const IndexOctreeNode* root = octree.GetRoot();
  if (root == nullptr || out == nullptr || scratch == nullptr || root->GetSubtreeCount() == 0) return;
  // Depth first with an explicit stack (at most seven siblings per level of
  // the octree's bounded depth wait on it).
  std::vector<const IndexOctreeNode*>& stack = *scratch;
  // The scratch stack may still hold nodes of an earlier query.
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const IndexOctreeNode* node = stack.back();
    stack.pop_back();
    // The content box is tested because elements may stick out of the cell: a box of 10 to 30
    // stored in a cell of 0 to 25 must still be found by a volume at 27 to 28.
    if (node->GetSubtreeCount() == 0 || !IndexBoxesMeet(node->GetContentBox(), volume)) continue;
    const vitrel::IntrusiveList& elements = node->GetElements();
    for (const vitrel::IntrusiveListNode* link = elements.Head(); link != nullptr; link = link->next) {
      const auto* element = static_cast<const IndexOctreeElement*>(link);
      if (element->GetIndexNode() != nullptr && IndexBoxesMeet(element->GetBox(), volume)) {
        out->push_back(element->GetIndexNode());
      }
    }
    // Pushed from last to first, so that child 0 is popped first and results come in child order.
    for (int32_t i = kIndexOctreeChildren - 1; i >= 0; --i) {
      if (const IndexOctreeNode* child = node->GetChild(i)) stack.push_back(child);
    }
  }
}

void CollectIndexLeafKeys(const std::vector<const IndexNode*>& leaves, std::vector<uint64_t>* keys) {
  if (keys == nullptr) return;
  // Seeded with the keys already in the list, so calls can add to one list without repeating a
  // key.
  std::unordered_set<uint64_t> seen(keys->begin(), keys->end());
  auto add = [keys, &seen](uint64_t key) {
    if (seen.insert(key).second) keys->push_back(key);
  };
  for (const IndexNode* leaf : leaves) {
    if (leaf == nullptr) continue;
    if (leaf->GetNodeId() != 0) {
      add(static_cast<uint64_t>(leaf->GetNodeId()));
      continue;
    }
    // Keys listed under other levels are left out. A leaf of level 15 with keys 7, 7 and 9 there
    // adds 7 and 9; one with no entry for its level adds nothing.
    const auto level = leaf->GetLevelMap().find(leaf->GetLevel());
    if (level == leaf->GetLevelMap().end()) continue;
    for (uint64_t key : level->second) add(key);
  }
}

}  // namespace maco
