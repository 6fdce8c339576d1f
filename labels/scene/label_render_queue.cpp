/*
 * Gates the label queues' layout pass on two boolean engine states, read afresh at each pass, so
 * attached nodes stay untouched while labels are off. A batch queue has no such gate: it first
 * runs its owner's card drawing and then lays out its own children. The creators registered at the
 * end let the class registry make these queues from a type name.
 */
#include "labels/scene/label_render_queue.h"

#include "labels/manager/card_offscreen.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene_ids.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

vitrel::StateMachine* StatesOf(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

vitrel::RefCounted* NewLabelRenderQueue() { return new LabelRenderQueue(); }
vitrel::RefCounted* NewLabelBatchQueue() { return new LabelBatchQueue(); }

}  // namespace

void LabelRenderQueue::DoLayout(vitrel::LayoutParameter* lp) {
  vitrel::StateMachine* states = StatesOf(lp);
  // A missing framework or state machine counts as labels off.
  if (states == nullptr || states->GetBool(label_scene::kBoolLabelQueueOff) ||
      !states->GetBool(label_scene::kBoolRuntimePoi)) {
    return;
  }
  vitrel::LayoutNode::DoLayout(lp);
}

void DrawLabelCardBatch(LabelsManager* labels, vitrel::Framework* framework, vitrel::LayoutParameter* lp) {
  if (labels == nullptr) return;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Read once before any drawing, because the flag is cleared below and both managers must get the
  // same value.
  const bool refresh = states != nullptr && states->GetBool(label_scene::kBoolCardBatchDrawn);
  if (veld::CardOffscreenRenderer* renderer = labels->GetCardOffscreenRenderer()) {
    renderer->Draw(framework, lp, veld::kCardOffscreenDrawKind);
  }
  for (int32_t i : {0, 1}) {
    if (veld::CardOffscreenManager* cards = labels->GetCardOffscreen(i)) cards->Draw(lp);
  }
  // The text renderer of the cards is not made by the label scene yet.
  for (int32_t i : {0, 1}) {
    // A second loop, so that both managers have drawn before either one updates.
    if (veld::CardOffscreenManager* cards = labels->GetCardOffscreen(i)) cards->Update(nullptr, refresh);
  }
  if (states != nullptr) states->SetBool(label_scene::kBoolCardBatchDrawn, false);
}

void LabelBatchQueue::DoLayout(vitrel::LayoutParameter* lp) {
  DrawLabelCardBatch(m_owner, lp != nullptr ? lp->GetFramework() : nullptr, lp);
  vitrel::LayoutNode::DoLayout(lp);
}

void RegisterLabelRenderQueues() {
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(LabelRenderQueue::kTypeName, &NewLabelRenderQueue);
  // Shares the creator of the plain label queue, which is not told the name it is called for.
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(LabelRenderQueue::kClickTypeName, &NewLabelRenderQueue);
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(LabelBatchQueue::kTypeName, &NewLabelBatchQueue);
}

}  // namespace veld
