/*
 * Three layers that do no drawing themselves: each SubmitLayout pushes state into the layer's
 * layout node, and the node turns it into renderers when it is laid out later. A layer whose node
 * is absent or of another type leaves the call without effect. The mask and back layers have empty
 * culling, so all their work sits in SubmitLayout. The dynamic mask also edits the layout tree and
 * remembers its last placement to avoid moving the node every frame.
 */
#include "map_base/common/common_layers.h"

#include <string.h>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"

namespace maco {

// --- mask ---------------------------------------------------------------------------

MaskLayer::MaskLayer(vitrel::Framework* framework) : MapCoreLayer(framework) {}
MaskLayer::~MaskLayer() = default;

void MaskLayer::Cull(vitrel::VisitorParameter* param) { (void)param; }

void MaskLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  auto* node = dynamic_cast<MaskLayoutNode*>(GetLayoutNode());
  if (node == nullptr) return;
  // Set before the early return, so that hiding the mask reaches the node too.
  node->SetEnabled(mask_.show != 0);
  if (mask_.show == 0) return;
  node->SetDrawFlag(true);
  node->SetColor(mask_.rgba);
}

// --- dynamic mask ---------------------------------------------------------------------

DynamicMaskLayer::DynamicMaskLayer(vitrel::Framework* framework) : MapCoreLayer(framework) {}
DynamicMaskLayer::~DynamicMaskLayer() = default;

void DynamicMaskLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  auto* node = dynamic_cast<MaskLayoutNode*>(GetLayoutNode());
  vitrel::Framework* framework = GetFramework();
  if (node == nullptr || framework == nullptr) return;
  vitrel::StateMachine* states = framework->GetStateMachine();
  CoreUserParameter* user = GetCoreUserParameter(framework);
  const ColorPickEntry* pick = nullptr;
  if (states != nullptr && user != nullptr)
    pick = user->GetViewTables().FindColorPick(states->GetInt(vitrel::kIntStateMapModeTimeState));
  if (pick == nullptr) {
    node->SetDrawFlag(false);
    return;
  }
  node->SetDrawFlag(true);
  node->SetColor(pick->rgba);
  // Colour is refreshed on every call; the costlier tree move runs only when the record names
  // another node.
  if (pick->layoutNodeId == placed_after_) return;

  vitrel::LayoutTree* tree = framework->GetLayoutTree();
  if (tree == nullptr) return;
  tree->RemoveNode(node);
  vitrel::SmartPtr<vitrel::SceneNode> anchor = tree->GetRoot()->FindChildById(pick->layoutNodeId, true);
  vitrel::SceneNode* parent = anchor ? anchor->GetParent() : nullptr;
  auto* layoutParent = parent != nullptr && parent->IsLayoutNode() ? static_cast<vitrel::LayoutNode*>(parent) : nullptr;
  // Out of the tree until a later frame finds the node and its parent.
  if (layoutParent == nullptr) return;
  // With an anchor of order 5 the mask gets 5.1: after the anchor, yet before a sibling of order
  // 6.
  node->SetOrder(static_cast<float>(static_cast<double>(anchor->GetOrder()) + kDynamicMaskOrderOffset));
  // Written only once a parent is known, so a failed placement doesn't count as done.
  placed_after_ = pick->layoutNodeId;
  tree->AddNode(node, layoutParent);
  layoutParent->SortChildren(true);
}

// --- back -----------------------------------------------------------------------------

BackLayer::BackLayer(vitrel::Framework* framework) : MapCoreLayer(framework) {}
BackLayer::~BackLayer() = default;

void BackLayer::Cull(vitrel::VisitorParameter* param) { (void)param; }

void BackLayer::SubmitLayout(vitrel::VisitorParameter* param) {
  (void)param;
  auto* source = dynamic_cast<ScreenSource*>(GetSource());
  auto* node = dynamic_cast<BackLayoutNode*>(GetLayoutNode());
  if (source == nullptr || node == nullptr) return;
  // The record carries this pointer, not a copy of the keys, so the source's list must stay alive
  // until the node has been laid out.
  const KeyGroup* keys = source->GetKeyList();
  if (keys->empty()) return;
  BackKeyRecord record;
  record.keys = keys;
  record.style_id = GetStyleId();
  node->SetKeyRecord(record);
}

}  // namespace maco
