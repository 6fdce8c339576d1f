/*
 * Carries a layer's grids from culling to drawing. Culling settles which tile group the layer
 * holds, submission copies that group and the layer's settings into its layout node, and the
 * node's layout pass sends the resulting renderers through the layer's queue. A layer with a
 * reference layer takes the group that layer holds at that moment, so the reference has to be
 * culled earlier in the frame to supply current grids. The node receives the dirty flag and the
 * switches as plain addresses, which must stay valid until its layout has run.
 */
#include "map_base/core/config/map_core_layer.h"

#include <stdint.h>

#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/render_layer.h"
#include "render/framework/scenes/scene.h"

namespace maco {

TileGroup* VisibleGridsOf(TileSource* source) { return source != nullptr ? source->GetVisibleGrids() : nullptr; }

// ---------------------------------------------------------------------------
// MapCoreLayerNode

MapCoreLayerNode::~MapCoreLayerNode() { ReleaseNodeObject(); }

// ---------------------------------------------------------------------------
// MapCoreLayerBase

MapCoreLayerBase::~MapCoreLayerBase() {
  reference_layer_ = nullptr;
  extra_ = nullptr;
  layout_node_ = nullptr;
  filter_ = nullptr;
  source_ = nullptr;
}

void MapCoreLayerBase::CullAndLayout(vitrel::VisitorParameter* param) {
  Cull(param);
  SubmitLayout(param);
}

bool MapCoreLayerBase::SetReferenceLayer(MapCoreLayer* layer) {
  // Follows the links from the candidate: if A refers to B and B to C, then C.SetReferenceLayer(A)
  // meets C on the third step and is refused. The walk ends because links are only added after
  // this check. Null skips the loop and clears the reference.
  for (MapCoreLayerBase* step = layer; step != nullptr; step = step->GetReferenceLayer()) {
    if (step == this) return false;
  }
  reference_layer_ = layer;
  return true;
}

vitrel::SceneSwitches* MapCoreLayerBase::ParentSwitches() const {
  auto* scene = dynamic_cast<vitrel::Scene*>(GetParent());
  return scene != nullptr ? scene->GetSwitches() : nullptr;
}

// ---------------------------------------------------------------------------
// MapCoreLayer

// ---------------------------------------------------------------------------
// LayerRenderQueue

void LayerRenderQueue::Detach() {
  // A layout node's input can still hold this counted queue after the layer is gone, so the plain
  // back pointer has to be cleared.
  layer_ = nullptr;
  queues_.Clear();
}

void LayerRenderQueue::Begin(vitrel::LayoutParameter* lp) {
  vitrel::RefQueue<vitrel::Renderer>* queue = queues_.GetQueue();
  queue->Clear();
  // One queue for both: the renderers keep the order they were laid out in.
  lp->SetQueues(queue, queue);
}

size_t LayerRenderQueue::HandOn(vitrel::LayoutParameter* lp) {
  vitrel::RefQueue<vitrel::Renderer>* queue = queues_.GetQueue();
  size_t handed = 0;
  if (layer_ != nullptr && !queue->Empty()) {
    auto* scene = dynamic_cast<vitrel::Scene*>(layer_->GetParent());
    vitrel::RenderLayerNode* node = scene != nullptr ? scene->GetRenderLayerNode() : nullptr;
    if (node != nullptr && node->IsStarted()) {
      // For a disabled layer the count stays 0 and the queued renderers are dropped by the clear
      // below.
      if (layer_->IsEnabled()) handed = node->Submit(&queues_, vitrel::LayoutParameter::GetFrameDepthBase(), lp);
    } else {
      for (size_t i = 0; i < queue->Size(); ++i) lp->AddRenderer(queue->GetAt(i));
      handed = queue->Size();
    }
  }
  // The frame keeps its own references.
  queue->Clear();
  return handed;
}

// ---------------------------------------------------------------------------
// MapCoreLayer

MapCoreLayer::~MapCoreLayer() {
  if (render_queue_ != nullptr) render_queue_->Detach();
  render_queue_ = nullptr;
  ReleaseNodeObject();
  grid_group_ = nullptr;
}

void MapCoreLayer::Cull(vitrel::VisitorParameter* param) {
  MapCoreLayer* reference = GetReferenceLayer();
  TileSource* source = GetSource();
  // Keeps "no input" apart from "an input without a group": a reference layer that has no group
  // yet still puts null into the input slot, so the filter does not read the group left there by
  // the caller.
  const bool has_input = reference != nullptr || source != nullptr;
  TileGroup* input = reference != nullptr ? reference->GetGridGroup() : VisibleGridsOf(source);

  vitrel::Visitor* filter = GetFilter();
  if (filter == nullptr) {
    // Shares its input's group (or has none).
    grid_group_ = has_input ? input : nullptr;
    owns_group_ = false;
    return;
  }
  if (param == nullptr) return;
  // A group shared with the input while the layer had no filter is not the
  // layer's to clear: the filter fills a group of the layer's own.
  if (!owns_group_ || grid_group_ == nullptr) {
    grid_group_ = vitrel::MakeSmart<TileGroup>();
    owns_group_ = true;
  }
  const int32_t depth = param->GetStateDepth();
  param->PushState(vitrel::VisitorParameter::kSlotA | vitrel::VisitorParameter::kSlotB |
                   vitrel::VisitorParameter::kSlotF);
  // A full save stack saves nothing; then nothing is restored either.
  const bool saved = param->GetStateDepth() > depth;
  if (has_input) SetInputGroup(param, input);
  grid_group_->Clear();
  param->SetSlotA(grid_group_.Get());
  param->SetSlotF(source);
  // The group stays alive while the filter runs, even if a filter drops the
  // layer's reference.
  vitrel::SmartPtr<TileGroup> keep = grid_group_;
  // A second reference keeps the filter alive through its own visit, even if the layer's filter is
  // replaced meanwhile.
  vitrel::SmartPtr<vitrel::Visitor> run(filter);
  run->Visit(param);
  if (saved) param->PopState();
}

void MapCoreLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  MapCoreLayoutNode* node = GetLayoutNode();
  if (node == nullptr || grid_group_ == nullptr || grid_group_->Count() == 0) return;
  LayerLayoutInput input;
  input.group = grid_group_;
  input.style_id = GetStyleId();
  input.layer_id = GetId();
  input.dirty_flag = GetDirtyFlag();
  input.switches = ParentSwitches();
  input.light_style = GetLightStyleRecord();
  input.render_queue = render_queue_;
  node->SetLayerInput(input);
}

void MapCoreLayer::AttachRenderQueue() {
  if (render_queue_ == nullptr) render_queue_ = vitrel::MakeSmart<LayerRenderQueue>(this);
}

const MapCoreLayoutRecord* CurrentLayoutRecord(const vitrel::LayoutParameter* lp) {
  // The cast is unchecked, so this context slot may hold nothing but a MapCoreLayoutRecord or
  // null.
  return lp != nullptr ? static_cast<const MapCoreLayoutRecord*>(lp->GetContext(kLayoutRecordSlot)) : nullptr;
}

void MapCoreLayoutNode::ResetLayerInput() { input_ = LayerLayoutInput(); }

void MapCoreLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (lp == nullptr) return;
  record_ = MapCoreLayoutRecord();
  record_.node_id = GetId();
  record_.style_id = input_.style_id;
  record_.layer_id = input_.layer_id;
  record_.flag_a = input_.flag_a;
  record_.flag_b = input_.flag_b;
  record_.dirty_flag = input_.dirty_flag;
  record_.switches = input_.switches;
  if (input_.dirty_flag != nullptr) *input_.dirty_flag = 0;
  // Map-core nodes can nest: a child node installs its own record and puts this one back before
  // its next sibling is laid out.
  void* previous = lp->GetContext(kLayoutRecordSlot);
  lp->SetContext(kLayoutRecordSlot, &record_);
  // An empty group bypasses the queue, but the children below are still laid out. They run after
  // the queue has been handed on, so their renderers follow the parameter's outer routing.
  if (input_.group && input_.group->Count() > 0) LayOutThroughLayerQueue(lp, [this, lp] { LayoutGrids(lp); });
  vitrel::LayoutNode::DoLayout(lp);
  lp->SetContext(kLayoutRecordSlot, previous);
}

}  // namespace maco
