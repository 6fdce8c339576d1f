#include "overlay/core/map_component_layout_node.h"

#include <algorithm>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

// A component orders before another only when both have data and its key is
// smaller; components without data go after all that have data, which
// keeps the order a strict weak one for the sort.
bool ComponentOrdersBefore(const std::shared_ptr<MapComponent>& a, const std::shared_ptr<MapComponent>& b) {
  const MapData* da = a->getData();
  const MapData* db = b->getData();
  if (da == nullptr) return false;
  if (db == nullptr) return true;
  return da->getSortKey() < db->getSortKey();
}

}  // namespace

MapComponentLayoutNode::~MapComponentLayoutNode() { m_components.clear(); }

void MapComponentLayoutNode::addComponent(const std::shared_ptr<MapComponent>& component) {
  if (!component) return;
  m_components.push_back(component);
  m_dirty = true;
}

void MapComponentLayoutNode::setComponentLayoutState(vitrel::LayoutParameter* lp, bool on) const {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr) states->SetBool(vitrel::kBoolStateComponentLayout, on);
}

void MapComponentLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (m_dirty) {
    std::sort(m_components.begin(), m_components.end(), ComponentOrdersBefore);
    m_dirty = false;
  }
  setComponentLayoutState(lp, true);
  // By index: a component may add components to this node while it lays
  // out (they are laid out in this pass, unsorted, and sorted next time).
  for (size_t i = 0; i < m_components.size(); ++i) {
    std::shared_ptr<MapComponent> component = m_components[i];
    component->update(lp);
  }
  setComponentLayoutState(lp, false);
}

void MapComponentLayoutNode::EndFrame() {
  m_components.clear();
  vitrel::LayoutNode::EndFrame();
}

}  // namespace veld
