// The engine scene: a scene node that the scene manager visits twice per
// logic frame. The update (culling) half, DoUpdate, runs OnPrepareCulling,
// OnCulling and OnStage1; the commit half, DoCommit, runs OnStage2,
// OnHousekeeping and OnStage3. The base steps work on the scene's layers (its
// children of class SceneLayer), its child scenes and its four stage
// visitors; the switches record gates what reaches the layers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/render_layer.h"
#include "render/scene/scene_node.h"

namespace vitrel {

class Framework;

// The switches of a scene: while show is 0 the scene (with its layers and
// child scenes) is not updated, while layout is 0 it is not committed (its
// layers are not laid out), while update is 0 state operations do not reach
// its children. The count is for the scene's own use.
class SceneSwitches : public RefCounted {
 public:
  SceneSwitches() = default;
  SceneSwitches(bool show, bool layout, bool update, int32_t count)
      : show_(show ? 1 : 0), layout_(layout ? 1 : 0), update_(update ? 1 : 0), count_(count) {}
  ~SceneSwitches() override {}

  bool IsShown() const { return show_ != 0; }
  void SetShow(bool show) { show_ = show ? 1 : 0; }
  bool IsLayoutOn() const { return layout_ != 0; }
  void SetLayout(bool layout) { layout_ = layout ? 1 : 0; }
  bool IsUpdateOn() const { return update_ != 0; }
  void SetUpdate(bool update) { update_ = update ? 1 : 0; }
  int32_t GetCount() const { return count_; }
  void SetCount(int32_t count) { count_ = count; }

 private:
  uint8_t show_ = 1;
  uint8_t layout_ = 1;
  uint8_t update_ = 1;
  int32_t count_ = 1;
};

// A layer of an engine scene: a child node with three culling steps, three
// layout steps and a state operation. The base steps do nothing.
class SceneLayer : public SceneNode {
 public:
  SceneLayer() = default;
  ~SceneLayer() override {}

  virtual void PreCull(VisitorParameter* param) { (void)param; }
  virtual void Cull(VisitorParameter* param) { (void)param; }
  virtual void PostCull(VisitorParameter* param) { (void)param; }
  virtual void PreLayout(VisitorParameter* param) { (void)param; }
  virtual void Layout(VisitorParameter* param) { (void)param; }
  virtual void PostLayout(VisitorParameter* param) { (void)param; }
  virtual void UpdateState(int32_t op, void* argument) {
    (void)op;
    (void)argument;
  }
};

class Scene : public SceneNode {
 public:
  // Stage visitors: 0 runs in OnPrepareCulling, 1 in OnStage1 (both only
  // while the parameter's notify flag is set), 2 in OnStage2, 3 in OnStage3.
  static constexpr int32_t kStageCount = 4;

  Scene() = default;
  // Takes its render-layer node out of the view's table, then releases the
  // switches record and the stage visitors (the children are released by
  // the scene node).
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Stores the framework; true.
  virtual bool Initialize(Framework* framework);
  // Hands `op` and `argument` to every layer (and child scene) in order,
  // checking the update switch before each.
  virtual void UpdateState(int32_t op, void* argument);
  // When the manager starts / stops (nothing in the base).
  virtual void OnStart() {}
  virtual void OnShut() {}
  // Runs stage visitor 0 while the parameter's notify flag is set.
  virtual void OnPrepareCulling(VisitorParameter* param);
  // Saves all slots of the parameter, runs PreCull, Cull and PostCull of
  // each enabled layer and DoUpdate of each child scene, in child order
  // (checking the show switch before each), and restores the slots.
  virtual void OnCulling(VisitorParameter* param);
  // Runs stage visitor 1 while the parameter's notify flag is set.
  virtual void OnStage1(VisitorParameter* param);
  // Run stage visitors 2 and 3.
  virtual void OnStage2(VisitorParameter* param);
  virtual void OnStage3(VisitorParameter* param);
  // Runs PreLayout, Layout and PostLayout of each enabled layer and DoCommit
  // of each child scene, in child order, checking the layout switch before
  // each.
  virtual void OnHousekeeping(VisitorParameter* param);

  // The update half of a frame: nothing while the show switch is off;
  // otherwise saves every slot of `param`, runs OnPrepareCulling, OnCulling
  // and OnStage1, and restores the slots.
  void DoUpdate(VisitorParameter* param);
  // The commit half: OnStage2, OnHousekeeping and OnStage3, unless the
  // layout switch is off.
  void DoCommit(VisitorParameter* param);

  // Tags: AddTag appends, RemoveTag removes the first equal value (false
  // when there is none).
  void AddTag(int32_t tag) { tags_.push_back(tag); }
  bool RemoveTag(int32_t tag);
  const std::vector<int32_t>& GetTags() const { return tags_; }

  // Appends the id to the list of referenced scene ids.
  void AddReferencedScene(int32_t id) { referenced_scenes_.push_back(id); }
  const std::vector<int32_t>& GetReferencedScenes() const { return referenced_scenes_; }

  Framework* GetFramework() const { return framework_; }
  // The switches record (null when the scene has none: then nothing is
  // gated). Setting takes a reference and releases the previous record.
  SceneSwitches* GetSwitches() const { return switches_.Get(); }
  void SetSwitches(SceneSwitches* switches) { switches_ = switches; }
  // Stage visitors by index 0..3 (counted; other indexes are ignored / null).
  void SetStageNode(int32_t index, Visitor* node);
  Visitor* GetStageNode(int32_t index) const;
  // Set by subclasses whose Initialize runs once.
  bool IsInitialized() const { return initialized_; }
  void SetInitialized(bool initialized) { initialized_ = initialized; }
  // The index the scene manager gave the scene (kInvalidIndex before).
  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }

  // The render-layer node bound to the scene (RenderLayerNode::Bind), or
  // null; the scene holds a reference to it.
  RenderLayerNode* GetRenderLayerNode() const { return render_layer_.Get(); }

  bool AllowsShow() const { return switches_ == nullptr || switches_->IsShown(); }
  bool AllowsLayout() const { return switches_ == nullptr || switches_->IsLayoutOn(); }
  bool AllowsUpdate() const { return switches_ == nullptr || switches_->IsUpdateOn(); }

 protected:
  // Runs stage visitor `index` (with its children) when there is one.
  void RunStage(int32_t index, VisitorParameter* param);

 private:
  friend class RenderLayerNode;
  void SetRenderLayerNode(RenderLayerNode* node);

  Framework* framework_ = nullptr;
  SmartPtr<RenderLayerNode> render_layer_;
  SmartPtr<SceneSwitches> switches_;
  SmartPtr<Visitor> stages_[kStageCount];
  std::vector<int32_t> referenced_scenes_;
  std::vector<int32_t> tags_;
  int32_t index_ = kInvalidIndex;
  bool initialized_ = false;
};

}  // namespace vitrel
