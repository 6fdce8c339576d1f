// The label scene's making and driving of its parts: the labels manager,
// the host, the cull visitor, the layout nodes, the named operations, the
// route names and the smart-map labels, which read the scene back through
// its accessors (label_scene.cpp).
#include "labels/collector/poi_show_collection.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_cull_visitor.h"
#include "labels/scene/label_layout_node.h"
#include "labels/scene/label_render_queue.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_api.h"
#include "labels/scene/label_scene_highlight_host.h"
#include "labels/scene/label_scene_host.h"
#include "labels/scene/label_scene_smart_map_host.h"
#include "labels/scene/style_listener_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/system/render_system.h"
#include "style/framework/zv_style_framework.h"

namespace veld {

using namespace label_scene;

// The scene's own style listener: a change of the static style is left in
// the scene's pending-style record.
class LabelScene::SceneStyleListener : public IStyleListener {
 public:
  explicit SceneStyleListener(LabelScenePendingStyle* pending) : m_pending(pending) {}
  void OnStaticStyleChanged(maco::StyleManager* manager) override {
    m_pending->pending = 1;
    m_pending->style = manager;
  }
  void OnStyleStateText(const std::string*) override {}
  bool IsStyleListenerReady() override { return true; }

 private:
  LabelScenePendingStyle* m_pending;
};

LabelScene::LabelScene(CZvMapUserParameter* params, StyleUser styles) : m_params(params), m_styles(std::move(styles)) {}

LabelScene::~LabelScene() {
  for (const auto& batch : m_batchQueues) batch->SetOwner(nullptr);
  // The style framework's list may keep the proxy longer than the scene.
  if (m_styleProxy) m_styleProxy->Detach();
  // The framework's registry may keep the label operations longer.
  if (vitrel::SmartPtr<veld::LabelSceneApi> api = veld::LabelSceneApi::Find(GetFramework())) {
    if (api->GetScene() == this) api->Detach();
  }
  // The smart-map labels go before the host they read.
  m_smartSet.reset();
  m_smartHost.reset();
  // The route names leave the labels manager before it goes.
  m_highlight.reset();
  m_highlightHost.reset();
  // The manager's collector reads the host; the manager goes first.
  m_labels.reset();
  m_label3rd.reset();
  m_cullVisitor = nullptr;
}

bool LabelScene::Initialize(vitrel::Framework* framework) {
  if (m_owned) return true;
  m_owned = true;
  maco::MapCoreScene::Initialize(framework);
  m_host = std::make_unique<LabelSceneHost>(this);
  m_labels = std::make_unique<LabelsManager>(
      m_host.get(), std::make_unique<LabelSceneCollector>(std::make_unique<veld::CZvLabelCollector>(m_host.get())));
  using Kind = LabelLayoutNode::Kind;
  struct NodeRow {
    Kind kind;
    int32_t order;
    int32_t id;
  };
  const NodeRow rows[kSlotCount] = {
      {Kind::kGroup, kOrderGroup, kIdGroupNode},
      {Kind::kCard, 0, kIdCardNode},
      {Kind::kSingleGroup, kOrderSingleGroup, kIdCardNode},
      {Kind::kSingleGroup, kOrderSingleGroup, kIdSingleGroupAlpha},
      {Kind::kGroup, kOrderEarthGroup, kIdGroupNode},
      {Kind::kGroup, kOrderGroup, kIdGroupNode},
      {Kind::kCard, 0, kIdCardBatchNode},
      {Kind::k3DGroup, kOrder3DGroup, kId3DGroupNode},
  };
  for (int32_t i = 0; i < kSlotCount; ++i) {
    m_nodes[i] = vitrel::MakeSmart<LabelLayoutNode>(rows[i].kind, this, rows[i].order, rows[i].id);
  }
  m_routeNameNode = vitrel::MakeSmart<LabelLayoutNode>(Kind::kRouteNames, this, kOrderRouteNames, kIdRouteNameNode);
  m_label3rd = std::make_unique<TypeLabel3rdSet>();
  m_label3rd->Bind(m_host.get());
  m_highlightHost = std::make_unique<LabelSceneHighLightHost>(this);
  m_highlight = std::make_unique<CZvHighLightLabelMgr>(m_highlightHost.get());
  m_smartHost = std::make_unique<LabelSceneSmartMapHost>(this);
  m_smartSet = std::make_unique<SmartMapLabelSet>(m_smartHost.get());
  veld::LabelSceneApi::Publish(framework, this);
  m_cullVisitor = vitrel::MakeSmart<CZvLabelCullVisitor>(this);
  m_showCollection = std::make_unique<veld::PoiShowCollection>(nullptr);
  m_styleListener = std::make_unique<SceneStyleListener>(&m_pendingStyle);
  m_styleProxy = std::make_shared<StyleListenerProxy>(m_styleListener.get());
  if (m_styles) {
    m_styleListening = m_styles([this](CZvStyleFramework* styles) { styles->AddStyleListener(m_styleProxy); });
  }
  vitrel::RenderSystem* render = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  if (render != nullptr) render->SetGraphTraceInfo(kTraceKindGraph, kGraphTraceName);
  return true;
}

void LabelScene::ProcessRouteNameGroups() {
  if (m_highlight) m_highlight->processNaviRouteNameGroup();
}

void LabelScene::ClearLabelsAndExternal() {
  if (m_labels) m_labels->ClearAll();
  if (m_label3rd) m_label3rd->DropCreatedItems();
}

void LabelScene::UpdateState(int32_t op, void* argument) {
  switch (op) {
    case kOpEnable:
      if (argument != nullptr) m_enabled = *static_cast<const bool*>(argument) ? 1 : 0;
      break;
    case kOpClear: {
      const int32_t kind = argument != nullptr ? *static_cast<const int32_t*>(argument) : 0;
      if (kind == kClearLabels) {
        if (m_labels) m_labels->ClearAll();
      } else if (kind == kClearExternalA || kind == kClearExternalB || kind == kClearNothing) {
        // Kinds 2 and 4 clear the external label sets, which this scene does
        // not keep yet; kind 3 clears nothing.
      } else {
        ClearLabelsAndExternal();
      }
      break;
    }
    case kOpClearAll:
      ClearLabelsAndExternal();
      break;
    case kOpStyleChanged:
      if (m_params != nullptr) {
        m_params->GetLabelState().GetRefreshController()->refreshLabelImmediately(RefreshLabelController::kSourceStyle);
      }
      if (argument != nullptr) {
        m_styleChanged[1] = 1;
        m_overrideGroups = static_cast<const LabelSceneStyleChange*>(argument)->overrideGroups;
      } else {
        m_styleChanged[0] = 1;
      }
      break;
    case kOpSmartMapData:
      // The argument is the smart data's text (null: none).
      if (m_smartSet) m_smartSet->applySmartData(argument != nullptr ? static_cast<const char*>(argument) : "");
      break;
    default:
      break;
  }
}

void LabelScene::OnStart() { FindQueues(); }

void LabelScene::FindQueues() {
  if (m_queuesFound) return;
  vitrel::Framework* framework = GetFramework();
  vitrel::LayoutTree* tree = framework != nullptr ? framework->GetLayoutTree() : nullptr;
  if (tree == nullptr) return;
  // A scene may start before the view's configuration has laid out its
  // render queues: they are looked for again at the next linking until the
  // label queue is there.
  if (tree->FindNode(kQueueLabel) == nullptr) return;
  m_queuesFound = true;
  m_queues[0] = tree->FindNode(kQueueLabel);
  m_queues[7] = tree->FindNode(kQueueLabelClick);
  m_queues[2] = tree->FindNode(kQueueRoadLabel);
  m_queues[1] = m_queues[2];
  m_queues[5] = tree->FindNode(kQueueImmersive);
  m_queues[6] = m_queues[5];
  m_queues[4] = tree->FindNode(kQueueEarthLabel);
  for (int32_t id : {kQueueEarthBatch, kQueueLabelBatch}) {
    vitrel::SmartPtr<vitrel::LayoutNode> node = tree->FindNode(id);
    if (auto* batch = dynamic_cast<LabelBatchQueue*>(node.Get())) {
      batch->SetOwner(m_labels.get());
      m_batchQueues.push_back(vitrel::SmartPtr<LabelBatchQueue>(batch));
    }
  }
}

void LabelScene::OnCulling(vitrel::VisitorParameter* param) {
  if (m_enabled == 0 || m_params == nullptr || !m_owned) return;
  m_params->GetLabelState().GetRefreshController()->onCulling(GetFramework());
  if (m_cullVisitor->Visit(param)) LinkLayoutNodes();
  vitrel::StateMachine* states = GetStates();
  if (m_smartSet && states != nullptr && states->GetBool(kBoolSmartMap) && !states->GetBool(kBoolInStateList)) {
    m_smartSet->updateHooked();
  }
}

void LabelScene::LinkLayoutNodes() {
  vitrel::StateMachine* states = GetStates();
  if (states == nullptr) return;
  FindQueues();
  auto link = [this](int32_t queue, int32_t node) {
    if (m_queues[queue] != nullptr && m_nodes[node] != nullptr) m_queues[queue]->AddLayoutObject(m_nodes[node].Get());
  };
  if (states->GetBool(kBoolSecondQueueSet)) {
    link(5, 5);
    link(6, 6);
  } else {
    link(0, 0);
    link(7, 7);
    // The route names lie on the route line: they are drawn at the
    // label-click queue, after the overlays' label point, and the group
    // node leaves them out; without that queue the group node draws them.
    const bool routeNamesApart = m_queues[7] != nullptr;
    if (routeNamesApart) m_queues[7]->AddLayoutObject(m_routeNameNode.Get());
    m_nodes[0]->SetRouteNamesApart(routeNamesApart);
    if (states->GetBool(kBoolBuildingPoiAlpha)) {
      link(1, 2);
      link(1, 1);
      m_nodes[3]->SetAlpha(states->GetFloat(kFloatSingleGroupAlpha));
    } else {
      m_nodes[3]->SetAlpha(1.0f);
    }
    link(0, 3);
  }
  if (states->GetBool(kBoolShowEarth) && states->GetBool(kBoolEarthPicking)) link(4, 4);
}

void LabelScene::Unbind() {
  if (m_styleProxy) m_styleProxy->Detach();
  if (m_styleListening && m_styles) {
    m_styles([this](CZvStyleFramework* styles) { styles->RemoveStyleListener(m_styleProxy); });
  }
  m_styleListening = false;
  m_styles = nullptr;
  m_onLabelsCleared = nullptr;
  m_businessSource = nullptr;
  if (m_labels) m_labels->ClearAll();
  if (m_host) m_host->RemoveRenderEventListener(nullptr);
  for (auto& queue : m_queues) queue = nullptr;
  for (const auto& batch : m_batchQueues) batch->SetOwner(nullptr);
  m_batchQueues.clear();
  m_params = nullptr;
}

}  // namespace veld
