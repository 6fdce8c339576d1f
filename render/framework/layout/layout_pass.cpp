/*
 * Runs a layout pass over a tree of layout nodes and keeps the id table through which they are
 * found. A pass resets the tree's single parameter, sorts the layout objects, notifies the phase 0
 * observers, lays out from the root and then notifies phase 1. Adding or removing a node updates
 * the table, the node's stored index and the parent's child list together.
 */
#include "render/framework/layout/layout_pass.h"

#include "render/base/breadcrumb.h"
#include "render/framework/framework.h"

namespace vitrel {

LayoutTree::LayoutTree(Framework* framework)
    : framework_(framework), ids_(false), parameter_(new LayoutParameter(framework)) {}

LayoutTree::~LayoutTree() {
  observers_[0].reset();
  observers_[1].reset();
}

int32_t LayoutTree::AddNode(LayoutNode* node, LayoutNode* parent) {
  if (node == nullptr) return kInvalidIndex;
  int32_t index = ids_.Register(node->GetId(), node, false);
  // Registration comes first, so a refused id leaves both the node and the tree unchanged.
  if (index == kInvalidIndex) return kInvalidIndex;
  node->SetRegistryIndex(index);
  (parent != nullptr ? parent : &root_)->AddChild(node);
  return index;
}

bool LayoutTree::RemoveNode(LayoutNode* node) {
  if (node == nullptr) return false;
  // Only the node registered under the id is removed; a node that merely
  // carries the same id leaves the registered one in place.
  if (ids_.Find(node->GetId()) != node) return false;
  ids_.Unregister(node->GetId());
  node->SetRegistryIndex(kInvalidIndex);
  // Detaching comes last because the parent's child list may hold the final reference; the node is
  // not touched afterwards.
  if (SceneNode* parent = node->GetParent()) parent->RemoveChild(node);
  return true;
}

SmartPtr<LayoutNode> LayoutTree::FindNode(int32_t id) const { return ids_.FindRef(id); }

bool LayoutTree::AddObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 1 || !entry.IsValid()) return false;
  if (!observers_[phase]) observers_[phase].reset(new ObserverList(1));
  return observers_[phase]->Add(entry);
}

bool LayoutTree::RemoveObserver(int32_t phase, const StateObserver& entry) {
  if (phase < 0 || phase > 1 || !observers_[phase] || !entry.IsValid()) return false;
  return observers_[phase]->Remove(entry);
}

void LayoutTree::Layout() {
  TimingProfileRegistry* registry = framework_ != nullptr ? framework_->GetTimingProfileRegistry() : nullptr;
  int64_t pass_probe = TimingProbe::Begin();
  // Must precede the node layout: SetFrameDepthBase ignores calls unless the status is busy, and
  // nodes would then lose their order.
  if (framework_ != nullptr) framework_->GetFrameRecord().layout_status.store(kFrameStatusBusy);
  LayoutParameter* lp = parameter_.get();
  // Reset before the observers run, so that context set by a phase 0 observer reaches the layout
  // objects.
  lp->BeginFrame();
  root_.SortLayoutObjects();

  int64_t probe = TimingProbe::Begin();
  if (ObserverList* list = observers_[0].get()) list->NotifyPhase(0, this, lp);
  // Covers the phase 0 observers only; nodes time their own layout, and pass_probe spans the whole
  // pass.
  TimingProbe::End(registry, &kProbeLayoutFirstHalf, &probe, 2);

  root_.Layout(lp);

  probe = TimingProbe::Begin();
  if (ObserverList* list = observers_[1].get()) list->NotifyPhase(1, this, lp);
  TimingProbe::End(registry, &kProbeLayoutSecondHalf, &probe, 2);

  if (framework_ != nullptr) framework_->GetFrameRecord().layout_status.store(kFrameStatusIdle);
  TimingProbe::End(registry, &kProbeLayout, &pass_probe, 2);
}

}  // namespace vitrel
