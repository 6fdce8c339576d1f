// The style elements of host businesses: one element container per business
// name, whose elements the style-elements facet's update tasks replace as a
// whole. For every container the manager keeps the subset of elements that
// lies in the view, and hands the label system the elements to lay out
// each frame.
//
// Threads: the facet's calls, its update tasks (pool threads) and the label
// system (logic thread) meet here. The manager lock guards only the table
// and is never held while a container is visited; each container lock
// guards its own lists. Collectors work on reference-holding snapshots, so a
// container removed meanwhile stays valid until they drop it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "render/base/ref_counted.h"

namespace veld {

// Log tag of the style elements.
inline constexpr const char* kStyleElementsLogTag = "ExternalStyleElements";
// Widening of the view region in the inside test: the single-precision
// constant 1e-7 widened to double.
inline constexpr double kStyleElementsRegionEpsilon = static_cast<double>(1e-7f);

// A view region in the units of the elements' positions.
struct StyleElementsRegion {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;

  // Inside, border and kStyleElementsRegionEpsilon around it included.
  bool Contains(double x, double y) const;
};

using StyleElementRef = vitrel::SmartPtr<BaseLabelItem>;

// The elements of one business.
class MapStyleElementsContainer {
 public:
  MapStyleElementsContainer() = default;
  MapStyleElementsContainer(const MapStyleElementsContainer&) = delete;
  MapStyleElementsContainer& operator=(const MapStyleElementsContainer&) = delete;

  // Replaces the full list; the visible list stays until the next
  // visibility update.
  void SetElements(const std::vector<StyleElementRef>& elements);
  // A copy of the full list.
  void GetElements(std::vector<StyleElementRef>& out) const;
  // A copy of the visible list.
  void GetVisibleElements(std::vector<StyleElementRef>& out) const;

  // Visible afterwards: the visible elements still inside `current`, and
  // the elements of the full list that are inside `current` but were not
  // inside `previous`; every element when nothing was visible before.
  // After SetElements, elements no longer listed drop out and every listed
  // element inside `current` shows.
  void UpdateVisibility(const StyleElementsRegion& previous, const StyleElementsRegion& current);

  // Appends the visible elements and, with `all`, every other element of
  // the full list (each element once).
  void AppendElements(std::vector<StyleElementRef>& out, bool all) const;

  // The second text of the facet's last element update (empty before).
  void SetText(const std::string& text);
  std::string GetText() const;

 private:
  mutable std::mutex m_lock;
  std::string m_text;
  std::vector<StyleElementRef> m_all;
  std::vector<StyleElementRef> m_visible;
  // The full list was replaced since the last visibility update.
  bool m_replaced = false;
};

class MapStyleElementsManager {
 public:
  MapStyleElementsManager() = default;
  MapStyleElementsManager(const MapStyleElementsManager&) = delete;
  MapStyleElementsManager& operator=(const MapStyleElementsManager&) = delete;

  // An empty container for each non-empty name that has none; a name that
  // has one keeps it.
  void createBusinessContainers(const std::vector<std::string>& names);
  // Removes the containers of the names (each dies with its last
  // reference).
  void removeBusinessContainers(const std::vector<std::string>& names);
  // The business's container; empty when there is none.
  std::shared_ptr<MapStyleElementsContainer> FindContainer(const std::string& name) const;
  // Updates every container's visible elements for the view region
  // `current` (against the region of the last update) and keeps `current`.
  void UpdateVisibility(const StyleElementsRegion& current);
  // Clears `out` and appends, container by container, the visible elements
  // or (with `all`) every element, visible ones first.
  void CollectElements(std::vector<StyleElementRef>& out, bool all) const;

  size_t ContainerCount() const;
  StyleElementsRegion PreviousRegion() const;

 private:
  std::vector<std::shared_ptr<MapStyleElementsContainer>> Snapshot() const;

  mutable std::mutex m_lock;
  StyleElementsRegion m_previous;
  std::unordered_map<std::string, std::shared_ptr<MapStyleElementsContainer>> m_containers;
};

}  // namespace veld
