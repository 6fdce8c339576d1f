/*
 * Drives a scene through the two halves of a frame and passes state operations down to its
 * children. DoUpdate and DoCommit are the entry points, and child scenes are entered through them
 * too, so a child's own switches and stage visitors apply to it. The stage visitors surround the
 * layer work: 0 and 1 run before and after culling, 2 and 3 before and after layout. The scene and
 * its render-layer node point at each other, and Bind sets both sides.
 */
#include "render/framework/scenes/scene.h"

#include <algorithm>

#include "render/base/breadcrumb.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/render_layer.h"

namespace vitrel {

Scene::~Scene() {
  // Detach calls back into SetRenderLayerNode on this scene, so it has to run here, while the
  // members still exist.
  if (render_layer_ != nullptr) render_layer_->Detach();
}

void Scene::SetRenderLayerNode(RenderLayerNode* node) { render_layer_ = node; }

// The node's side of the link; it lives here, with the scene's side, so that the
// render layer needs no more of the scene than its name.
void RenderLayerNode::Bind(Scene* scene) {
  // Binding to the same scene again leaves a started node started; a move to another scene stops
  // it until Start is called again.
  if (scene_ == scene) return;
  // The node's own reference keeps it alive while a scene lets it go.
  SmartPtr<RenderLayerNode> keep(this);
  Scene* previous = scene_;
  scene_ = nullptr;
  started_ = false;
  if (previous != nullptr) previous->SetRenderLayerNode(nullptr);
  if (scene == nullptr) return;
  scene_ = scene;
  scene->SetRenderLayerNode(this);
}

bool Scene::Initialize(Framework* framework) {
  framework_ = framework;
  return true;
}

void Scene::UpdateState(int32_t op, void* argument) {
  // By index: a step may add or remove children.
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (!AllowsUpdate()) return;
    // The counted reference keeps the child alive if its own step removes it from the scene.
    // Layers get state operations even when disabled, unlike in culling and layout.
    SmartPtr<SceneNode> child(GetChild(i));
    if (auto* layer = dynamic_cast<SceneLayer*>(child.Get())) {
      layer->UpdateState(op, argument);
    } else if (auto* scene = dynamic_cast<Scene*>(child.Get())) {
      scene->UpdateState(op, argument);
    }
  }
}

void Scene::OnPrepareCulling(VisitorParameter* param) {
  if (param != nullptr && param->GetNotify() != 0) RunStage(0, param);
}

void Scene::OnCulling(VisitorParameter* param) {
  if (param == nullptr) return;
  const int32_t depth = param->GetStateDepth();
  param->PushState(VisitorParameter::kSaveAll);
  // A full save stack saves nothing; then nothing is restored either.
  const bool saved = param->GetStateDepth() > depth;
  for (size_t i = 0; i < GetChildCount(); ++i) {
    // A break, not a return, so that the saved state below is still popped when a step turns the
    // show switch off.
    if (!AllowsShow()) break;
    SmartPtr<SceneNode> child(GetChild(i));
    if (auto* scene = dynamic_cast<Scene*>(child.Get())) {
      scene->DoUpdate(param);
      continue;
    }
    auto* layer = dynamic_cast<SceneLayer*>(child.Get());
    // The enabled flag is read once per layer: one that disables itself in PreCull still gets Cull
    // and PostCull.
    if (layer == nullptr || !layer->IsEnabled()) continue;
    layer->PreCull(param);
    layer->Cull(param);
    layer->PostCull(param);
  }
  if (saved) param->PopState();
}

void Scene::OnStage1(VisitorParameter* param) {
  if (param != nullptr && param->GetNotify() != 0) RunStage(1, param);
}

void Scene::OnStage2(VisitorParameter* param) { RunStage(2, param); }

void Scene::OnStage3(VisitorParameter* param) { RunStage(3, param); }

void Scene::OnHousekeeping(VisitorParameter* param) {
  for (size_t i = 0; i < GetChildCount(); ++i) {
    if (!AllowsLayout()) return;
    SmartPtr<SceneNode> child(GetChild(i));
    if (auto* scene = dynamic_cast<Scene*>(child.Get())) {
      scene->DoCommit(param);
      continue;
    }
    auto* layer = dynamic_cast<SceneLayer*>(child.Get());
    if (layer == nullptr || !layer->IsEnabled()) continue;
    layer->PreLayout(param);
    layer->Layout(param);
    layer->PostLayout(param);
  }
}

void Scene::DoUpdate(VisitorParameter* param) {
  if (!AllowsShow()) return;
  // Timing starts after the show check, so a hidden scene records nothing; a child scene's time is
  // also part of its parent's, since its DoUpdate runs inside OnCulling.
  int64_t probe = TimingProbe::Begin();
  const int32_t depth = param != nullptr ? param->GetStateDepth() : 0;
  if (param != nullptr) param->PushState(VisitorParameter::kSaveAll);
  const bool saved = param != nullptr && param->GetStateDepth() > depth;
  OnPrepareCulling(param);
  OnCulling(param);
  OnStage1(param);
  if (saved) param->PopState();
  const int32_t key = GetId();
  TimingProbe::End(framework_ != nullptr ? framework_->GetTimingProfileRegistry() : nullptr, &key, &probe,
                   kProbeLevelNode);
}

void Scene::DoCommit(VisitorParameter* param) {
  // If the layout switch goes off during OnHousekeeping, the remaining children are skipped but
  // OnStage3 still runs.
  if (!AllowsLayout()) return;
  OnStage2(param);
  OnHousekeeping(param);
  OnStage3(param);
}

bool Scene::RemoveTag(int32_t tag) {
  // With tags 4, 7, 4, removing 4 leaves 7, 4.
  auto it = std::find(tags_.begin(), tags_.end(), tag);
  if (it == tags_.end()) return false;
  tags_.erase(it);
  return true;
}

void Scene::SetStageNode(int32_t index, Visitor* node) {
  if (index < 0 || index >= kStageCount) return;
  stages_[index] = node;
}

Visitor* Scene::GetStageNode(int32_t index) const {
  if (index < 0 || index >= kStageCount) return nullptr;
  return stages_[index].Get();
}

void Scene::RunStage(int32_t index, VisitorParameter* param) {
  // The local reference keeps the visitor alive if its visit replaces this stage through
  // SetStageNode.
  SmartPtr<Visitor> stage = stages_[index];
  if (stage) stage->Visit(param);
}

}  // namespace vitrel
