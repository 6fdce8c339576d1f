// A layout node that lays out map components in the order of their data's
// sort keys. Overlay scenes and the smart map create such nodes, add their
// components every frame and attach the nodes to their part of the layout
// tree; like the node's layout objects, the components are let go at the
// end of each frame.
//
// Threads: used only by the layout pass of its framework, on that
// framework's logic thread; it takes no lock.
#pragma once

#include <stddef.h>

#include <memory>
#include <vector>

#include "map_modules/components/map_component.h"
#include "render/framework/layout/layout_node.h"

namespace veld {

class MapComponentLayoutNode : public vitrel::LayoutNode {
 public:
  MapComponentLayoutNode() = default;
  // Releases every component.
  ~MapComponentLayoutNode() override;

  // Appends a shared reference and marks the list for sorting; a null
  // component is ignored.
  void addComponent(const std::shared_ptr<MapComponent>& component);

  // The node's own layout step: when components were added since the last
  // sort, sorts them by ascending sort key (components without data after
  // all others; equal keys in no defined order); then, with the
  // framework's component-layout state on, updates and lays out each one
  // with `lp`, in list order. Layout objects and children of this node are
  // not laid out.
  void DoLayout(vitrel::LayoutParameter* lp) override;
  // Releases the components, then the base node's end of frame.
  void EndFrame() override;

  size_t getComponentCount() const { return m_components.size(); }
  // The component at `index` (no new reference), null when out of range.
  MapComponent* getComponentAt(size_t index) const {
    return index < m_components.size() ? m_components[index].get() : nullptr;
  }
  bool isDirty() const { return m_dirty; }

 private:
  void setComponentLayoutState(vitrel::LayoutParameter* lp, bool on) const;

  std::vector<std::shared_ptr<MapComponent>> m_components;
  bool m_dirty = false;
};

}  // namespace veld
