/*
 * Walks a framework's layout tree and hands each background node a services object, through which
 * effects are then created by id for that same framework. No updater and no light style record is
 * ever supplied.
 */
#include "map_modules/framework/view_framework/zv_background_effect_services.h"

#include <memory>

#include "map_base/areas/ground/ground_background_effect.h"
#include "map_base/core/node/background_layout_node.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"

vitrel::SmartPtr<maco::BackgroundEffect> CZvBackgroundEffectServices::CreateEffect(int32_t effectId) {
  return maco::CreateBackgroundEffect(m_framework, effectId);
}

vitrel::SmartPtr<maco::BackgroundEffectUpdater> CZvBackgroundEffectServices::CreateUpdater(int32_t effectId) {
  (void)effectId;
  return nullptr;
}

const std::vector<uint8_t>* CZvBackgroundEffectServices::FindLightStyleRecord(int32_t renderKind, int32_t zoom) {
  (void)renderKind;
  (void)zoom;
  return nullptr;
}

namespace {

// Visits the node first and then its children, also below a background node: a background root
// with two background children gives 3.
int32_t BindBackgroundNodesUnder(vitrel::SceneNode* node, vitrel::Framework* framework) {
  if (node == nullptr) return 0;
  int32_t bound = 0;
  if (auto* background = dynamic_cast<maco::BackgroundLayoutNode*>(node)) {
    // The node takes ownership, so each gets a new object rather than a shared one.
    background->TakeServices(std::make_unique<CZvBackgroundEffectServices>(framework));
    ++bound;
  }
  for (size_t i = 0; i < node->GetChildCount(); ++i) bound += BindBackgroundNodesUnder(node->GetChild(i), framework);
  return bound;
}

}  // namespace

// A result of 0 covers a null framework, a missing tree and a tree without background nodes alike.
int32_t BindBackgroundEffectServices(vitrel::Framework* framework) {
  vitrel::LayoutTree* tree = framework != nullptr ? framework->GetLayoutTree() : nullptr;
  return tree != nullptr ? BindBackgroundNodesUnder(tree->GetRoot(), framework) : 0;
}
