/*
 * Carries a scene's filled renderer queues into the frame and keeps the fixed-size table of the
 * nodes that do so. A node has two links, one to its scene and one to its table slot, and Start
 * succeeds only when both are set, so Add and Bind come first. Add, Remove and Clear change a slot
 * and the node's link back to the table together under the table's mutex.
 */
#include "render/framework/scenes/render_layer.h"

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// RenderLayerNode

RenderLayerNode::RenderLayerNode() = default;

RenderLayerNode::~RenderLayerNode() {
  // A table holds a reference while the node is in it, and a bound scene
  // holds one too: by now neither does.
  scene_ = nullptr;
  table_ = nullptr;
}

uint32_t RenderLayerNode::GetLayerWord(int32_t index) const {
  return index >= 0 && index < kLayerWordCount ? kBaseLayerWords[index] : 0u;
}

void RenderLayerNode::Detach() {
  // Bind drops the scene's reference and Remove drops the table's. Without this one the node could
  // be destroyed before table_ is read.
  SmartPtr<RenderLayerNode> keep(this);
  Bind(nullptr);
  if (table_ != nullptr) table_->Remove(this);
}

bool RenderLayerNode::Start() {
  if (scene_ == nullptr || table_ == nullptr) return false;
  started_ = true;
  return true;
}

size_t RenderLayerNode::Submit(RefQueueSet* queue, float depth_base, LayoutParameter* lp) {
  if (!started_ || queue == nullptr || lp == nullptr) return 0;
  RefQueue<Renderer>* renderers = queue->GetQueue();
  if (renderers->Empty()) return 0;
  Framework* framework = lp->GetFramework();
  const float outer = LayoutParameter::GetFrameDepthBase();
  // The depth base is state outside this node, so the outer value is put back after the loop. With
  // an outer base of 2 and a depth_base of 5, these renderers are added under 5 and later ones see
  // 2 again.
  LayoutParameter::SetFrameDepthBase(framework, depth_base);
  const size_t count = renderers->Size();
  for (size_t i = 0; i < count; ++i) lp->AddRenderer(renderers->GetAt(i));
  LayoutParameter::SetFrameDepthBase(framework, outer);
  submitted_ += count;
  return count;
}

// ---------------------------------------------------------------------------
// RenderLayerTable

RenderLayerTable::~RenderLayerTable() { Clear(); }

int32_t RenderLayerTable::Add(int32_t index, RenderLayerNode* node) {
  if (node == nullptr || index < 0 || index >= kSlotCount) return kRenderLayerRefused;
  std::lock_guard<std::mutex> guard(lock_);
  // Checking the node as well as the slot keeps a node from ever filling two slots.
  if (slots_[index] != nullptr || node->table_ != nullptr) return kRenderLayerRefused;
  slots_[index] = node;
  node->table_ = this;
  node->slot_ = index;
  return index;
}

bool RenderLayerTable::Remove(RenderLayerNode* node) {
  if (node == nullptr) return false;
  SmartPtr<RenderLayerNode> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Removing a node twice, or after Clear, ends here because table_ is already null.
    if (node->table_ != this || node->slot_ < 0 || node->slot_ >= kSlotCount) return false;
    gone = std::move(slots_[node->slot_]);
    node->table_ = nullptr;
    node->slot_ = kInvalidIndex;
    node->started_ = false;
  }
  // The table's reference goes outside the lock.
  return true;
}

SmartPtr<RenderLayerNode> RenderLayerTable::GetAt(int32_t index) const {
  if (index < 0 || index >= kSlotCount) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return slots_[index];
}

size_t RenderLayerTable::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  size_t count = 0;
  for (const SmartPtr<RenderLayerNode>& slot : slots_) count += slot != nullptr ? 1 : 0;
  return count;
}

void RenderLayerTable::Clear() {
  // Declared outside the locked block, so the references drop, and node destructors may run, only
  // after the mutex is free.
  SmartPtr<RenderLayerNode> gone[kSlotCount];
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (int32_t i = 0; i < kSlotCount; ++i) {
      if (slots_[i] == nullptr) continue;
      slots_[i]->table_ = nullptr;
      slots_[i]->slot_ = kInvalidIndex;
      slots_[i]->started_ = false;
      gone[i] = std::move(slots_[i]);
    }
  }
}

}  // namespace vitrel
