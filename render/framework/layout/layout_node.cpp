#include "render/framework/layout/layout_node.h"

#include <float.h>

#include <algorithm>

#include "render/base/breadcrumb.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/scene/renderer.h"

namespace vitrel {

namespace {

bool LayoutBoxIsEmpty(const AABBox3d& box) {
  return box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z;
}

// Squared distance from the centre of the renderer's box to the eye; the
// largest double for an empty box (and for a box that yields no number).
double LayoutEyeDistance(const Renderer* renderer, const Vector3d& eye) {
  const AABBox3d& box = renderer->GetBoundingBox();
  if (LayoutBoxIsEmpty(box)) return DBL_MAX;
  Vector3d d = box.GetCenter() - eye;
  double distance = d.x * d.x + d.y * d.y + d.z * d.z;
  return distance == distance ? distance : DBL_MAX;
}

}  // namespace

// Sort key of a renderer: renderers without the blending flag come first, in
// queue order; then the blended ones far to near. Blended renderers at the
// same distance go by their draw-order token (key, then order) and, with
// equal tokens too, by queue position, so that the order is total and never
// depends on where the renderers lie in memory.
struct LayoutNode::SortKey {
  double distance;
  int64_t token_key;
  int64_t token_order;
  size_t position;
  bool blended;
  Renderer* renderer;

  static bool Before(const SortKey& a, const SortKey& b) {
    if (a.blended != b.blended) return b.blended;
    if (a.blended) {
      if (a.distance != b.distance) return a.distance > b.distance;
      if (a.token_key != b.token_key) return a.token_key < b.token_key;
      if (a.token_order != b.token_order) return a.token_order < b.token_order;
    }
    return a.position < b.position;
  }
};

LayoutNode::LayoutNode()
    : SceneNode(LayoutNodeTag()),
      own_queue_(MakeSmart<RefQueue<Renderer>>()),
      own_blended_queue_(MakeSmart<RefQueue<Renderer>>()) {}

LayoutNode::~LayoutNode() {
  observers_[0].reset();
  observers_[1].reset();
  layout_objects_.reset();
}

void LayoutNode::EndFrame() {
  if (layout_objects_) {
    for (SmartPtr<LayoutObject>& object : *layout_objects_) object.Reset();
    layout_objects_->clear();
  }
  SceneNode::EndFrame();
}

void LayoutNode::PreLayout(LayoutParameter* lp) { NotifyObservers(kPhaseBefore, lp); }

void LayoutNode::PostLayout(LayoutParameter* lp) { NotifyObservers(kPhaseAfter, lp); }

void LayoutNode::NotifyObservers(int32_t phase, LayoutParameter* lp) {
  if (ObserverList* list = observers_[phase].get()) list->NotifyPhase(phase, this, lp);
}

void LayoutNode::DoLayout(LayoutParameter* lp) {
  if (layout_objects_) {
    // By index: a layout object may add layout objects to this node.
    for (size_t i = 0; i < layout_objects_->size(); ++i) (*layout_objects_)[i]->Layout(lp);
  }
  for (const SmartPtr<SceneNode>& child : Children()) {
    if (LayoutNode* node = AsLayoutNode(child.Get())) node->Layout(lp);
  }
}

void LayoutNode::Layout(LayoutParameter* lp) {
  if (lp == nullptr) return;
  if (collect_mode_ == kCollectNone) {
    LayoutSelf(lp);
    return;
  }
  RefQueue<Renderer>* outer_queue = lp->GetQueue(0);
  RefQueue<Renderer>* outer_blended_queue = lp->GetQueue(1);
  lp->SetQueues(own_queue_.Get(), own_blended_queue_.Get());
  LayoutSelf(lp);
  lp->SetQueues(outer_queue, outer_blended_queue);
  if (own_queue_->Empty() && own_blended_queue_->Empty()) return;

  if (collect_mode_ == kCollectSorted && own_blended_queue_->Size() >= 2) SortBlendedFarToNear(lp->GetCamera());
  // The collected renderers are handed on under this node's depth base, so
  // that they carry this node's order like the renderers of a node that does
  // not collect.
  Framework* framework = lp->GetFramework();
  const float outer_depth_base = LayoutParameter::GetFrameDepthBase();
  LayoutParameter::SetFrameDepthBase(framework, GetOrder());
  for (size_t i = 0; i < own_queue_->Size(); ++i) lp->AddRenderer(own_queue_->GetAt(i));
  for (size_t i = 0; i < own_blended_queue_->Size(); ++i) lp->AddRenderer(own_blended_queue_->GetAt(i));
  LayoutParameter::SetFrameDepthBase(framework, outer_depth_base);
  own_queue_->Clear();
  own_blended_queue_->Clear();
}

LayoutNode* LayoutNode::AsLayoutNode(SceneNode* child) {
  return child->IsLayoutNode() ? static_cast<LayoutNode*>(child) : nullptr;
}

void LayoutNode::SortBlendedFarToNear(Camera* camera) {
  Vector3d eye;
  if (camera != nullptr) {
    eye = Vector3d::FromFloat(Vector3f::AddOffset(camera->GetEyePosition(), camera->GetOrigin()));
  }
  own_blended_queue_->Lock();
  std::vector<SmartPtr<Renderer>>& renderers = own_blended_queue_->Items();
  sort_keys_.clear();
  // The queue's references move into the keys and back in sorted order, so
  // that sorting changes no count.
  for (SmartPtr<Renderer>& renderer : renderers) {
    SortKey key;
    key.distance = LayoutEyeDistance(renderer.Get(), eye);
    key.token_key = renderer->GetCommandToken().key;
    key.token_order = renderer->GetCommandToken().order;
    key.position = sort_keys_.size();
    key.blended = renderer->IsBlended();
    key.renderer = renderer.Detach();
    sort_keys_.push_back(key);
  }
  std::sort(sort_keys_.begin(), sort_keys_.end(), &SortKey::Before);
  for (size_t i = 0; i < renderers.size(); ++i) renderers[i] = SmartPtr<Renderer>::Adopt(sort_keys_[i].renderer);
  own_blended_queue_->Unlock();
}

void LayoutNode::LayoutSelf(LayoutParameter* lp) {
  Breadcrumb::SetValue(Breadcrumb::kKindLayoutNode, GetId());
  if (!IsEnabled()) return;
  Framework* framework = lp->GetFramework();
  const float outer_depth_base = LayoutParameter::GetFrameDepthBase();
  LayoutParameter::SetFrameDepthBase(framework, GetOrder());
  int64_t probe = TimingProbe::Begin();
  PreLayout(lp);
  DoLayout(lp);
  PostLayout(lp);
  const int32_t key = GetId();
  TimingProbe::End(framework != nullptr ? framework->GetTimingProfileRegistry() : nullptr, &key, &probe, 3);
  LayoutParameter::SetFrameDepthBase(framework, outer_depth_base);
}

void LayoutNode::AddLayoutObject(LayoutObject* object) {
  if (object == nullptr) return;
  if (!layout_objects_) layout_objects_ = std::make_unique<std::vector<SmartPtr<LayoutObject>>>();
  layout_objects_->emplace_back(object);
  layout_objects_dirty_ = true;
}

LayoutObject* LayoutNode::GetLayoutObject(size_t index) const {
  return layout_objects_ && index < layout_objects_->size() ? (*layout_objects_)[index].Get() : nullptr;
}

void LayoutNode::SortLayoutObjects() {
  if (layout_objects_dirty_) {
    if (layout_objects_) {
      StableSortByKey(*layout_objects_, GetSortMode(), [](const LayoutObject* object) { return object->GetOrder(); });
    }
    layout_objects_dirty_ = false;
  }
  for (const SmartPtr<SceneNode>& child : Children()) {
    if (LayoutNode* node = AsLayoutNode(child.Get())) node->SortLayoutObjects();
  }
}

ObserverList* LayoutNode::GetObservers(int32_t phase) const {
  return phase == kPhaseBefore || phase == kPhaseAfter ? observers_[phase].get() : nullptr;
}

bool LayoutNode::AddObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 1 || !entry.IsValid()) return false;
  if (!observers_[phase]) observers_[phase] = std::make_unique<ObserverList>(1);
  return observers_[phase]->Add(entry);
}

bool LayoutNode::RemoveObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 1 || !observers_[phase] || !entry.IsValid()) return false;
  return observers_[phase]->Remove(entry);
}

}  // namespace vitrel
