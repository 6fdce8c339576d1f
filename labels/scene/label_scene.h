// The label scene of a map view (scene type 16, "label"): the map-core scene
// that carries the labels of the view through the framework. It owns the
// label machinery of the view (labels manager, cull visitor, POI show
// collection), enters the label frame in its culling (the refresh decision,
// then the cull visitor), accepts the label state operations and owns eight
// label layout nodes that it links to the layout tree's label queues in the
// frames whose cull visitor asks for drawing.
//
// The scene reads its view through the user parameters it was made with;
// the view unbinds it (Unbind) before the user parameters go, because the
// render framework may keep the scene longer.
//
// Threads: the view's logic thread (culling, state operations, the layout
// pass of the same frame).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "labels/scene/label_scene_ids.h"
#include "map_base/core/config/map_core_scene.h"
#include "render/base/ref_counted.h"

namespace veld {

class CZvLabelCullVisitor;

}  // namespace veld
class CZvMapUserParameter;
class CZvStyleFramework;
namespace veld {

class LabelBusinessSource;
class LabelSceneHost;
class LabelsManager;
class StyleListenerProxy;

}  // namespace veld

namespace maco {
class StyleManager;
}  // namespace maco

namespace vitrel {
class Framework;
class LayoutNode;
class StateMachine;
}  // namespace vitrel

namespace veld {
class PoiShowCollection;

class LabelBatchQueue;
class LabelLayoutNode;
class LabelSceneSmartMapHost;
class SmartMapLabelSet;
class SmartMapLabelSource;
class TypeLabel3rdSet;
class CZvHighLightLabelMgr;
class LabelSceneHighLightHost;

// The style change that a scene's style listener leaves for the scene.
struct LabelScenePendingStyle {
  uint8_t pending = 0;
  maco::StyleManager* style = nullptr;
};

// The labels manager of the view's label scene (scene type 16) in
// `framework`; null when the view has none.
LabelsManager* FindViewLabelsManager(vitrel::Framework* framework);
// The highlighter of the view's label scene, or null.
CZvHighLightLabelMgr* FindViewHighLightLabelMgr(vitrel::Framework* framework);
// The view's label scene; null when it has none.
class LabelScene;
LabelScene* FindViewLabelScene(vitrel::Framework* framework);

// A style change record of state operation 15: the override style group of
// each scene type.
struct LabelSceneStyleChange {
  std::map<int32_t, int32_t> overrideGroups;
};

class LabelScene : public maco::MapCoreScene {
 public:
  // Runs its argument with the view's style framework while there is one;
  // false when there is none (any more).
  using StyleUser = std::function<bool(const std::function<void(CZvStyleFramework*)>&)>;

  // `params` (not owned) are the view's user parameters; null makes a scene
  // that culls nothing.
  explicit LabelScene(CZvMapUserParameter* params, StyleUser styles = nullptr);
  ~LabelScene() override;

  // First call only (later calls answer true at once): keeps the framework,
  // makes the labels manager, the eight layout nodes, the cull visitor and
  // the show collection, names the graph trace "map.text". True.
  bool Initialize(vitrel::Framework* framework) override;
  void UpdateState(int32_t op, void* argument) override;
  // Fills the queue slots from the framework's layout tree (FindQueues).
  void OnStart() override;
  // The label frame: the refresh decision, the cull visitor, and the
  // linking of the layout nodes when the visitor asks for it.
  void OnCulling(vitrel::VisitorParameter* param) override;
  // Clears both style-change flags, the style key and the override map.
  void ClearPendingStyle();

  // Takes the scene off its view: the style proxy forwards nothing more,
  // the labels are cleared, and the user parameters are no longer read.
  void Unbind();

  // Links the layout nodes to their queues for this frame.
  void LinkLayoutNodes();
  // Called when a zoom-out below the last refresh level clears every label,
  // so that the view's label collision mediator is reset with them.
  void SetLabelsClearedHandler(std::function<void()> handler) { m_onLabelsCleared = std::move(handler); }
  void NotifyLabelsCleared() {
    if (m_onLabelsCleared) m_onLabelsCleared();
  }

  CZvMapUserParameter* GetUserParameters() const { return m_params; }
  vitrel::StateMachine* GetStates() const;
  LabelsManager* GetLabelsManager() const { return m_labels.get(); }
  // The host's own point labels (made with the labels manager).
  TypeLabel3rdSet* GetLabel3rdSet() const { return m_label3rd.get(); }
  // The business labels the label collector takes each collection (the
  // view's style elements); null removes them.
  void SetBusinessSource(std::shared_ptr<LabelBusinessSource> source) { m_businessSource = std::move(source); }
  const std::shared_ptr<LabelBusinessSource>& GetBusinessSource() const { return m_businessSource; }
  LabelSceneHost* GetHost() const { return m_host.get(); }
  // The highlighted route names of the navigation routes; null before the
  // scene is initialised.
  CZvHighLightLabelMgr* GetHighLightLabelMgr() const { return m_highlight.get(); }
  // Applies the route-name groups queued since the last frame (the map
  // view's frame step, before the scenes cull).
  void ProcessRouteNameGroups();
  veld::PoiShowCollection* GetShowCollection() const { return m_showCollection.get(); }
  // The labels the smart map or the host picked out; null before the scene
  // is initialised.
  SmartMapLabelSet* GetSmartMapLabelSet() const { return m_smartSet.get(); }
  // The labels of the smart map's label components, which the scene's
  // smart-map label component lists (LabelSceneHost::GetSmartMapComponent);
  // null: no component. The view's smart map sets it.
  void SetSmartMapLabelSource(std::shared_ptr<SmartMapLabelSource> source) { m_smartSource = std::move(source); }
  const std::shared_ptr<SmartMapLabelSource>& GetSmartMapLabelSource() const { return m_smartSource; }
  CZvLabelCullVisitor* GetCullVisitor() const { return m_cullVisitor.Get(); }
  LabelLayoutNode* GetLayoutNode(int32_t slot) const;
  // The node of the highlighted route names, linked after node 7 to the
  // label-click queue (slot 7) when the layout tree has that queue.
  LabelLayoutNode* GetRouteNameNode() const { return m_routeNameNode.Get(); }
  vitrel::LayoutNode* GetQueueSlot(int32_t slot) const;
  void SetQueueSlot(int32_t slot, vitrel::LayoutNode* queue);

  bool IsEnabled() const override { return m_enabled != 0; }
  uint64_t GetRefreshReason() const { return m_refreshReason; }
  void RaiseRefreshReason(uint64_t bits) { m_refreshReason |= bits; }
  void SetRefreshReason(uint64_t word) { m_refreshReason = word; }
  // Style-change flag 0 (a change without record) or 1 (with record).
  bool GetStyleChangeFlag(int32_t which) const;
  // The override style group of a scene type; false when none is kept.
  bool GetOverrideStyleGroup(int32_t sceneType, int32_t* group) const;
  const LabelScenePendingStyle& GetPendingStyle() const { return m_pendingStyle; }
  const std::shared_ptr<StyleListenerProxy>& GetStyleProxy() const { return m_styleProxy; }

 private:
  class SceneStyleListener;

  void ClearLabelsAndExternal();

  CZvMapUserParameter* m_params;
  StyleUser m_styles;
  std::function<void()> m_onLabelsCleared;
  std::unique_ptr<LabelSceneHost> m_host;
  uint8_t m_enabled = 1;
  uint64_t m_refreshReason = 0;
  bool m_owned = false;
  bool m_styleListening = false;
  vitrel::SmartPtr<CZvLabelCullVisitor> m_cullVisitor;
  vitrel::SmartPtr<vitrel::LayoutNode> m_queues[label_scene::kSlotCount];
  vitrel::SmartPtr<LabelLayoutNode> m_nodes[label_scene::kSlotCount];
  vitrel::SmartPtr<LabelLayoutNode> m_routeNameNode;
  std::vector<vitrel::SmartPtr<LabelBatchQueue>> m_batchQueues;
  // Fills the queue slots and owns the batch queues, once the layout tree
  // has the label queue; until then every call looks again.
  void FindQueues();
  bool m_queuesFound = false;
  std::unique_ptr<LabelsManager> m_labels;
  std::unique_ptr<TypeLabel3rdSet> m_label3rd;
  std::shared_ptr<LabelBusinessSource> m_businessSource;
  std::unique_ptr<LabelSceneHighLightHost> m_highlightHost;
  std::unique_ptr<CZvHighLightLabelMgr> m_highlight;
  std::unique_ptr<veld::PoiShowCollection> m_showCollection;
  std::unique_ptr<LabelSceneSmartMapHost> m_smartHost;
  std::unique_ptr<SmartMapLabelSet> m_smartSet;
  std::shared_ptr<SmartMapLabelSource> m_smartSource;
  LabelScenePendingStyle m_pendingStyle;
  std::unique_ptr<SceneStyleListener> m_styleListener;
  std::shared_ptr<StyleListenerProxy> m_styleProxy;
  uint8_t m_styleChanged[2] = {0, 0};
  uint64_t m_styleKey = 0;
  std::map<int32_t, int32_t> m_overrideGroups;
};

}  // namespace veld
