// The label scene's state as its parts read it: the states, the queue
// slots, the layout nodes, the style-change record, and the look-up of a
// view's scene. The scene makes and drives its parts in label_scene_parts.cpp.
#include "labels/scene/label_scene.h"

#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {

using namespace label_scene;

vitrel::StateMachine* LabelScene::GetStates() const {
  vitrel::Framework* framework = GetFramework();
  return m_params != nullptr && framework != nullptr ? framework->GetStateMachine() : nullptr;
}

void LabelScene::ClearPendingStyle() {
  m_styleChanged[0] = 0;
  m_styleChanged[1] = 0;
  m_styleKey = 0;
  m_overrideGroups.clear();
}

LabelLayoutNode* LabelScene::GetLayoutNode(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? m_nodes[slot].Get() : nullptr;
}

vitrel::LayoutNode* LabelScene::GetQueueSlot(int32_t slot) const {
  return slot >= 0 && slot < kSlotCount ? m_queues[slot].Get() : nullptr;
}

void LabelScene::SetQueueSlot(int32_t slot, vitrel::LayoutNode* queue) {
  if (slot >= 0 && slot < kSlotCount) m_queues[slot] = queue;
}

bool LabelScene::GetStyleChangeFlag(int32_t which) const {
  return which >= 0 && which < 2 && m_styleChanged[which] != 0;
}

bool LabelScene::GetOverrideStyleGroup(int32_t sceneType, int32_t* group) const {
  auto it = m_overrideGroups.find(sceneType);
  if (it == m_overrideGroups.end()) return false;
  if (group != nullptr) *group = it->second;
  return true;
}

LabelScene* FindViewLabelScene(vitrel::Framework* framework) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene = scenes != nullptr ? scenes->FindScene(kSceneTypeLabel) : nullptr;
  // The scene manager keeps the scene; no reference is handed out.
  return dynamic_cast<LabelScene*>(scene.Get());
}

LabelsManager* FindViewLabelsManager(vitrel::Framework* framework) {
  LabelScene* scene = FindViewLabelScene(framework);
  return scene != nullptr ? scene->GetLabelsManager() : nullptr;
}

CZvHighLightLabelMgr* FindViewHighLightLabelMgr(vitrel::Framework* framework) {
  LabelScene* scene = FindViewLabelScene(framework);
  return scene != nullptr ? scene->GetHighLightLabelMgr() : nullptr;
}

}  // namespace veld
