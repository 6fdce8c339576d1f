#include "labels/scene/label_render_queue.h"

#include "labels/scene/label_scene_ids.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout_parameter.h"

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
  if (states == nullptr || states->GetBool(label_scene::kBoolLabelQueueOff) ||
      !states->GetBool(label_scene::kBoolRuntimePoi)) {
    return;
  }
  vitrel::LayoutNode::DoLayout(lp);
}

void LabelBatchQueue::DoLayout(vitrel::LayoutParameter* lp) {
  // The card offscreen managers of the owner draw nothing yet; the request
  // they answer is cleared.
  vitrel::StateMachine* states = StatesOf(lp);
  if (m_owner != nullptr && states != nullptr) states->SetBool(label_scene::kBoolCardBatchDrawn, false);
  vitrel::LayoutNode::DoLayout(lp);
}

void RegisterLabelRenderQueues() {
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(LabelRenderQueue::kTypeName, &NewLabelRenderQueue);
  vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(LabelBatchQueue::kTypeName, &NewLabelBatchQueue);
}
